// Combinators: empty inputs settle during the call, input order is kept
// under reversed settlement, the first rejection (all) or fulfilment (any)
// wins, race follows the first to settle, and a replaced Promise.resolve
// is called once per element with Promise as this.
var out = "";
function log(s) { out += s + "\n" }
// Iterables over array literals (iterated without Array.prototype.values).
function it(a) {
  var o = {};
  o[Symbol.iterator] = function () {
    var i = 0;
    return { next: function () { return i < a.length ? { done: false, value: a[i++] } : { done: true } } };
  };
  return o;
}
function list(a) { var s = ""; for (var i = 0; i < a.length; i++) s += (i ? "," : "") + a[i]; return s }
function later(value, ticks, reject) {
  var p = Promise.resolve();
  for (var i = 0; i < ticks; i++) p = p.then(function () {});
  return p.then(function () { if (reject) throw value; return value });
}
var all = Promise.all(it([]));
var settled = Promise.allSettled(it([]));
all.then(function (v) { log("all [] " + Array.isArray(v) + " " + v.length) });
settled.then(function (v) { log("allSettled [] " + v.length) });
Promise.any(it([])).catch(function (e) { log("any [] " + (e instanceof AggregateError) + " " + e.errors.length + " " + e.message) });
Promise.race(it([])).then(function () { log("race [] settled") }, function () { log("race [] settled") });

Promise.all(it([later("a", 3), later("b", 2), later("c", 1)])).then(function (v) { log("all " + list(v)) });
Promise.all(it([later("ok", 1), later("no", 2, true), later("no2", 1, true)])).then(null, function (e) { log("all rejects " + e) });
Promise.any(it([later("x", 1, true), later("y", 3), later("z", 2)])).then(function (v) { log("any " + v) });
Promise.any(it([later("e1", 2, true), later("e2", 1, true)])).catch(function (e) { log("any errors " + list(e.errors)) });
Promise.race(it([later("slow", 3), later("fast", 1)])).then(function (v) { log("race " + v) });
Promise.allSettled(it([later("v", 1), later("r", 1, true)])).then(function (v) {
  var s = "";
  for (var i = 0; i < v.length; i++) {
    for (var k in v[i]) s += k + "=" + v[i][k] + " ";
  }
  log("allSettled " + v.length + " " + s)
});

var original = Promise.resolve;
var seen = [];
Promise.resolve = function (v) { seen[seen.length] = this === Promise; return 42 };
Promise.all(it([1, 2])).then(function (v) { log("replaced resolve " + list(v) + " " + list(seen)) });
Promise.resolve = 7;
Promise.all(it([1])).catch(function (e) { log(e.name + ": " + e.message) });
Promise.resolve = original;

later(0, 8).then(function () { print(out) });
