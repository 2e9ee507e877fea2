// splice and toSpliced: the range table, holes, array-likes and the
// length limits checked before anything changes.
function dump(a) {
  var out = "[";
  for (var i = 0; i < a.length; i++) out += (i ? "," : "") + (i in a ? String(a[i]) : "<hole>");
  return out + "]";
}
function show(f) {
  try {
    var r = f();
    return Array.isArray(r) ? dump(r) : String(r);
  } catch (e) {
    return e.name + ": " + e.message;
  }
}
function run(cases) {
  cases.forEach(function (c) { print(c[0] + " -> " + show(c[1])); });
}
var huge = {length: 9007199254740991};
var big = {length: 4294967296};
run([
  ["splice table", function () {
    var out = [];
    [[1, 2], [1], [], [-2, 1], [1, 0, "x"], [1, 1, "x", "y"], [0, Infinity], [5, 1], [1, -1]].forEach(function (args) {
      var a = [1, 2, 3, 4];
      var r = a.splice.apply(a, args);
      out.push(dump(r) + dump(a));
    });
    return out.join(" ");
  }],
  ["splice keeps holes", function () { var a = [1, , 3, , 5]; var r = a.splice(1, 1, "x", "y"); return dump(r) + " " + dump(a); }],
  ["splice array-like", function () { var o = {length: 3, 0: "a", 1: "b", 2: "c"}; var r = Array.prototype.splice.call(o, 0, 1); return dump(r) + " " + o.length + " " + o[0] + o[1] + " " + (2 in o); }],
  ["splice at 2^53-1", function () { return Array.prototype.splice.call(huge, 0, 0, 1); }],
  ["huge unchanged", function () { return huge.length + " " + (0 in huge); }],
  ["splice 2^32 removed", function () { return Array.prototype.splice.call(big, 0); }],
  ["big unchanged", function () { return big.length; }],
  ["splice species", function () { class S extends Array {} return new S(1, 2, 3).splice(0, 1) instanceof S; }],
  ["toSpliced table", function () {
    var a = [1, 2, 3, 4];
    return [dump(a.toSpliced(1, 1, "x", "y")), dump(a.toSpliced()), dump(a.toSpliced(2)), dump(a.toSpliced(-1, 0, "z")), dump(a)].join(" ");
  }],
  ["toSpliced fills holes", function () { return [1, , 3].toSpliced(0, 0); }],
  ["toSpliced array-like", function () { return Array.prototype.toSpliced.call({length: 2, 0: "a", 1: "b"}, 1, 0, "c"); }],
  ["toSpliced at 2^53-1", function () { return Array.prototype.toSpliced.call(huge, 0, 0, 1); }],
  ["toSpliced 2^32", function () { return Array.prototype.toSpliced.call(big, 0, 0); }],
]);
