// Element blocks through collections: heap Numbers (doubles with low bits
// set), inline words, objects and strings beside runs of empty slots, in a
// flat block far wider than its array (5,000 elements in a class of 65,536
// slots), a short flat block and a separate block (66,000 elements). Garbage
// Numbers made between the checks and arrays dropped in front of the kept
// ones make every kept handle move.
var print = typeof console === "object" ? console.log : print;
var collect = typeof $262 === "object" ? function () { $262.gc(); } : function () {};
function value(i) {
  switch (i % 7) {
    case 0: return i + 0.1;          // heap Number
    case 1: return i;                // Integer
    case 2: return i + 0.5;          // inline double
    case 3: return { n: i + 0.3 };   // object holding a heap Number
    case 4: return "s" + i;          // string
    default: return undefined;       // hole (never written)
  }
}
function fill(a, n, step) {
  for (var i = 0; i < n; i += step) { var v = value(i); if (v !== undefined) a[i] = v; }
  return a;
}
function sum(a) {
  var s = 0, holes = 0;
  for (var i = 0; i < a.length; i++) {
    if (!(i in a)) { holes++; continue; }
    var v = a[i];
    s += typeof v === "number" ? v : typeof v === "string" ? v.length : v.n;
  }
  return s.toFixed(1) + " holes " + holes;
}
var dropped = [];
for (var d = 0; d < 20; d++) dropped.push(fill(new Array(300), 300, 1));
var wide = fill(new Array(5000), 5000, 3);
var short = fill([], 40, 1);
var separate = fill(new Array(66000), 66000, 11);
var before = [sum(wide), sum(short), sum(separate)].join(" | ");
dropped = null;
var garbage = 0;
for (var round = 0; round < 3; round++) {
  for (var k = 0; k < 20000; k++) garbage += k * 1.1;
  collect();
  // Writes after a collection land in blocks whose handles moved.
  for (var j = 0; j < 5000; j += 97) wide[j] = j + 0.7;
}
var after = [sum(wide), sum(short), sum(separate)].join(" | ");
print(before);
print(after);
print(garbage > 0 ? "garbage made" : "none");
