// `it.next()` with the read followed at once by the call: a generator whose
// "next" is its realm's %GeneratorPrototype%.next resumes as the call's frame;
// every other case must answer as the ordinary read and call would. Each
// site runs often enough to be recognised before the case changes.
function* counter() { var i = 0; for (;;) yield i++; }
function* other() { var i = 100; for (;;) yield i++; }
function step(it, n) {
  var out = [];
  for (var k = 0; k < n; k++) { var r = it.next(); out.push(r.value + (r.done ? "!" : "")); }
  return out.join(",");
}

// Two generator functions (two prototypes, two shapes) through one site.
var a = counter(), b = other();
step(a, 5);
print("same site " + step(a, 2) + " " + step(b, 2) + " " + step(a, 1));

// An own "next" on the generator.
var own = counter();
step(own, 5);
own.next = function () { return { value: "own", done: false }; };
print("own next " + step(own, 2));
delete own.next;
print("own next deleted " + step(own, 2));

// %GeneratorPrototype%.next replaced, then put back.
var proto = Object.getPrototypeOf(counter.prototype), intrinsic = proto.next, calls = 0;
var changed = counter();
step(changed, 5);
proto.next = function (x) { calls++; return intrinsic.call(this, x); };
print("replaced next " + step(changed, 3) + " calls " + calls);
proto.next = intrinsic;
print("restored next " + step(changed, 2) + " calls " + calls);

// A "next" on the generator function's prototype, and a longer chain.
var shadowed = counter();
step(shadowed, 5);
counter.prototype.next = function () { return { value: "fn proto", done: false }; };
print("function prototype next " + step(shadowed, 1));
delete counter.prototype.next;
var sub = counter();
step(sub, 5);
var middle = Object.create(counter.prototype);
Object.setPrototypeOf(sub, middle);
print("longer chain " + step(sub, 2));
middle.next = function () { return { value: "middle", done: false }; };
print("longer chain with next " + step(sub, 1));

// A proxy of a generator: next runs with the proxy as its this value.
var proxied = new Proxy(counter(), {});
try { proxied.next(); } catch (e) { print("proxy " + e.constructor.name + ": " + e.message); }

// Another realm's generator: its next is that realm's, which makes the result
// in its own realm.
var realm = $262.createRealm().global;
var foreign = realm.eval("(function* () { var i = 0; for (;;) yield i++; })")();
var r;
for (var k = 0; k < 5; k++) r = foreign.next();
print("other realm " + r.value + " " + (Object.getPrototypeOf(r) === realm.Object.prototype));
// Recognised while that realm runs its own site, then called from this one.
var nextThere = realm.eval("(function (g) { return g.next(); })");
function nextHere(g) { return g.next(); }
var theirs = 0;
for (var k = 0; k < 5; k++) {
  nextThere(foreign);
  r = nextHere(foreign);
  if (Object.getPrototypeOf(r) === realm.Object.prototype) theirs++;
}
print("other realm after its own calls " + r.value + " " + theirs);
for (var k = 0; k < 5; k++) r = a.next();
print("this realm " + r.value + " " + (Object.getPrototypeOf(r) === Object.prototype));

// Completion, return and throw between direct calls.
function* finite() { try { yield 1; yield 2; } finally { print("finally"); } }
var f = finite();
print("finite " + step(f, 4));
var g = counter();
step(g, 3);
print("return " + JSON.stringify(g.return(9)) + " then " + step(g, 2));
var h = counter();
step(h, 3);
try { h.throw("E"); } catch (e) { print("throw " + e + " then " + step(h, 1)); }

// Re-entry through the direct site is refused and the generator goes on.
var self;
function* reenter() { for (;;) { try { self.next(); } catch (e) { yield e.message; } } }
self = reenter();
print("re-entry " + step(self, 2));

// A received value: the argumentless site sends undefined.
function* echo() { var got = "start"; for (;;) got = yield String(got); }
print("received " + step(echo(), 3));
