// concat, copyWithin and fill: spreading, holes through the prototype,
// overflow before any element is read, read-only elements.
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
var reads = 0;
var hugeLike = {length: 9007199254740991, get 0() { reads++; return 0; }};
hugeLike[Symbol.isConcatSpreadable] = true;
var spreadLike = {length: 2, 0: "a", 1: "b"};
spreadLike[Symbol.isConcatSpreadable] = true;
var notSpread = [1, 2];
notSpread[Symbol.isConcatSpreadable] = false;
run([
  ["concat table", function () { return [1].concat([2, , 4], 5, {length: 1, 0: "x"}, spreadLike, notSpread).map(function (x) { return Array.isArray(x) ? "<" + x.join() + ">" : typeof x == "object" ? "obj" : x; }); }],
  ["concat keeps holes", function () { return [, 1].concat([2, , 3]); }],
  ["concat overflow before reading", function () { return [1].concat(hugeLike); }],
  ["reads", function () { return reads; }],
  ["concat on a primitive", function () { var r = Array.prototype.concat.call(1, 2); return r.length + " " + typeof r[0] + " " + r[1]; }],
  ["concat species", function () { class S extends Array {} return new S(1).concat([2]) instanceof S; }],
  ["copyWithin table", function () {
    var out = [];
    [[0, 3], [1, 0], [0, 1, 3], [-2, 0], [0, -2, -1], [2, 0, 2], [5, 0]].forEach(function (args) {
      var a = [1, 2, 3, 4, 5];
      out.push(a.copyWithin.apply(a, args).join(""));
    });
    return out.join(" ");
  }],
  ["copyWithin hole through the prototype", function () { Array.prototype[1] = "p"; try { return [0, , 2].copyWithin(0, 1); } finally { delete Array.prototype[1]; } }],
  ["copyWithin hole through another prototype", function () { var a = [0, , 2]; Object.setPrototypeOf(a, {1: "q"}); return Array.prototype.join.call(Array.prototype.copyWithin.call(a, 0, 1)); }],
  ["copyWithin moves holes", function () { return [0, , 2, 3].copyWithin(2, 0); }],
  ["copyWithin array-like", function () { var o = {length: 3, 0: "a", 2: "c"}; Array.prototype.copyWithin.call(o, 0, 1); return (0 in o) + " " + o[1] + " " + o[2]; }],
  ["fill table", function () { return [dump(new Array(3).fill(0)), dump([1, 2, 3, 4].fill(9, 1, 3)), dump([1, 2, 3].fill(7, -1)), dump([1, 2, 3].fill(7, 5))].join(" "); }],
  ["fill read-only element", function () {
    var a = Object.defineProperty([1, 2, 3], "1", {writable: false});
    try { a.fill(0); } catch (e) { return e.name + " " + dump(a); }
  }],
  ["fill array-like", function () { var o = {length: 2}; Array.prototype.fill.call(o, "z"); return o[0] + o[1]; }],
]);
