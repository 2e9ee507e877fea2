// Promise reactions with one callback, two or none: each settlement takes
// its own side (the callback, or the settlement passed through), in the
// order of the jobs, beside thenables, throwing handlers, a replaced
// `then` and async functions.
function deferred() {
  var d = {};
  d.promise = new Promise(function (resolve, reject) { d.resolve = resolve; d.reject = reject; });
  return d;
}

// Fulfilled and rejected promises through every shape of `then`.
var d1 = deferred(), d2 = deferred();
[d1, d2].forEach(function (d, n) {
  var p = d.promise, tag = n === 0 ? "fulfilled" : "rejected";
  p.then(function (v) { print(tag + ": fulfil-only handler " + v); }).catch(function (e) { print(tag + ": past fulfil-only " + e); });
  p.catch(function (e) { print(tag + ": catch " + e); }).then(function (v) { print(tag + ": past catch " + v); });
  p.then(undefined, function (e) { print(tag + ": reject-only handler " + e); return "recovered"; })
    .then(function (v) { print(tag + ": after reject-only " + v); });
  p.then(function (v) { print(tag + ": both, fulfil side " + v); }, function (e) { print(tag + ": both, reject side " + e); });
  p.then().then(null, 42).then(function (v) { print(tag + ": through no handlers " + v); }, function (e) { print(tag + ": through no handlers, rejected " + e); });
  p.then(7, function (e) { print(tag + ": non-callable fulfil, reject side " + e); }).then(function (v) { print(tag + ": past non-callable " + v); });
  p.then(function (v) { print(tag + ": callable fulfil, non-callable reject " + v); }, "x").catch(function (e) { print(tag + ": past non-callable reject " + e); });
});
d1.resolve("V");
d2.reject("E");

// Handlers that throw, return thenables, getters on "then", self-resolution.
var d3 = deferred();
d3.promise.then(function () { throw new TypeError("thrown in a handler"); })
  .then(function () { print("never"); })
  .catch(function (e) { print("thrown: " + e.name + ": " + e.message); });
var self = d3.promise.then(function () { return self; });
self.catch(function (e) { print("self resolution: " + e.constructor.name); });
d3.promise.then(function () {
  return { then: function (resolve) { print("thenable: then called"); resolve("from a thenable"); } };
}).then(function (v) { print("thenable: " + v); });
d3.promise.catch(function () { print("never"); }).then(function () { return Promise.reject("inner rejection"); })
  .catch(function (e) { print("returned rejection: " + e); });
var resolveSelf, selfResolved = new Promise(function (resolve) { resolveSelf = resolve; });
resolveSelf(selfResolved);
selfResolved.then(null, function (e) { print("resolve with itself: " + (e instanceof TypeError)); });
d3.resolve();

// `then` replaced on the prototype: catch and thenable adoption call it.
var d4 = deferred(), originalThen = Promise.prototype.then;
Promise.prototype.then = function (f, r) {
  print("replaced then: " + typeof f + ", " + typeof r);
  return originalThen.call(this, f, r);
};
d4.promise.catch(function () { print("never"); });
Promise.resolve(d4.promise);
new Promise(function (resolve) { resolve(d4.promise); })
  .then(function (v) { print("adopted through the replaced then: " + v); });
Promise.prototype.then = originalThen;
d4.promise.then(function (v) { print("after restoring then: " + v); });
d4.resolve("restored");

// Async functions and await interleaved with plain chains.
async function worker(tag) {
  print("async " + tag + ": start");
  var v = await tag;
  print("async " + tag + ": after await of a value " + v);
  await Promise.resolve();
  print("async " + tag + ": after await of a promise");
  try {
    await Promise.reject(tag + "-err").then(function () { print("never"); });
  } catch (e) {
    print("async " + tag + ": caught " + e);
  }
  return tag + "!";
}
var chain = Promise.resolve(0);
for (var i = 0; i < 5; i++) {
  chain = chain.then(function (v) { print("chain link " + v); return v + 1; });
}
worker("a").then(function (v) { print("async a: resolved " + v); });
Promise.reject("r").then(function () {}).then(function () {}, function (e) { print("rejection past two links: " + e); });
worker("b").catch(function () { print("never"); });
chain.then(function (v) { print("chain end " + v); });

// A longer chain alternating thrown values, catches and plain links.
var q = Promise.resolve(0);
for (var k = 0; k < 60; k++) {
  if (k % 3 === 0) q = q.then(function (v) { throw v + 1; });
  else if (k % 3 === 1) q = q.catch(function (v) { return v + 1; });
  else q = q.then(function (v) { return v + 1; }, function () { return -1000; });
}

// Getters on "then", one at a time once the rest has run: the getter is
// read once, and its throw rejects.
var reads = 0, withGetter = {};
Object.defineProperty(withGetter, "then", {
  get: function () {
    reads++;
    print("getter: then read " + reads);
    return function (resolve, reject) { reject("a getter's thenable rejects"); resolve("ignored"); };
  }
});
var throwingGetter = {};
Object.defineProperty(throwingGetter, "then", { get: function () { throw new RangeError("the then getter throws"); } });
q.then(function (v) { print("alternating chain: " + v); })
  .then(function () { return withGetter; })
  .catch(function (e) { print("getter: " + e + " after " + reads + " read"); })
  .then(function () { return throwingGetter; })
  .then(null, function (e) { print("throwing getter: " + e.message); });
