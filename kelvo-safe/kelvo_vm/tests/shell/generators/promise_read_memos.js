// Resolving with an object reads its "then", awaiting a promise reads its
// "constructor"; both reads are remembered between loop steps. Each case
// changes what the read would find while a loop runs (a "then" added to
// Object.prototype, a "then" getter, a "then" added in place to an object
// whose shape was seen, a replaced or getter "constructor", an own
// "constructor", another prototype, a species getter) and prints what the
// jobs do.
var log = [];
async function* count(n) { for (var i = 0; i < n; i++) yield i; }

async function thenOnObjectPrototype() {
  var seen = [];
  for await (var v of count(5)) {
    seen.push(v);
    if (v === 1) {
      Object.prototype.then = function (resolve) {
        delete Object.prototype.then;
        log.push("then of " + JSON.stringify(this));
        resolve(this);
      };
    }
  }
  print("then on Object.prototype: " + seen.join() + " | " + log.join("; "));
  log = [];
}

async function thenGetter() {
  var seen = [];
  for await (var v of count(5)) {
    seen.push(v);
    if (v === 2) {
      Object.defineProperty(Object.prototype, "then", {
        configurable: true,
        get() {
          log.push("then read on " + JSON.stringify(this));
          if (this.value === 4) delete Object.prototype.then;
          return undefined;
        },
      });
    }
  }
  print("then getter: " + seen.join() + " | " + log.join("; "));
  log = [];
}

async function thenAddedInPlace() {
  // Objects of one shape, then one of them gains "then"; and an object with
  // a layout of its own (keys deleted) gaining "then" in place.
  var a = { x: 1 }, b = { x: 2 };
  var plain = await Promise.resolve(a);
  b.then = function (resolve) { log.push("then of b"); resolve("b resolved"); };
  var viaThen = await Promise.resolve(b);
  var d = { p: 1, q: 2, r: 3 };
  delete d.p;
  delete d.q;
  var first = await Promise.resolve(d);
  d.then = function (resolve) { log.push("then of d"); resolve("d resolved"); };
  var second = await Promise.resolve(d);
  print("then added: " + plain.x + ", " + viaThen + ", " + first.r + ", " + second + " | " + log.join("; "));
  log = [];
}

// The order of an await against a chain of ticks: an await of a promise
// whose constructor is %Promise% takes one tick, any other three.
async function ticks(name, p) {
  var order = [];
  async function waiter() { await p; order.push("await"); }
  waiter();
  Promise.resolve().then(() => order.push(1)).then(() => order.push(2)).then(() => order.push(3)).then(() => order.push(4));
  for (var i = 0; i < 8; i++) await null;
  print(name + ": " + order.join());
}

async function constructorCases() {
  for await (var v of count(3)) {}
  await ticks("constructor untouched", Promise.resolve(1));
  var saved = Object.getOwnPropertyDescriptor(Promise.prototype, "constructor");
  Promise.prototype.constructor = Object;
  for await (var v of count(2)) {}
  await ticks("constructor replaced", Promise.resolve(1));
  Object.defineProperty(Promise.prototype, "constructor", {
    configurable: true,
    get() { log.push("constructor read"); return Promise; },
  });
  var steps = 0;
  for await (var v of count(2)) steps++;
  print("constructor getter: " + steps + " steps | " + log.length + " reads");
  log = [];
  Object.defineProperty(Promise.prototype, "constructor", saved);
  for await (var v of count(2)) {}
  await ticks("constructor restored", Promise.resolve(1));
  var own = Promise.resolve(1);
  own.constructor = Object;
  await ticks("own constructor", own);
  var moved = Promise.resolve(1);
  Object.setPrototypeOf(moved, Object.create(Promise.prototype, { constructor: { value: Object } }));
  await ticks("other prototype", moved);
  var kept = Promise.resolve(1);
  Object.setPrototypeOf(kept, Object.create(Promise.prototype));
  await ticks("prototype above Promise.prototype", kept);
  Object.defineProperty(Promise, Symbol.species, {
    configurable: true,
    get() { log.push("species read"); return Promise; },
  });
  for await (var v of count(2)) {}
  await Promise.resolve(1);
  print("species reads by awaits: " + log.length);
  delete Promise[Symbol.species];
}

(async function () {
  await thenOnObjectPrototype();
  await thenGetter();
  await thenAddedInPlace();
  await constructorCases();
})();
