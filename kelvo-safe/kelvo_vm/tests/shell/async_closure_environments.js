// An async function whose environment holds captured parameters and vars:
// each call's bindings outlive its awaits, closures made before an await see
// the writes made after it, and calls in flight at once keep theirs apart.
async function sum(label, n) {
  var total = 0, steps = [];
  var add = function (x) { total += x; steps.push(x); };
  for (var i = 1; i <= n; i++) {
    add(await i);
  }
  var report = () => label + "=" + total + " [" + steps.join(",") + "]";
  await null;
  return report();
}
Promise.all([sum("a", 3), sum("b", 5), sum("c", 0)]).then(function (r) { print(r.join(" ")); });
async function captured(x) {
  var later = function () { return x; };
  x = await (x * 2);
  return later();
}
captured(21).then(function (v) { print("captured: " + v); });
