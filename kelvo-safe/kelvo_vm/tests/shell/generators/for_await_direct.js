// for-await over async generators whose next the loop calls itself, each
// event tagged with the promise ticks so far: a "then" method on
// Object.prototype added while loops run, a getter for
// Promise.prototype.constructor installed by a generator's body, bodies
// that end or throw before the loop awaits them, a loop inside an async
// generator, an iterator whose next answers an async generator object, and
// at last (alone, its reads untagged) a "then" getter on Object.prototype.
var ticks = 0, running = true, log = [];
(async function () { while (running) { ticks++; await undefined; } })();
function L(s) { log.push(s + "@" + ticks); }
async function* count(name, n) { for (var i = 0; i < n; i++) yield name + i; }

async function thenMethod() {
  for await (var v of count("m", 5)) {
    L(v);
    if (v === "m1") Object.prototype.then = function (ok) { L("then called"); delete Object.prototype.then; ok(this); };
  }
  L("m done");
}

async function constructorGetter() {
  var saved = Object.getOwnPropertyDescriptor(Promise.prototype, "constructor"), reads = 0;
  async function* body() {
    yield 1;
    Object.defineProperty(Promise.prototype, "constructor", {
      configurable: true,
      get: function () { reads++; return Promise; }
    });
    yield 2;
    Object.defineProperty(Promise.prototype, "constructor", saved);
    yield 3;
  }
  for await (var v of body()) L("c" + v + " reads " + reads);
  L("c done " + reads);
}

async function endsAtOnce() {
  async function* empty() { L("empty body"); }
  for await (var v of empty()) L("never " + v);
  L("empty done");
  async function* throwsFirst() { throw new Error("first"); }
  try { for await (var w of throwsFirst()) L("never " + w); } catch (e) { L("caught " + e.message); }
  async function* throwsLater() { yield "t0"; throw new Error("later"); }
  try { for await (var x of throwsLater()) L(x); } catch (e) { L("caught " + e.message); }
  async function* rejects() { yield "r0"; yield Promise.reject("rejected"); }
  try { for await (var y of rejects()) L(y); } catch (e) { L("caught " + e); }
}

async function* relay(name, n) {
  for await (var v of count(name, n)) { L("relay " + v); yield v + "!"; }
  L("relay " + name + " done");
}
async function nested() {
  for await (var v of relay("n", 3)) L(v);
  L("nested done");
}

async function foreignNext() {
  var ag = count("x", 1), calls = 0;
  var it = { [Symbol.asyncIterator]() { return this; }, next() { calls++; return calls < 3 ? ag : { done: true }; } };
  for await (var v of it) L("foreign " + (v === undefined) + " " + calls);
  L("foreign done " + calls);
}

async function thenGetter() {
  var reads = 0, seen = [];
  for await (var v of count("g", 4)) {
    seen.push(v);
    if (v === "g1") {
      Object.defineProperty(Object.prototype, "then", {
        configurable: true,
        get: function () { reads++; if (reads === 2) delete Object.prototype.then; return undefined; }
      });
    }
  }
  log.push("getter " + seen.join() + " reads " + reads);
}

(async function () {
  await Promise.all([thenMethod(), constructorGetter(), endsAtOnce(), nested(), foreignNext()]);
  await thenGetter();
  running = false;
  print(log.join("\n"));
})();
