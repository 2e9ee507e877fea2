// `new F(...)` of an ordinary constructor function and a getter read
// through a property site both run their callee as an inline frame: each is
// warmed first, then checked against what the construction or the read
// must give after the callee, its prototype or the property changes, when
// it returns or throws something unusual, and when frames nest.
if (typeof print !== "function") print = function (s) { console.log(s); };
function show(v) {
  if (v === null) return "null";
  if (typeof v === "object") {
    var keys = Object.keys(v), parts = [];
    for (var i = 0; i < keys.length; i++) parts.push(keys[i] + ":" + show(v[keys[i]]));
    var p = Object.getPrototypeOf(v);
    return "{" + parts.join(",") + "}" + (p && p.tag ? "@" + p.tag : "");
  }
  return typeof v === "string" ? JSON.stringify(v) : String(v);
}
function warm(f) { var r; for (var i = 0; i < 10; i++) r = f(i); return r; }

// --- Construction -----------------------------------------------------------
function P(x, y) { this.x = x; this.y = y; }
P.prototype.tag = "P";
print("plain: " + show(warm(function (i) { return new P(i, 1); })));
print("fewer arguments: " + show(warm(function (i) { return new P(i); })));
print("more arguments: " + show(warm(function (i) { return new P(i, 2, 3, 4); })));
print("no arguments: " + show(new P()));
var first = P.prototype;
P.prototype = { tag: "P2" };
print("prototype replaced: " + show(warm(function (i) { return new P(i, 0); })));
P.prototype = 7;
print("prototype a number: " + show(warm(function (i) { return new P(i, 0); })) + " " +
      (Object.getPrototypeOf(new P(1, 2)) === Object.prototype));
P.prototype = first;
print("prototype back: " + show(warm(function (i) { return new P(i, 0); })));

// The result: an object the constructor returns replaces the new object;
// a primitive, undefined or running off the end keeps it.
var kept = { tag: "kept" };
function R(kind) {
  this.a = kind;
  if (kind === 0) return kept;
  if (kind === 1) return 5;
  if (kind === 2) return "text";
  if (kind === 3) return null;
  if (kind === 4) return undefined;
  if (kind === 5) return [kind];
  if (kind === 6) return function () {};
  if (kind === 7) return Symbol.iterator;
}
R.prototype.tag = "R";
for (var k = 0; k <= 8; k++) {
  var made = warm(function () { return new R(k); });
  print("returns " + k + ": " + (made === kept ? "the returned object" : Array.isArray(made) ? "an array " + made[0] :
        typeof made === "function" ? "a function" : show(made)));
}

// new.target and arguments take the general entry; mixed with the inline one.
function T(x) { this.x = x; this.t = new.target === T; }
T.prototype.tag = "T";
function A(x) { this.n = arguments.length; this.x = x; }
A.prototype.tag = "A";
print("new.target: " + show(warm(function (i) { return new T(i); })) + " called: " + (function () {
  var o = {}; T.call(o, 1); return show(o); })());
print("arguments: " + show(warm(function (i) { return new A(i, i); })));

// Sloppy and strict constructors see the new object as this; a constructor
// called without new sees the global object or undefined.
function S(x) { "use strict"; this.x = x; this.strict = this !== undefined; }
S.prototype.tag = "S";
print("strict: " + show(warm(function (i) { return new S(i); })));
var g = (function () { return this; })();
function U(x) { this.isGlobal = this === g; }
print("sloppy: " + show(warm(function (i) { return new U(i); })) + " " + (function () { U(1); return g.isGlobal; })());

// A throwing constructor: the new object is dropped and the caller's stack
// is as it was; a catch within the constructor keeps the object.
function Thrower(x) { this.x = x; if (x % 3 === 2) throw new Error("no " + x); }
Thrower.prototype.tag = "Th";
var caught = [];
for (var i = 0; i < 9; i++) {
  try { var t = new Thrower(i); caught.push(t.x); } catch (e) { caught.push(e.message); }
}
print("throws: " + caught.join(","));
function Catcher(x) { try { this.x = x; null.f; } catch (e) { this.e = e.constructor.name; } }
print("catches: " + show(warm(function (i) { return new Catcher(i); })));

