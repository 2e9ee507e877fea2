// Loops read "done" and "value" of results the engine made straight from
// their slots while the result keeps its shape: results changed by the
// iterator before the loop reads them (a getter, a write, an added or
// deleted key, a frozen result, a "done" that is no boolean) take the
// full reads, in for-of, spread, destructuring and for-await.
function* g() { yield 1; yield 2; return 3; }
function wrap(change) {
  var it = g();
  return { [Symbol.iterator]() { return this; }, next() { var r = it.next(); change(r); return r; } };
}
var changes = [
  ["unchanged", function (r) {}],
  ["value getter", function (r) { if (!r.done) Object.defineProperty(r, "value", { get() { return "got"; } }); }],
  ["value written", function (r) { if (!r.done) r.value = r.value * 10; }],
  ["key added", function (r) { r.extra = 1; }],
  ["value deleted", function (r) { delete r.value; }],
  ["done getter", function (r) { if (!r.done) Object.defineProperty(r, "done", { get() { return false; } }); else r.done = true; }],
  ["done as number", function (r) { r.done = r.done ? 1 : 0; }],
  ["frozen", function (r) { Object.freeze(r); }],
  ["inherited done", function (r) { var d = r.done; delete r.done; Object.setPrototypeOf(r, { done: d }); }],
];
for (var [name, change] of changes) {
  var seen = [];
  var count = 0;
  for (var v of wrap(change)) { seen.push(v); if (++count > 4) break; }
  var [a, b] = wrap(change);
  print(name + ": " + seen.join() + " | " + [...wrap(change)].join() + " | " + a + "," + b);
}
async function* ag() { yield 1; yield 2; return 3; }
function wrapAsync(change) {
  var it = ag();
  return { [Symbol.asyncIterator]() { return this; }, next() { return it.next().then(function (r) { change(r); return r; }); } };
}
(async function () {
  for (var [name, change] of changes) {
    var seen = [];
    var count = 0;
    for await (var v of wrapAsync(change)) { seen.push(v); if (++count > 4) break; }
    print("await " + name + ": " + seen.join());
  }
  var sum = 0;
  for await (var v of ag()) sum += v;
  print("await plain: " + sum);
})();
