// Each built-in that loops over a size the script picks, at n, 2n and 4n:
// the steps charged to the limits grow by no more than n log n (and at
// least as the size does, so that the work is seen at all). BigInt
// arithmetic is charged by the square of its digit counts, an upper bound
// on its work: those cases are held to that. The budget
// sweep tool (tools/budget_sweep.sh) runs the same cases verbosely and, one
// at a time past a deadline, times the stop.
function range(n) { return Array.from({length: n}, function (_, i) { return (i * 7919) % n; }); }
function plain(n) {
  var o = {};
  for (var i = 0; i < n; i++) o["k" + i] = i;
  return o;
}
function listing(n) {
  var keys = Object.keys(plain(n));
  return new Proxy({}, {
    ownKeys: function () { return keys; },
    getOwnPropertyDescriptor: function (t, k) { return {value: 1, enumerable: true, configurable: true}; },
    get: function (t, k) { return 1; },
  });
}
// A class of n characters in descending order.
function descending_class(n) {
  var s = "[";
  for (var i = n; i > 0; i--) s += String.fromCharCode(0x4e00 + 2 * i);
  return s + "]";
}
function descriptors(n) {
  var d = {};
  for (var i = 0; i < n; i++) d["k" + i] = {value: i};
  return d;
}
var cases = [
  ["normalize NFD", function (n) { var s = "a" + "\u0301\u0316".repeat(n); return function () { s.normalize("NFD"); }; }],
  ["normalize NFC", function (n) { var s = ("a" + "\u0301\u0316".repeat(20)).repeat(n / 20); return function () { s.normalize("NFC"); }; }],
  ["repeat", function (n) { return function () { "ab".repeat(64 * n); }; }],
  ["padStart", function (n) { return function () { "x".padStart(16 * n, "abc"); }; }],
  ["padEnd", function (n) { return function () { "x".padEnd(16 * n, "abc"); }; }],
  ["split string", function (n) { var s = "ab,".repeat(n); return function () { s.split(","); }; }],
  ["split empty", function (n) { var s = "abc".repeat(n); return function () { s.split(""); }; }],
  ["replaceAll", function (n) { var s = "ab".repeat(n); return function () { s.replaceAll("a", "xy"); }; }],
  ["localeCompare", function (n) {
    var a = "\u00e9".repeat(n) + "x", b = "e\u0301".repeat(n) + "y";
    return function () { a.localeCompare(b); };
  }],
  ["toUpperCase", function (n) { var s = "a\u00df\u00e9".repeat(n); return function () { s.toUpperCase(); }; }],
  ["toLowerCase", function (n) { var s = "A\u0130\u00c9".repeat(n); return function () { s.toLowerCase(); }; }],
  ["sort", function (n) { var a = range(n); return function () { a.slice().sort(); }; }],
  ["sort comparator", function (n) { var a = range(n); return function () { a.slice().sort(function (x, y) { return x - y; }); }; }],
  ["flat", function (n) { var a = range(n).map(function (i) { return [i, [i]]; }); return function () { a.flat(2); }; }],
  ["join", function (n) { var a = range(n); return function () { a.join(","); }; }],
  ["indexOf", function (n) { var a = range(n); return function () { a.indexOf(-1); }; }],
  ["includes", function (n) { var a = range(n); return function () { a.includes(-1); }; }],
  ["splice", function (n) { var a = range(n); return function () { a.slice().splice(1, n >> 1, 1, 2, 3); }; }],
  ["copyWithin", function (n) { var a = range(n); return function () { a.copyWithin(0, 1); }; }],
  ["typed set", function (n) { var t = new Float64Array(n), s = range(n); return function () { t.set(s); }; }],
  ["typed sort", function (n) { var t = new Float64Array(range(n)); return function () { t.slice().sort(); }; }],
  ["typed sort comparator", function (n) {
    var t = new Float64Array(range(n));
    return function () { t.slice().sort(function (x, y) { return y - x; }); };
  }],
  ["JSON.parse", function (n) { var s = JSON.stringify(range(n).map(function (i) { return {a: i, b: "x" + i}; })); return function () { JSON.parse(s); }; }],
  ["JSON.stringify", function (n) { var v = range(n).map(function (i) { return {a: i, b: "x" + i}; }); return function () { JSON.stringify(v); }; }],
  ["Object.keys", function (n) { var o = plain(n); return function () { Object.keys(o); }; }],
  ["Object.assign", function (n) { var o = plain(n); return function () { Object.assign({}, o); }; }],
  ["Object.entries", function (n) { var o = plain(n); return function () { Object.entries(o); }; }],
  ["Object.fromEntries", function (n) { var e = Object.entries(plain(n)); return function () { Object.fromEntries(e); }; }],
  ["proxy Reflect.ownKeys", function (n) { var p = listing(n); return function () { Reflect.ownKeys(p); }; }],
  ["proxy Object.keys", function (n) { var p = listing(n); return function () { Object.keys(p); }; }],
  ["proxy Object.assign", function (n) { var p = listing(n); return function () { Object.assign({}, p); }; }],
  ["proxy Object.entries", function (n) { var p = listing(n); return function () { Object.entries(p); }; }],
  ["proxy spread", function (n) { var p = listing(n); return function () { ({...p}); }; }],
  ["proxy JSON.stringify", function (n) { var p = listing(n); return function () { JSON.stringify(p); }; }],
  ["Object.defineProperties", function (n) { var d = descriptors(n); return function () { Object.defineProperties({}, d); }; }],
  ["Object.create", function (n) { var d = descriptors(n); return function () { Object.create(null, d); }; }],
  ["encodeURIComponent", function (n) { var s = "a b\u00e9".repeat(n); return function () { encodeURIComponent(s); }; }],
  ["encodeURI", function (n) { var s = "a b\u00e9".repeat(n); return function () { encodeURI(s); }; }],
  ["decodeURIComponent", function (n) { var s = "a%20b%C3%A9".repeat(n); return function () { decodeURIComponent(s); }; }],
  ["decodeURI", function (n) { var s = "a%20b%C3%A9".repeat(n); return function () { decodeURI(s); }; }],
  ["escape", function (n) { var s = "a b\u00e9\u4e00".repeat(n); return function () { escape(s); }; }],
  ["unescape", function (n) { var s = "a%20b%u4E00".repeat(n); return function () { unescape(s); }; }],
  ["Map", function (n) { var e = Object.entries(plain(n)); return function () { new Map(e); }; }],
  ["Set", function (n) { var a = Object.keys(plain(n)); return function () { new Set(a); }; }],
  ["RegExp exec", function (n) { var s = "ab".repeat(n) + "c"; return function () { /(?:a|b)*c/.exec(s); }; }],
  ["RegExp replace", function (n) { var s = "ab".repeat(n); return function () { s.replace(/a/g, "xy"); }; }],
  ["RegExp split", function (n) { var s = "ab,".repeat(n); return function () { s.split(/,/); }; }],
  ["RegExp compile", function (n) { var s = "(?:ab|cd)[x-z]".repeat(n); return function () { new RegExp(s); }; }],
  ["RegExp class", function (n) { var s = descending_class(n); return function () { new RegExp(s, "i"); }; }],
  ["RegExp class set", function (n) { var s = descending_class(n); return function () { new RegExp(s, "v"); }; }],
  ["BigInt *", function (n) { var x = 7n ** BigInt(8 * n); return function () { x * x; }; }, 2],
  ["BigInt /", function (n) { var x = 7n ** BigInt(16 * n), y = 3n ** BigInt(5 * n); return function () { x / y; }; }, 2],
  ["BigInt toString", function (n) { var x = 7n ** BigInt(4 * n); return function () { x.toString(); }; }, 2],
  ["Function", function (n) { var s = "var a = 0;" + "a += 1;".repeat(n); return function () { Function(s); }; }],
  ["eval", function (n) { var s = "var a = 0;" + "a += 1;".repeat(n); return function () { eval(s); }; }],
];

