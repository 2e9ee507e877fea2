// `it.next().value`: a plain yield answers the read of "value" with the
// yielded value itself. The answers must be those of the result object's
// own property in every case: values of every kind, the generator's end,
// yield* (whose inner result is read as it is, getters included), a "value"
// getter on Object.prototype (shadowed by the own property), reads that
// go on from the value, nested generators, a replaced next and errors.
function* plain() {
  yield 1;
  yield "two";
  yield;
  yield { three: 3 };
  yield [4, 44];
  yield null;
  return "ret";
}
var it = plain(), out = [];
for (var k = 0; k < 8; k++) out.push(JSON.stringify(it.next().value));
print(out.join(" "));

// Reads and operators that go on from the value.
function* counter() { var i = 0; for (;;) yield i++; }
var c = counter(), sum = 0;
for (var i = 0; i < 10; i++) sum += c.next().value * 2;
var s = (function* () { yield "abcd"; yield [7, 8, 9]; })();
print(sum + " " + s.next().value.length + " " + s.next().value[1] + " " + [c.next().value, c.next().value]);
// A call of the value is another read: its this is the result object.
var m = (function* () { yield function () { return typeof this.done + " " + this.value.name; }; })();
print(m.next().value());

// yield* hands on the inner result: its "value" is read, a getter runs.
var inner = {
  [Symbol.iterator]() { return this; },
  n: 0,
  next() {
    var n = ++this.n;
    return n < 3 ? { get value() { print("getter " + n); return "v" + n; }, done: false } : { value: "r", done: true };
  }
};
function* delegate() { var back = yield* inner; yield "back " + back; }
var d = delegate();
print(d.next().value + " " + d.next().value + " " + d.next().value + " " + d.next().value);

// A "value" getter on Object.prototype: the own property shadows it.
var reads = 0;
Object.defineProperty(Object.prototype, "value", { get() { reads++; return "proto"; }, configurable: true });
var p = plain();
print(p.next().value + " " + p.next().done + " " + p.next().value + " reads " + reads);
delete Object.prototype.value;

// Generators that read their inner generator's values the same way.
function* doubled(g) { for (;;) { var v = g.next().value; if (v === undefined) return "end"; yield v * 2; } }
var nested = doubled(doubled((function* () { yield 1; yield 2; yield 3; })()));
print(nested.next().value + " " + nested.next().value + " " + nested.next().value + " " + nested.next().value);

// A next replaced on the prototype is called; restored, the reads go on.
var proto = Object.getPrototypeOf(counter.prototype), original = proto.next;
var r = counter();
r.next();
proto.next = function () { return { value: "replaced" }; };
var replaced = r.next().value;
proto.next = original;
print(replaced + " " + r.next().value + " " + r.next().value);

// An error of the body after a resumed read reaches the caller.
function* failing() { yield "ok"; throw new RangeError("bad"); }
var f = failing();
try { print(f.next().value); f.next().value; } catch (e) { print(e.name + " " + e.message + " " + f.next().done); }

// Inside try/finally and functions.
function* guarded() { try { yield "in"; yield "not reached"; } finally { print("finally"); } }
function drive() { var g = guarded(); var first = g.next().value; return first + " " + g.return("out").value; }
print(drive());
