// An accessor "then" on Object.prototype: completing a request cannot read
// it without running script code, so the resolution of each iterator result
// is done by a later job. The getter runs once per result and the result
// itself is unchanged.
var gets = 0;
Object.defineProperty(Object.prototype, "then", {
  get: function () { gets++; return undefined; }, configurable: true,
});
var order = [];
var g = (async function* () { yield 1; })();
g.next().then(function (r) { order.push("result " + r.value + " " + r.done + " gets " + gets); });
Promise.resolve().then(function () { order.push("tick 1 gets " + gets); })
    .then(function () { order.push("tick 2"); })
    .then(function () { order.push("tick 3"); })
    .then(function () {
      delete Object.prototype.then;
      print(order.join("\n"));
    });