// Nesting: constructors that construct, in expressions that use the stack.
function Node(v, depth) { this.v = v; this.next = depth > 0 ? new Node(v + 1, depth - 1) : null; }
var sum = 0;
for (var n = new Node(1, 30); n !== null; n = n.next) sum += n.v;
print("nested: " + sum + " " + [new P(1, 2).x, new P(3, 4).y, (new P(5, 6)).x + new P(7, 8).y].join(","));
function Wrap(x) { this.inner = new P(x, [x, x].length); this.sum = this.inner.x + this.inner.y; }
print("inner: " + show(warm(function (i) { return new Wrap(i); })));
var deep = 0;
function Deep(d) { deep = d; if (d < 400) new Deep(d + 1); }
new Deep(0);
print("deep: " + deep);

// Not ordinary constructors: classes, derived classes, arrows, methods,
// bound functions and generators.
class Base { constructor(x) { this.x = x; } }
class Derived extends Base { constructor(x) { super(x * 2); this.y = x; } }
class Fielded extends P { z = 9; }
print("classes: " + show(warm(function (i) { return new Base(i); })) + " " + show(warm(function (i) { return new Derived(i); })) +
      " " + show(warm(function (i) { return new Fielded(i, 1); })));
var arrow = () => 1, method = { m() {} }.m;
function* gen() {}
[arrow, method, gen, Math.max].forEach(function (f) {
  try { new f(); print("constructed?"); } catch (e) { print("not a constructor: " + e.constructor.name); }
});
var Bound = P.bind(null, "b");
print("bound: " + show(warm(function (i) { return new Bound(i); })));

// The constructor's own properties and its prototype's shape change between
// constructions.
function C(x) { this.x = x; }
C.prototype.tag = "C";
warm(function (i) { return new C(i); });
C.prototype.extra = 1;
delete C.prototype.tag;
print("prototype changed: " + show(new C(1)) + " " + new C(2).extra);
Object.setPrototypeOf(C.prototype, { tag: "up" });
print("prototype's prototype: " + show(new C(3)) + " " + new C(3).tag);
Object.freeze(C.prototype);
print("frozen prototype: " + show(warm(function (i) { return new C(i); })));

// --- Getters ----------------------------------------------------------------
function G(v) { this.v = v; }
Object.defineProperty(G.prototype, "twice", { get: function () { return this.v * 2; }, configurable: true });
var o = new G(3);
function readAll(obj) { var s = 0; for (var i = 0; i < 10; i++) s += obj.twice; return s; }
print("getter: " + readAll(o));
Object.defineProperty(G.prototype, "twice", { get: function () { return this.v * 3; }, configurable: true });
print("redefined: " + readAll(o));
Object.defineProperty(G.prototype, "twice", { get: function () { "use strict"; return typeof this; }, configurable: true });
print("strict: " + readAll(o).slice(0, 12));
Object.defineProperty(G.prototype, "twice", { value: 10, configurable: true, writable: true });
print("data: " + readAll(o));
delete G.prototype.twice;
print("deleted: " + readAll(o));
Object.defineProperty(G.prototype, "twice", { get: function () { return this.v; }, configurable: true });
print("defined again: " + readAll(o));
Object.defineProperty(o, "twice", { get: function () { return -1; }, configurable: true });
print("own getter: " + readAll(o));
delete o.twice;
o.twice = 100;
print("own data: " + readAll(o));
delete o.twice;
print("prototype again: " + readAll(o));
Object.setPrototypeOf(o, { get twice() { return 1000; } });
print("new prototype: " + readAll(o));
Object.setPrototypeOf(o, G.prototype);

// Getters of other forms: with parameters (undefined), using arguments, an
// arrow (lexical this), a bound function, a builtin, a class getter.
var seen = [];
Object.defineProperty(G.prototype, "p", { get: function (a, b) { return [a, b, this.v].join("/"); }, configurable: true });
Object.defineProperty(G.prototype, "args", { get: function () { return arguments.length + ":" + this.v; } });
var self = this;
Object.defineProperty(G.prototype, "arrow", { get: () => this === self });
Object.defineProperty(G.prototype, "bound", { get: function () { return this.v; }.bind({ v: "b" }) });
Object.defineProperty(G.prototype, "builtin", { get: Object.prototype.valueOf });
for (var i = 0; i < 10; i++) seen = [o.p, o.args, o.arrow, o.bound, o.builtin === o];
print("forms: " + seen.join(" "));
class K { constructor() { this.k = 4; } get k2() { return this.k * this.k; } static get s() { return "static"; } }
var kk = new K();
print("class getter: " + warm(function () { return kk.k2; }) + " " + warm(function () { return K.s; }));

