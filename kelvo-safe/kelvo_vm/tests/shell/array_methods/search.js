// at, includes, indexOf and the find family: storage scans and the
// generic path over array-likes, holes and prototype elements.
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
var calls = 0;
var counted = {valueOf: function () { calls++; return 0; }};
var huge = {length: 9007199254740991};
run([
  ["NaN and -0", function () { var n = [NaN, -0]; return [n.includes(NaN), n.indexOf(NaN), n.includes(0), n.indexOf(0)].join(); }],
  ["hole, no prototype element", function () { return [1, , 3].includes(undefined) + " " + [1, , 3].indexOf(undefined); }],
  ["hole, prototype element", function () {
    Array.prototype[1] = "p";
    try { return [1, , 3].includes("p") + " " + [1, , 3].indexOf("p"); } finally { delete Array.prototype[1]; }
  }],
  ["fromIndex table", function () {
    var a = [1, 2, 3, 1];
    return [a.indexOf(1, 1), a.indexOf(1, -1), a.indexOf(1, -10), a.includes(1, 4), a.indexOf(3, 1.5), a.includes(1, -Infinity), a.indexOf(1, Infinity)].join();
  }],
  ["2^53 and Infinity on a huge array-like", function () {
    return Array.prototype.includes.call(huge, 1, 9007199254740992) + " " + Array.prototype.indexOf.call(huge, 1, Infinity) + " " + Array.prototype.includes.call(huge, 1, Infinity);
  }],
  ["empty array does not convert fromIndex", function () { return [].includes(1, counted) + " " + [].indexOf(1, counted) + " calls " + calls; }],
  ["array-like", function () { var o = {length: 3, 0: "a", 2: "c"}; return Array.prototype.indexOf.call(o, "c") + " " + Array.prototype.includes.call(o, undefined) + " " + Array.prototype.indexOf.call(o, undefined); }],
  ["strings compare by value", function () { var s = "ab"; return ["x", s + "c"].indexOf("abc") + " " + ["x", s + "c"].includes("abc"); }],
  ["at", function () { var a = [1, 2, 3]; return [a.at(0), a.at(-1), a.at(-4), a.at(3), a.at(1.7), a.at("x")].join(); }],
  ["find family", function () {
    var a = [1, 5, 2, 6];
    return [a.find(function (x) { return x > 4; }), a.findIndex(function (x) { return x > 4; }), a.findLast(function (x) { return x > 4; }), a.findLastIndex(function (x) { return x > 4; }), a.findIndex(function () { return false; }), a.find(function () { return false; })].join();
  }],
  ["find visits holes as undefined", function () { var seen = []; [1, , 3].find(function (x, i) { seen.push(i + ":" + x); }); return seen.join(); }],
  ["find thisArg", function () { var t = {}; var got; [1].find(function () { got = this; }, t); return got === t; }],
  ["find on empty with bad predicate", function () { return [].find(1); }],
  ["length getter before the predicate test", function () { return Array.prototype.find.call({get length() { throw new RangeError("len"); }}, 1); }],
  ["indexOf on null", function () { return Array.prototype.indexOf.call(null, 1); }],
]);
