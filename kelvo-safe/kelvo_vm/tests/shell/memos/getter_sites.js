// Read sites that have called a getter ask the getter memo before the
// property cache: each site is warmed, then the getter, its holder, the
// receiver or the chain changes under it, other sites' getters take the
// memo in turn, and receivers of other kinds (primitives, proxies, objects
// of another realm) come to the same site.
if (typeof print !== "function") print = function (s) { console.log(s); };
function attempt(f) { try { return String(f()); } catch (e) { return e.constructor.name + ":" + e.message; } }
function P(v) { this.v = v; }
Object.defineProperty(P.prototype, "g", { get: function () { return this.v + 1; }, configurable: true });
function read(o) { return o.g; }
function reads(o) { var s = []; for (var i = 0; i < 4; i++) s.push(attempt(function () { return read(o); })); return s.join(" "); }
var p = new P(1);
print("warm: " + reads(p));

// Changes to the property after the site called its getter.
Object.defineProperty(P.prototype, "g", { get: function () { return "second " + this.v; }, configurable: true });
print("redefined: " + reads(p));
Object.defineProperty(P.prototype, "g", { get: function () { throw new TypeError("thrown " + this.v); }, configurable: true });
print("throws: " + reads(p));
Object.defineProperty(P.prototype, "g", { value: "data", configurable: true, writable: true });
print("data: " + reads(p));
P.prototype.g = "written";
print("written: " + reads(p));
Object.defineProperty(P.prototype, "g", { get: function () { return "back " + this.v; }, set: function (x) {}, configurable: true });
print("accessor again: " + reads(p));
delete P.prototype.g;
print("deleted: " + reads(p));
Object.defineProperty(P.prototype, "g", { get: function () { return "third " + this.v; }, configurable: true });
print("defined again: " + reads(p));

// Changes to the receiver and the chain.
var q = new P(2);
reads(q);
Object.defineProperty(q, "g", { get: function () { return "own " + this.v; }, configurable: true });
print("own getter: " + reads(q) + " / " + reads(p));
delete q.g;
q.g = "own data";
print("own data: " + reads(q) + " / " + reads(p));
var mid = Object.create(P.prototype);
var r = Object.create(mid);
r.v = 3;
print("two up: " + reads(r));
Object.defineProperty(mid, "g", { get: function () { return "mid " + this.v; }, configurable: true });
print("shadowed in the middle: " + reads(r) + " / " + reads(p));
Object.setPrototypeOf(mid, { get g() { return "swapped"; } });
delete mid.g;
print("middle's prototype swapped: " + reads(r) + " / " + reads(p));
Object.setPrototypeOf(p, { get g() { return "new prototype " + this.v; } });
print("receiver's prototype swapped: " + reads(p));
Object.setPrototypeOf(p, P.prototype);

// Two sites with their own getters, read in turn: each takes the memo from
// the other.
var A = { get x() { return "ax"; } }, B = Object.create({ get y() { return "by"; } });
var turns = [];
for (var i = 0; i < 6; i++) turns.push(A.x + B.y, i % 2 ? read(p) : A.x);
print("in turn: " + turns.join(","));
// One site, receivers of many shapes, some with data, some with getters.
var mixed = [p, { g: "plain" }, new P(9), Object.create({ get g() { return "other"; } }), { v: 4, __proto__: P.prototype }];
var out = [];
for (var i = 0; i < 10; i++) out.push(read(mixed[i % mixed.length]));
print("mixed receivers: " + out.join(","));

// Primitive receivers: getters on their prototypes, strict and sloppy.
Object.defineProperty(Number.prototype, "g", { get: function () { return typeof this; }, configurable: true });
Object.defineProperty(String.prototype, "g", { get: function () { "use strict"; return typeof this + ":" + this; }, configurable: true });
var prims = [];
for (var i = 0; i < 4; i++) prims.push(read(i), read("s" + i), read(p));
print("primitives: " + prims.join(","));
delete Number.prototype.g;
print("number getter deleted: " + read(5) + " " + read("t"));
delete String.prototype.g;

// Proxies: as the receiver and as a prototype on the chain.
var trapped = [];
var proxy = new Proxy(new P(5), { get: function (t, k, rcv) { trapped.push(String(k)); return Reflect.get(t, k, rcv); } });
var overProxy = Object.create(new Proxy(P.prototype, {}));
overProxy.v = 6;
var pr = [];
for (var i = 0; i < 3; i++) pr.push(read(proxy), read(overProxy), read(p));
print("proxies: " + pr.join(",") + " traps " + trapped.join(","));

// Another realm: its objects and its getters at the same site.
var other = $262.createRealm().global;
var foreign = other.eval("function F(v) { this.v = v; } Object.defineProperty(F.prototype, 'g', { get: function () { return 'foreign ' + this.v + ' ' + (this instanceof F); }, configurable: true }); new F(7)");
var local = new P(8);
var realms = [];
for (var i = 0; i < 3; i++) realms.push(read(foreign), read(local));
Object.defineProperty(Object.getPrototypeOf(foreign), "g", { get: other.eval("(function () { return 'foreign again'; })") });
realms.push(read(foreign), read(local));
print("realms: " + realms.join(","));