// A getter that throws: the read site sees the error, and the caller's
// stack and the next reads are as before.
var flaky = { n: 0, get v() { if (++this.n % 4 === 0) throw new RangeError("at " + this.n); return this.n; } };
var got = [];
for (var i = 0; i < 10; i++) { try { got.push([1, 2, flaky.v].length + flaky.v); } catch (e) { got.push(e.message); } }
print("throwing getter: " + got.join(","));

// A getter on a primitive's prototype, a getter that reads getters, a
// getter that constructs, and one that changes its own property.
Object.defineProperty(String.prototype, "first", { get: function () { return this.charAt(0); }, configurable: true });
print("primitive: " + warm(function () { return "kelvo".first; }) + " " + warm(function () { return new String("xy").first; }));
delete String.prototype.first;
var chain = { get a() { return this.b + 1; }, get b() { return this.c * 2; }, c: 5 };
print("chained: " + warm(function () { return chain.a; }));
var maker = { get p() { return new P(this.q, 2); }, q: 7 };
print("constructs: " + show(warm(function () { return maker.p; })));
var once = { get v() { Object.defineProperty(this, "v", { value: "fixed" }); return "first"; } };
print("replaces itself: " + once.v + " " + once.v + " " + warm(function () { return once.v; }));
var counter = { c: 0, get next() { return this.c++; } };
var total = 0;
for (var i = 0; i < 100; i++) total += counter.next;
print("counter: " + total + " " + counter.c);
function recurse(d) { return { d: d, get r() { return this.d === 0 ? 0 : 1 + recurse(this.d - 1).r; } }; }
print("recursive: " + recurse(200).r);