// Steps charged by one call of the case at size n.
function charged(make, n) {
  var f = make(n);
  var before = $262.chargedSteps();
  f();
  return $262.chargedSteps() - before;
}
var base = typeof SWEEP_SIZE === "number" ? SWEEP_SIZE : 150;
var verbose = typeof SWEEP_VERBOSE !== "undefined";
if (typeof SWEEP_STOP === "string") {
  // One case, once, at a size far past what the deadline allows.
  // A quadratic case at a tenth of the size (BigInts have a size limit).
  for (var c of cases) {
    if (c[0] === SWEEP_STOP) {
      var f = c[1](c[2] === 2 ? base / 10 : base);
      for (;;) f();
    }
  }
} else {
  var log = Math.log2;
  for (var c of cases) {
    var one = charged(c[1], base), two = charged(c[1], 2 * base), four = charged(c[1], 4 * base);
    // n log n (or n squared) with a quarter's slack for fixed costs; a step
    // per 8 of the size at the least.
    var square = c[2] === 2;
    var most2 = (square ? 4 : 2 * log(2 * base) / log(base)) * 1.25;
    var most4 = (square ? 16 : 4 * log(4 * base) / log(base)) * 1.25;
    var ok = one > 0 && two <= most2 * one && four <= most4 * one && four - one >= base / 8;
    if (verbose) {
      print(c[0] + "\t" + one + "\t" + (two / one).toFixed(2) + "\t" + (four / one).toFixed(2) + "\t" + (ok ? "ok" : "FAIL"));
    } else {
      print(c[0], ok ? "ok" : "grows " + one + " " + two + " " + four);
    }
  }
}
