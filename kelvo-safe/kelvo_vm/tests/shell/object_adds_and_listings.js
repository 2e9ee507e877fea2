// Property adds that repeat one transition, and key listings of plain
// objects, stay right when what they were answered from changes: a setter
// or a read-only key appearing on the prototype, the prototype replaced, the
// object made non-extensible, keys of every kind in one object. Run with a
// collection at every stress point.
function forIn(o) { var r = []; for (var k in o) r.push(k); return r.join(","); }
function show(label, o) { print(label + ": keys " + Object.keys(o).join(",") + " | for-in " + forIn(o)); }

// The same adds many times, then after each change of the prototype.
function P(x, y) { this.x = x; this.y = y; }
function build(n) { var last; for (var i = 0; i < n; i++) last = new P(i, i + 1); return last; }
var p = build(50);
print("plain: " + p.x + " " + p.y + " " + JSON.stringify(p));
var log = [];
Object.defineProperty(P.prototype, "y", {set: function (v) { log.push(v); }, get: function () { return "got"; },
                                         configurable: true});
p = build(3);
print("setter on the prototype: " + p.x + " " + p.y + " own y " + p.hasOwnProperty("y") + " log " + log.join(","));
delete P.prototype.y;
p = build(3);
print("setter removed: " + p.y + " own y " + p.hasOwnProperty("y"));
Object.defineProperty(P.prototype, "x", {value: "fixed", writable: false, configurable: true});
p = build(3);
print("read-only on the prototype: " + p.x + " own x " + p.hasOwnProperty("x") + " " + Object.keys(p).join(","));
function S(x) { "use strict"; this.x = x; }
S.prototype = P.prototype;
try { new S(1); print("strict add: no error"); } catch (e) { print("strict add: " + e.constructor.name); }
delete P.prototype.x;
p = build(3);
print("read-only removed: " + p.x + " " + Object.keys(p).join(","));
P.prototype = {kind: "replaced"};
p = build(3);
print("prototype replaced: " + p.kind + " " + p.x + " " + p.y + " " + forIn(p));
P.prototype = null;
p = build(3);
print("null prototype: " + (Object.getPrototypeOf(p) === Object.prototype) + " " + Object.keys(p).join(","));

// A constructor that stops its objects growing half-way.
function Q(seal) { this.a = 1; if (seal) Object.preventExtensions(this); this.b = 2; }
var q;
for (var i = 0; i < 20; i++) q = new Q(i % 2 === 1);
print("non-extensible: " + Object.keys(q).join(",") + " " + q.b + " " + Object.keys(new Q(false)).join(","));
function R(seal) { "use strict"; this.a = 1; if (seal) Object.freeze(this); this.b = 2; }
for (i = 0; i < 5; i++) new R(false);
try { new R(true); print("frozen strict add: no error"); } catch (e) { print("frozen strict add: " + e.constructor.name); }

// The same keys added in other orders make other objects.
function O(first) { if (first) { this.m = 1; this.n = 2; } else { this.n = 2; this.m = 1; } }
var orders = [];
for (i = 0; i < 6; i++) orders.push(Object.keys(new O(i % 3 === 0)).join(""));
print("orders: " + orders.join(" "));

// Listings of objects with keys of every kind.
var sym = Symbol("s");
var mixed = {b: 1, 2: "two", a: 2, 1: "one"};
mixed[sym] = 3;
mixed["10"] = "ten";
mixed["4294967295"] = "not an index";
mixed["-1"] = "negative";
show("mixed", mixed);
print("mixed entries " + JSON.stringify(Object.entries(mixed)));
var hidden = {a: 1, b: 2, c: 3};
Object.defineProperty(hidden, "b", {enumerable: false});
show("non-enumerable", hidden);
var accessor = {a: 1, get b() { return 2; }, c: 3};
show("accessor", accessor);
var wide = {};
for (i = 0; i < 20; i++) wide["w" + i] = i;
print("wide: " + Object.keys(wide).length + " " + Object.keys(wide)[19] + " " + forIn(wide).split(",").length);
var shrinking = {a: 1, b: 2, c: 3, d: 4};
delete shrinking.a;
delete shrinking.c;
shrinking.a = 5;
show("deleted and re-added", shrinking);
class WithPrivate { #hidden = 1; constructor() { this.shown = 2; } peek() { return this.#hidden; } }
var wp = new WithPrivate();
show("private name", wp);
print("private kept: " + wp.peek());
var plainObject = {s: "text", n: 1.5, o: {inner: true}, u: undefined};
print("plain values " + JSON.stringify(Object.values(plainObject)) + " entries " + JSON.stringify(Object.entries(plainObject)));
print("hidden values " + Object.values(hidden).join(",") + " entries " + JSON.stringify(Object.entries(hidden)));
print("accessor values " + Object.values(accessor).join(",") + " entries " + JSON.stringify(Object.entries(accessor)));
print("entries are fresh pairs: " + (Object.entries(plainObject)[0] !== Object.entries(plainObject)[0]) + " " +
      Array.isArray(Object.entries(plainObject)[1]));
show("empty", {});
print("empty values " + Object.values({}).length + " entries " + Object.entries({}).length);
show("null prototype object", Object.create(null, {z: {value: 1, enumerable: true}, y: {value: 2}}));
var listed = Object.keys(mixed);
listed.push("extra");
print("fresh array each time: " + Object.keys(mixed).length + " " + (Object.keys(hidden) !== Object.keys(hidden)));
print("string: " + Object.keys("ab").join(",") + " number: " + Object.keys(5).length);
try { Object.keys(null); } catch (e) { print("null: " + e.constructor.name); }

// An inherited key hidden by an own one is produced once; a key deleted
// before the walk reaches it is not produced.
var base = {inherited: 1, shared: 2, gone: 3};
var leaf = Object.create(base);
leaf.own = 1;
leaf.shared = 3;
leaf.later = 4;
var seen = [];
for (var k in leaf) { seen.push(k); if (k === "own") { delete leaf.later; delete base.gone; } }
print("walk: " + seen.join(",") + " then " + forIn(leaf));