// Adds through a write site's cached transition: the site must notice a
// setter or a read-only key put on the chain after it cached the add, an
// object made non-extensible, a chain changed under the prototype, and
// objects of one constructor that end with different numbers of keys.
function warmNew(F, n) { var o; for (var i = 0; i < n; i++) o = new F(i); return o; }
function AddA(x) { this.x = x; this.y = x + 1; }
warmNew(AddA, 40);
var setterCalls = 0;
Object.defineProperty(AddA.prototype, "y", { set: function (v) { setterCalls++; this._y = v; }, get: function () { return this._y; }, configurable: true });
var a = warmNew(AddA, 5);
print("setter added: " + setterCalls + " own y " + a.hasOwnProperty("y") + " y " + a.y + " keys " + Object.keys(a));
delete AddA.prototype.y;
a = warmNew(AddA, 5);
print("setter removed: " + a.hasOwnProperty("y") + " " + Object.keys(a) + " " + a.y);
Object.defineProperty(AddA.prototype, "x", { value: "ro", writable: false, configurable: true });
a = warmNew(AddA, 5);
print("read-only added: " + a.hasOwnProperty("x") + " x " + a.x + " keys " + Object.keys(a));
function AddAS(x) { "use strict"; this.x = x; this.y = 1; }
AddAS.prototype = AddA.prototype;
try { new AddAS(1); print("strict read-only: no error"); } catch (e) { print("strict read-only: " + e.constructor.name); }
delete AddA.prototype.x;
a = warmNew(AddA, 5);
print("read-only removed: " + Object.keys(a) + " " + a.x + " " + a.y);
// AddA setter deeper in the chain, put on Object.prototype and on a parent
// spliced in under the prototype.
function AddB(v) { this.p = v; this.q = v * 2; }
warmNew(AddB, 40);
var deepSets = [];
Object.defineProperty(Object.prototype, "q", { set: function (v) { deepSets.push(v); }, configurable: true });
var b = warmNew(AddB, 3);
print("Object.prototype setter: " + deepSets + " own q " + b.hasOwnProperty("q"));
delete Object.prototype.q;
warmNew(AddB, 40);
Object.setPrototypeOf(AddB.prototype, { set p(v) { deepSets.push("p" + v); } });
b = warmNew(AddB, 2);
print("parent spliced in: " + deepSets + " keys " + Object.keys(b));
Object.setPrototypeOf(AddB.prototype, Object.prototype);
b = warmNew(AddB, 3);
print("parent removed: " + Object.keys(b) + " " + b.p + " " + b.q);
// Non-extensible objects at a warmed site, sloppy and strict.
function AddC(x, lock) { if (lock === 1) Object.preventExtensions(this); if (lock === 2) Object.seal(this); this.m = x; this.n = x; }
for (var i = 0; i < 40; i++) new AddC(i, 0);
var locked = [new AddC(1, 1), new AddC(2, 2), new AddC(3, 0)].map(function (o) { return Object.keys(o).length + ":" + Object.isExtensible(o); });
print("non-extensible: " + locked);
function AddCS(x, lock) { "use strict"; if (lock) Object.freeze(this); this.m = x; }
for (var i = 0; i < 40; i++) new AddCS(i, false);
try { new AddCS(1, true); print("strict non-extensible: no error"); } catch (e) { print("strict non-extensible: " + e.constructor.name); }
// One constructor whose objects end with 0 to 9 keys, made in turn, so that
// each add site sees objects whose values arrays are full or have room.
function AddV(n) {
  if (n > 0) this.k0 = 0; if (n > 1) this.k1 = 1; if (n > 2) this.k2 = 2; if (n > 3) this.k3 = 3; if (n > 4) this.k4 = 4;
  if (n > 5) this.k5 = 5; if (n > 6) this.k6 = 6; if (n > 7) this.k7 = 7; if (n > 8) this.k8 = 8;
}
var sums = [];
for (var r = 0; r < 3; r++) {
  for (var n = 9; n >= 0; n--) {
    var v = new AddV((n * 7 + r) % 10), t = 0;
    for (var k in v) t += v[k];
    sums.push(Object.keys(v).length + "/" + t);
  }
}
print("varying key counts: " + sums.join(" "));
// One add site over objects of many shapes, and values of every kind.
function addZ(o, v) { o.z = v; return o; }
var shapes = [], vals = [undefined, null, 0, -0, 1.5, "s", true, {}, [1], addZ];
for (var i = 0; i < 60; i++) {
  var o = {}; o["f" + (i % 12)] = i;
  addZ(o, vals[i % vals.length]);
  shapes.push(Object.keys(o).join("") + "=" + (typeof o.z) + (Object.is(o.z, -0) ? "-0" : ""));
}
print("many shapes: " + shapes.slice(0, 14).join(" ") + " ... " + shapes.length);
// Deleting and adding again, and a key defined by defineProperty between adds.
function AddD(x) { this.a = x; this.b = x; }
var d = warmNew(AddD, 40);
delete d.b; d.b = "again"; d.c = 3;
Object.defineProperty(AddD.prototype, "b", { get: function () { return "getter"; }, configurable: true });
var d2 = new AddD(1);
print("delete and re-add: " + JSON.stringify(d) + " getter-only b: " + JSON.stringify(d2) + " " + d2.b);
// Getters found through the last accessor look-up: two keys read in turn,
// one key whose getter differs by shape, a getter two levels up replaced,
// the chain changed under the prototype, and an own key shadowing it.
function GA(v) { this.v = v; }
Object.defineProperty(GA.prototype, "g", { get: function () { return "g" + this.v; }, configurable: true });
Object.defineProperty(GA.prototype, "h", { get: function () { return "h" + this.v; }, configurable: true });
function GB(v) { this.v = v; }
Object.defineProperty(GB.prototype, "g", { get: function () { return "B" + this.v; }, configurable: true });
var ga = new GA(1), gb = new GB(2), turns = [];
for (var i = 0; i < 6; i++) turns.push(ga.g + ga.h + gb.g + (i % 2 ? ga.g : gb.g));
print("in turn: " + turns.join(" "));
var up = { get w() { return "up" + this.v; } };
function GC(v) { this.v = v; }
GC.prototype = Object.create(up);
var gc = new GC(3), seenW = [];
for (var i = 0; i < 4; i++) seenW.push(gc.w);
Object.defineProperty(up, "w", { get: function () { return "new" + this.v; }, configurable: true });
seenW.push(gc.w);
Object.setPrototypeOf(GC.prototype, { get w() { return "other" + this.v; } });
seenW.push(gc.w);
Object.setPrototypeOf(GC.prototype, { w: "data" });
seenW.push(gc.w);
Object.defineProperty(gc, "w", { value: "own", configurable: true });
seenW.push(gc.w);
delete gc.w;
seenW.push(gc.w);
print("chain changes: " + seenW.join(" "));
