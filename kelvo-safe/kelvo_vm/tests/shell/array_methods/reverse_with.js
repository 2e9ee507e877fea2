// reverse, toReversed and with.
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
run([
  ["reverse", function () { return [dump([1, 2, 3].reverse()), dump([1, 2, 3, 4].reverse()), dump([].reverse())].join(" "); }],
  ["reverse keeps holes", function () { return [1, , 3, , ].reverse(); }],
  ["reverse array-like", function () { var o = {length: 3, 0: "a", 2: "c"}; Array.prototype.reverse.call(o); return o[0] + " " + (1 in o) + " " + o[2]; }],
  ["reverse through the prototype", function () { Array.prototype[1] = "p"; try { var a = [0, , 2, 3].reverse(); return dump(a) + " " + a.hasOwnProperty(1); } finally { delete Array.prototype[1]; } }],
  ["toReversed", function () { var a = [1, , 3]; return dump(a.toReversed()) + " " + dump(a); }],
  ["toReversed 2^32", function () { return Array.prototype.toReversed.call({length: 4294967296}); }],
  ["with", function () { var a = [1, 2, 3]; return [dump(a.with(0, 9)), dump(a.with(-1, 9)), dump(a), dump([1, , 3].with(0, 0))].join(" "); }],
  ["with out of range", function () { var out = []; [3, -4, Infinity].forEach(function (i) { try { [1, 2, 3].with(i, 0); } catch (e) { out.push(e.name + ": " + e.message); } }); return out.join(" / "); }],
  ["with on an array-like", function () { return Array.prototype.with.call({length: 2, 0: "a", 1: "b"}, 1, "z"); }],
]);
