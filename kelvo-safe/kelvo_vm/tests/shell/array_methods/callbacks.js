// every, filter, forEach, map, some, reduce and reduceRight: messages,
// holes, elements added or deleted while looping, species results.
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
var names = ["every", "filter", "forEach", "some", "map", "reduce", "reduceRight", "find", "findIndex", "findLast", "findLastIndex"];
names.forEach(function (n) { print(n + "(1) on [] -> " + show(function () { return [][n](1); })); });
run([
  ["throwing length wins", function () { return Array.prototype.map.call({get length() { throw new RangeError("len"); }}, 1); }],
  ["holes skipped", function () { var seen = []; [1, , 3].forEach(function (x, i) { seen.push(i); }); return seen.join(); }],
  ["appended not visited", function () { var a = [1, 2]; var n = 0; a.forEach(function () { a.push(0); n++; }); return n + " " + a.length; }],
  ["deleted skipped", function () { var a = [1, 2, 3]; var seen = []; a.forEach(function (x, i) { if (i == 0) delete a[1]; seen.push(x); }); return seen.join(); }],
  ["map keeps holes", function () { return [1, , 3].map(function (x) { return x * 2; }); }],
  ["filter", function () { return [1, 2, 3, 4, , 6].filter(function (x) { return x % 2 == 0; }); }],
  ["every and some stop", function () {
    var n = 0, m = 0;
    var e = [1, 2, 3].every(function (x) { n++; return x < 2; });
    var s = [1, 2, 3].some(function (x) { m++; return x == 2; });
    return e + " " + n + " " + s + " " + m + " " + [].every(function () {}) + " " + [].some(function () {});
  }],
  ["arguments and thisArg", function () { var t = {}; var out; ["a"].map(function (x, i, o) { out = [x, i, Array.isArray(o), this === t].join(); }, t); return out; }],
  ["array-like map", function () { return Array.prototype.map.call({length: 2, 0: "a", 1: "b"}, function (x) { return x + x; }); }],
  ["species subclass", function () {
    class B extends Array {}
    var b = new B(1, 2, 3);
    return (b.map(function (x) { return x; }) instanceof B) + " " + (b.filter(function () { return true; }) instanceof B);
  }],
  ["frozen species result", function () {
    class C extends Array { static get [Symbol.species]() { return function () { return Object.defineProperty([], "0", {value: 0}); }; } }
    return new C(1, 2).map(function (x) { return x; });
  }],
  ["reduce", function () { return [1, 2, 3].reduce(function (a, b) { return a + "" + b; }) + " " + [1, 2, 3].reduceRight(function (a, b) { return a + "" + b; }, "r"); }],
  ["reduce sparse start", function () { var seen = []; var r = [, , 5, 6].reduce(function (a, b, i) { seen.push(i); return a + b; }); return r + " " + seen.join(); }],
  ["reduceRight sparse start", function () { return [1, 2, , ,].reduceRight(function (a, b) { return a + "" + b; }); }],
  ["reduce empty", function () { return [].reduce(function () {}); }],
  ["reduce all holes", function () { return [, ,].reduceRight(function () {}); }],
  ["reduce empty with initial", function () { return [].reduce(function () {}, "init"); }],
]);
