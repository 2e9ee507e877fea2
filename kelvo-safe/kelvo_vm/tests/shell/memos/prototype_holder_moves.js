// A warm read site meeting a value found on a prototype, while the holder's
// values move elsewhere (its storage grown by adds of every kind, its slots
// shifted by deletes, private fields stamped on it, its shape made its own
// or given a new prototype) and the old storage is reused by new objects:
// each read after the move gives the holder's current value.
function read(o) { return o.v; }
function warm(o, n) { var s = 0; for (var i = 0; i < n; i++) s += read(o); return s; }
// New objects of many keys, which take the storage the holders leave.
function churn(seed) {
  var keep = [];
  for (var i = 0; i < 50; i++) {
    var o = {};
    for (var k = 0; k < 12; k++) o["c" + k] = seed + k;
    keep.push(o);
  }
  return keep;
}
var out = [];
function step(label, kid, holder, value) {
  var before = warm(kid, 10);
  churn(900);
  holder.v = value;
  out.push(label + ":" + before + "/" + warm(kid, 10));
}
// Dot-name adds at one site: the holders of one shape take the add memo's
// path (each add grows the values into the next class at some key count).
function addAt(o, i) { o.a = i; o.b = i; o.c = i; o.d = i; o.e = i; o.f = i; o.g = i; o.h = i; o.i = i; }
var holders = [];
for (var n = 0; n < 4; n++) holders.push({ v: n });
var kids = holders.map(function (h) { return Object.create(h); });
for (var n = 0; n < 4; n++) {
  var before = warm(kids[n], 10);
  addAt(holders[n], n);
  churn(n);
  holders[n].v = 10 + n;
  out.push("dot" + n + ":" + before + "/" + warm(kids[n], 10));
}
// Keys added by expression and by definition.
var p1 = { v: 1 };
var k1 = Object.create(p1);
warm(k1, 10);
for (var i = 0; i < 20; i++) p1["x" + i] = i;
step("expr", k1, p1, 2);
var p2 = { v: 1 };
var k2 = Object.create(p2);
warm(k2, 10);
for (var i = 0; i < 20; i++) Object.defineProperty(p2, "d" + i, { value: i, writable: true, configurable: true });
step("define", k2, p2, 3);
// A constructor's prototype gaining methods after its instances have read
// one (the method-call form of the read).
function Point(x) { this.x = x; }
Point.prototype.v = 5;
Point.prototype.get = function () { return this.v + this.x; };
var pts = [new Point(1), new Point(2)];
var t = 0;
for (var i = 0; i < 20; i++) t += pts[i & 1].get();
for (var i = 0; i < 10; i++) Point.prototype["m" + i] = function () { return i; };
churn(7);
Point.prototype.v = 50;
for (var i = 0; i < 20; i++) t += pts[i & 1].get();
out.push("method:" + t);
// A holder whose shape is its own, deleting a key before the read one (its
// slots shift down in place) and then growing again.
var p3 = {};
for (var i = 0; i < 40; i++) p3["h" + i] = i;
for (var i = 0; i < 30; i++) delete p3["h" + i];
p3.v = 4;
var k3 = Object.create(p3);
warm(k3, 10);
delete p3.h35;
out.push("shift:" + warm(k3, 10));
for (var i = 0; i < 30; i++) p3["g" + i] = i;
step("own", k3, p3, 6);
// Deletes on a shared shape: the holder takes a new shape with fewer slots.
var p4 = { a: 1, b: 2, v: 7, c: 3 };
var k4 = Object.create(p4);
warm(k4, 10);
delete p4.a;
step("delete", k4, p4, 8);
// Private fields stamped on the holder by a derived constructor whose base
// returns it.
class Base { constructor(o) { return o; } }
class Stamp extends Base {
  #a = 1; #b = 2; #c = 3; #d = 4; #e = 5; #f = 6; #g = 7; #h = 8; #i = 9;
  constructor(o) { super(o); }
  static sum(o) { return o.#a + o.#i; }
}
var p5 = { v: 9, w: 1, z: 2 };
var k5 = Object.create(p5);
warm(k5, 10);
new Stamp(p5);
step("private", k5, p5, 11);
out.push("fields:" + Stamp.sum(p5));
// The holder given a new prototype, then made not extensible.
var p6 = { v: 12 };
var k6 = Object.create(p6);
warm(k6, 10);
Object.setPrototypeOf(p6, { u: 1 });
step("proto", k6, p6, 13);
Object.preventExtensions(p6);
step("sealed", k6, p6, 14);
// A proxy put between the reader and the holder after the site warmed.
var p7 = { v: 15 };
var mid = Object.create(p7);
var k7 = Object.create(mid);
warm(k7, 10);
Object.setPrototypeOf(mid, new Proxy(p7, { get: function (t, k, r) { return k === "v" ? 100 : t[k]; } }));
out.push("proxy:" + warm(k7, 10));
// Receivers of three shapes on two holders, alternating at one site: the
// hits a site held before stay at hand until a holder moves or an entry
// changes.
function Sq(s) { this.s = s; }
Sq.prototype.v = 1;
function Circle(r) { this.r = r; this.q = 0; }
Circle.prototype.v = 2;
var ring = [new Sq(1), new Circle(1), new Sq(2), new Circle(2)];
ring[2].extra = 0;
function spin(n) { var s = 0; for (var i = 0; i < n; i++) s += read(ring[i % 4]); return s; }
var poly = [spin(40)];
Circle.prototype.v = 20;
poly.push(spin(40));
for (var i = 0; i < 30; i++) Sq.prototype["n" + i] = i;
churn(3);
Sq.prototype.v = 10;
poly.push(spin(40));
Object.defineProperty(Circle.prototype, "v", { get: function () { return 30; }, configurable: true });
poly.push(spin(40));
delete Sq.prototype.v;
poly.push(String(spin(4)));
Sq.prototype.v = 5;
ring[1].v = 7;
poly.push(spin(40));
Object.setPrototypeOf(ring[3], Sq.prototype);
poly.push(spin(40));
out.push("poly:" + poly.join(","));
print(out.join(" "));
