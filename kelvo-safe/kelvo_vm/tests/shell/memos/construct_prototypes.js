// `new F()` takes the new object's prototype from F.prototype, read afresh
// on each construction: warmed constructors are checked after their
// "prototype" is replaced, made a non-object, made read-only, and after
// their other properties move; subclasses and new.target choose their own.
function protoName(o) {
  var p = Object.getPrototypeOf(o);
  if (p === null) return "null";
  if (p === Object.prototype) return "Object.prototype";
  if (p === Array.prototype) return "Array.prototype";
  return p.tag === undefined ? "untagged" : p.tag;
}
function warm(F) { var o; for (var i = 0; i < 50; i++) o = new F(i); return o; }

function P(x) { this.x = x; }
P.prototype.tag = "first";
print("warm: " + protoName(warm(P)) + " x=" + warm(P).x);
var first = P.prototype, before = new P(0);
P.prototype = { tag: "second" };
print("replaced: " + protoName(new P(1)) + ", an earlier instance keeps its own: " + protoName(before));
print("warm again: " + protoName(warm(P)));
P.prototype = 5;
print("number: " + protoName(new P(1)));
P.prototype = null;
print("null: " + protoName(warm(P)));
P.prototype = "text";
print("string: " + protoName(new P(1)));
P.prototype = first;
print("object again: " + protoName(warm(P)));
P.prototype = [];
print("array: " + protoName(new P(1)) + " " + Array.isArray(new P(1)));
P.prototype = function () {};
P.prototype.tag = "function";
print("function: " + protoName(warm(P)));
P.prototype = first;
first.tag = "first changed";
print("same object changed: " + protoName(new P(1)));

// Properties before "prototype" deleted and added: the read follows.
function Q(x) { this.x = x; }
Q.prototype.tag = "q";
warm(Q);
delete Q.name; delete Q.length;
print("after deletes: " + protoName(new Q(1)));
Q.extra = 1;
Q.prototype = { tag: "q2" };
print("after adds and a replacement: " + protoName(warm(Q)));
Object.defineProperty(Q, "prototype", { writable: false });
print("read-only: " + protoName(new Q(1)));
try { (function () { "use strict"; Q.prototype = {}; })(); } catch (e) { print("write refused: " + e.constructor.name); }
print("still: " + protoName(warm(Q)));
// Added properties move a warmed constructor's own values to larger
// storage, "prototype" unchanged: construction and instanceof follow it.
function G(x) { this.x = x; }
G.prototype.tag = "g";
var grown = [];
for (var step = 0; step < 12; step++) {
  var g = warm(G);
  grown.push(protoName(g) + (g instanceof G ? "" : "!"));
  G["own" + step] = step;
}
print("growing constructor: " + grown.join(" ") + " " + (new G(1) instanceof G));

// Constructors alternating (more of them than memo entries).
var makers = [];
for (var k = 0; k < 7; k++) {
  var F = function (v) { this.v = v; };
  F.prototype.tag = "maker" + k;
  makers.push(F);
}
var seen = [];
for (var round = 0; round < 30; round++) {
  for (var k = 0; k < makers.length; k++) {
    var made = new makers[k](round);
    if (round === 29) seen.push(protoName(made) + ":" + made.v);
  }
  if (round === 10) makers[3].prototype = { tag: "maker3 replaced" };
}
print("alternating: " + seen.join(" "));

// Subclasses, new.target and Reflect.construct.
function Base(x) { this.x = x; this.nt = new.target === undefined ? "none" : new.target.name; }
Base.prototype.tag = "base";
warm(Base);
class Derived extends Base { constructor() { super(7); } }
Derived.prototype.tag = "derived";
var d = new Derived();
print("derived: " + protoName(d) + " x=" + d.x + " new.target=" + d.nt);
function Target() {}
Target.prototype.tag = "target";
var r = Reflect.construct(Base, [8], Target);
print("Reflect.construct: " + protoName(r) + " new.target=" + r.nt);
Target.prototype = 1;
print("Reflect.construct, non-object: " + protoName(Reflect.construct(Base, [9], Target)));
print("base after those: " + protoName(warm(Base)) + " new.target=" + new Base(1).nt);
var Bound = Base.bind(null, 3);
print("bound: " + protoName(new Bound()) + " x=" + new Bound().x);
Base.prototype = { tag: "base replaced" };
print("bound after replacement: " + protoName(new Bound()) + ", derived: " + protoName(new Derived()));
class WithField { f = 1; constructor() { this.g = 2; } }
WithField.prototype.tag = "fields";
var wf = warm(WithField);
print("class with a field: " + protoName(wf) + " " + Object.keys(wf).join(","));
function ReturnsObject() { this.lost = 1; return { tag: "returned" }; }
print("returned object: " + warm(ReturnsObject).tag);

// Many constructions: collections move the records between them.
function Node(v, next) { this.v = v; this.next = next; }
Node.prototype.tag = "node";
var list = null;
for (var n = 0; n < 300; n++) list = new Node(n, list);
var sum = 0, count = 0;
for (var e = list; e !== null; e = e.next) { sum += e.v; if (protoName(e) === "node") count++; }
print("list: " + sum + " " + count);
