// The engine's own reads of "then", "constructor", "done" and "value" see a
// property that appears or changes after the same reads were made many
// times over the same kinds of objects.
var log = [];

// Iterator results without "value": the read finds nothing, then a "value"
// later defined on Object.prototype.
var calls = 0;
var bare = { [Symbol.iterator]: function () { return this; },
             next: function () { calls++; return calls > 6 ? { done: true } : { done: false }; } };
var seen = [];
for (var v of bare) {
  seen.push(v);
  if (seen.length === 3) Object.prototype.value = "inherited";
}
delete Object.prototype.value;
log.push("values " + seen.join());

// A "done" getter on the results' prototype, installed after a few steps.
var proto = { value: 1 };
var steps = 0;
var viaProto = { [Symbol.iterator]: function () { return this; },
                 next: function () { steps++; return Object.create(proto); } };
Object.defineProperty(proto, "done", { get: function () { return steps > 5; }, configurable: true });
var count = 0;
for (var w of viaProto) count++;
log.push("proto steps " + count);

(async function () {
  // A generator stepped by for-await while the reads warm up, then a "then"
  // getter on Object.prototype: each later result is read through it once.
  async function* numbers() { for (var i = 0; i < 8; i++) yield i; }
  var gets = 0;
  var sum = 0;
  for await (var n of numbers()) {
    sum += n;
    if (n === 4) {
      Object.defineProperty(Object.prototype, "then", {
        get: function () { gets++; return undefined; }, configurable: true,
      });
    }
  }
  delete Object.prototype.then;
  log.push("sum " + sum + " then reads " + (gets > 0));

  // Promise.resolve keeps a promise while its constructor is %Promise%,
  // and wraps it once the constructor changes on the prototype or on the
  // promise itself.
  var p = Promise.resolve(1);
  for (var k = 0; k < 5; k++) await p;
  var same = Promise.resolve(p) === p;
  var saved = Object.getOwnPropertyDescriptor(Promise.prototype, "constructor");
  Object.defineProperty(Promise.prototype, "constructor", { value: Object, configurable: true, writable: true });
  var afterProto = Promise.resolve(p) === p;
  Object.defineProperty(Promise.prototype, "constructor", saved);
  var restored = Promise.resolve(p) === p;
  var q = Promise.resolve(2);
  q.constructor = Object;
  log.push("resolve same " + same + " " + afterProto + " " + restored + " own " + (Promise.resolve(q) === q));

  // Results of a generator's next keep their keys and prototype.
  var r = (function* () { yield 5; })().next();
  log.push("result " + Object.keys(r).join() + " " + (Object.getPrototypeOf(r) === Object.prototype));
  print(log.join("\n"));
})();
