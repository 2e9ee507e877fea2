// Calls of next in every call form, driving generators that drive others:
// the result objects, values handed on by yield*, errors crossing into the
// caller, and a next replaced on the prototype.
function show(r) { return JSON.stringify(r) + (Object.getPrototypeOf(r) === Object.prototype ? "" : " !proto"); }
function* inner() { yield "a"; yield "b"; }
function* outer() {
  for (var x of inner()) { var y = yield x; print("outer got " + y); }
  try { yield "t"; } catch (e) { print("outer caught " + e); yield "after"; }
  return "end";
}
var o = outer();
print(show(o.next()) + " " + show(o.next(1)) + " " + show(o.next(2)));
print(show(o.throw("E")) + " " + show(o.next()) + " " + show(o.next()));
var first = outer(), step = first.next;
print(show(step.call(first)) + " " + show(first["next"]("x")) + " " + (first.next() !== first.next()));

// A generator resumed by a call resumes another the same way, fifty deep.
function* deep(n) {
  if (n > 0) { var it = deep(n - 1), r; while (!(r = it.next()).done) yield r.value + 1; }
  yield 0;
}
var d = deep(50), seen = [];
for (var r = d.next(); !r.done; r = d.next()) seen.push(r.value);
print(seen.length + " " + seen[0] + " " + seen[50]);

// yield* hands the inner result on as it is, extra properties included.
var custom = { [Symbol.iterator]() { return this; }, n: 0,
  next(v) { this.n++; return this.n < 3 ? { value: this.n, done: false, extra: v } : { value: "r", done: true }; } };
function* delegate() { var back = yield* custom; yield "back " + back; }
var dg = delegate();
print(show(dg.next("p")) + " " + show(dg.next("q")) + " " + show(dg.next()) + " " + show(dg.next()));

// An error of the body reaches the caller's handler and ends the generator.
function* thrower() { yield 1; null.x; }
function drive() { var t = thrower(); t.next(); try { t.next(); } catch (e) { return e.constructor.name + " " + show(t.next()); } }
print(drive());

// A next replaced on the prototype is called as any function; restored,
// the generator goes on where it was.
var proto = Object.getPrototypeOf(inner.prototype), original = proto.next;
var g = inner();
proto.next = function () { return "replaced"; };
print(g.next());
proto.next = original;
print(show(g.next()) + " " + show(g.next()) + " " + show(g.next()));
