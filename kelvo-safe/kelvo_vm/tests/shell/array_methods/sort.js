// sort and toSorted: default order, comparators, holes and undefined,
// stability, errors that leave the array unchanged.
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
  ["five-slot fixture", function () { var s = [3, undefined, 1, , 2].sort(); return dump(s) + " " + (4 in s) + " " + (3 in s); }],
  ["string order", function () { return [10, 9, 1].sort(); }],
  ["UTF-16 order", function () { var s = ["\uFF61", "\uD83D\uDE00", "a"].sort(); return [s.indexOf("a"), s.indexOf("\uD83D\uDE00"), s.indexOf("\uFF61")].join(); }],
  ["comparator", function () { return [5, 1, 10, 3].sort(function (a, b) { return a - b; }); }],
  ["stable with NaN comparator", function () {
    var a = [];
    for (var i = 0; i < 40; i++) a.push(i);
    return a.sort(function () { return NaN; }).join() == a.join();
  }],
  ["stable equal keys", function () {
    var a = [];
    for (var i = 0; i < 40; i++) a.push({k: i % 3, i: i});
    a.sort(function (x, y) { return x.k - y.k; });
    var ok = true;
    for (var j = 1; j < a.length; j++) if (a[j - 1].k == a[j].k && a[j - 1].i > a[j].i) ok = false;
    return ok;
  }],
  ["throwing comparator leaves the array", function () {
    var a = [5, 4, 3, 2, 1], n = 0;
    try { a.sort(function (x, y) { if (++n == 3) throw new RangeError("cmp"); return x - y; }); } catch (e) { return e.message + " " + dump(a); }
  }],
  ["symbol with another value", function () { return [Symbol.iterator, 1].sort(); }],
  ["a single symbol", function () { return [Symbol.iterator].sort().length; }],
  ["bad comparators", function () {
    var out = [];
    try { [].sort(1); } catch (e) { out.push(e.name + "[" + e.message + "]"); }
    try { [].toSorted(null); } catch (e) { out.push(e.name + "[" + e.message + "]"); }
    return out.join(" ");
  }],
  ["array-like", function () { var o = {length: 4, 0: "c", 1: "a", 3: "b"}; Array.prototype.sort.call(o); return o[0] + o[1] + o[2] + " " + (3 in o); }],
  ["reads the prototype through holes", function () { Array.prototype[1] = "p"; try { return [9, , 0].sort(); } finally { delete Array.prototype[1]; } }],
  ["toSorted", function () { var a = [3, , 1]; var s = a.toSorted(); return dump(s) + " " + dump(a); }],
  ["toSorted comparator", function () { return [1, 3, 2].toSorted(function (a, b) { return b - a; }); }],
  ["toSorted 2^32", function () { return Array.prototype.toSorted.call({length: 4294967296}); }],
  ["a random comparator gives a permutation", function () {
    var seed = 7;
    function next() { seed = (seed * 1103515245 + 12345) % 2147483648; return seed; }
    for (var run = 0; run < 1000; run++) {
      var a = [];
      for (var i = 0; i < 1 + run % 50; i++) a.push(i);
      a.sort(function () { return next() % 3 - 1; });
      var seen = [];
      for (var j = 0; j < a.length; j++) {
        if (seen[a[j]]) return "repeated " + a[j] + " in run " + run;
        seen[a[j]] = true;
      }
      if (seen.length != a.length) return "lost an element in run " + run;
    }
    return "ok";
  }],
  ["comparator arguments", function () { var seen = []; [2, 1].sort(function (a, b) { seen.push(a + ":" + b + ":" + (this === undefined)); return a - b; }); return seen.join(); }],
]);
