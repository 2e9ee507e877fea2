// The element storage each built-in makes is in the heap's measure as soon
// as it is made: what a result holds is counted before the next collection
// (a loop keeping results then meets the heap limit, and one dropping them
// meets collections), whichever path made it.
var n = 2000;
var a = [];
for (var i = 0; i < n; i++) a.push((i * 7919) % n);
var pairs = a.map(function (x) { return [x, x]; });
var cases = [
  ["concat", function () { return a.concat(a); }, 2],
  ["toReversed", function () { return a.toReversed(); }],
  ["with", function () { return a.with(0, -1); }],
  ["Array.of.apply", function () { return Array.of.apply(null, a); }],
  ["map", function () { return a.map(function (x) { return x; }); }],
  ["filter", function () { return a.filter(function () { return true; }); }],
  ["toSpliced", function () { return a.toSpliced(0, 1); }],
  ["toSorted", function () { return a.toSorted(); }],
  ["Array.from", function () { return Array.from(a); }],
  ["Array.from iterable", function () { return Array.from(a.values()); }],
  ["slice", function () { return a.slice(); }],
  ["spread", function () { return [...a]; }],
  ["flat", function () { return [a].flat(); }],
  ["fill", function () { return new Array(n).fill(0); }],
  ["splice", function () { return a.slice().splice(0, n); }, 2],
  ["Object.keys", function () { return Object.keys(a); }],
  ["new Set", function () { return new Set(a); }],
  ["new Map", function () { return new Map(pairs); }],
];
for (var c of cases) {
  $262.gc();
  var before = $262.memoryInUse();
  var kept = c[1]();
  var counted = $262.memoryInUse() - before;
  print(c[0], counted >= 8 * n * (c[2] || 1) ? "ok" : "counted " + counted);
  kept = null;
}
// Dropped results bring collections: the measure stays within the growth
// the collector allows (up to four times what survived) and a few results,
// far under the forty results made.
var large = new Array(200000).fill(1);
$262.gc();
var base = $262.memoryInUse(), peak = 0;
for (var k = 0; k < 40; k++) {
  large.toReversed();
  peak = Math.max(peak, $262.memoryInUse() - base);
}
print("dropped", peak < 4 * base + 4 * 8 * large.length ? "ok" : "peak " + peak);
