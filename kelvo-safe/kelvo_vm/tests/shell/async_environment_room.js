// Async functions suspended while holding their call environments, one
// within the room a record holds in place and one past it (a direct eval
// adds bindings after the first await), while other calls make and drop
// environments between the resumptions; run under the collector's stress
// mode, which moves the records at its stress points.
async function small(a) {
  var b = a * 2, log = [];
  var note = function (x) { log.push(a + b + x); };
  note(await 1);
  b = 100;
  note(await 2);
  return log.join(",");
}
async function grown(a, src) {
  var b = a + 1, read = function () { return a + b + (typeof late === "undefined" ? 0 : late); };
  var first = read();
  await null;
  eval(src);
  var second = read();
  await null;
  late = late * 10;
  return [first, second, read(), typeof e4].join(",");
}
function churn(n) {
  var keep = [];
  for (var i = 0; i < n; i++) keep.push((function (x) { var y = x + 1, z = y + 1; return function () { return x + y + z; }; })(i));
  return keep[n - 1]();
}
Promise.all([small(1), grown(1, "var late = 2, e1 = 1, e2 = 2, e3 = 3, e4 = 4"), small(5), grown(3, "var late = 7")]).then(function (r) {
  print(r.join(" | "));
});
Promise.resolve().then(function () { print("churn " + churn(40)); }).then(function () { print("churn " + churn(40)); });
