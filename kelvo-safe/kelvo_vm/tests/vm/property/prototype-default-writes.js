// expect: Return: "250|0|xyz|12||4|10|false|100|false|no throw|9|205|01234TypeError|01234g1|pppp|0123s8"
// Writes that shadow a prototype's data defaults (`C.prototype = { x: 0 }`)
// add own properties through the cached add; a setter, a read-only
// property, a frozen or replaced prototype, a deeper holder and a
// non-extensible receiver, each put in place after the adds were cached,
// must be seen by the next write.
function Vec(x, y, z) { this.x = x; this.y = y; this.z = z; }
var proto = { x: 0, y: 0, z: 0, sum: function () { return this.x + this.y + this.z; } };
Vec.prototype = proto;
function make(n) { var s = 0; for (var i = 0; i < n; i++) s += new Vec(i, 1, 2).sum(); return s; }
var out = [make(20), proto.x + proto.y + proto.z, Object.keys(new Vec(7, 8, 9)).join("")];
proto.z = 5;
out.push(make(3), new Vec(1, 1).z);
var seen = [];
Object.defineProperty(proto, "x", { set: function (v) { seen.push(v); }, get: function () { return -1; }, configurable: true });
var v = new Vec(4, 5, 6);
out.push(seen.join(), v.sum(), v.hasOwnProperty("x"));
Object.defineProperty(proto, "y", { value: 100, writable: false });
var w = new Vec(1, 2, 3);
out.push(w.y, w.hasOwnProperty("y"));
out.push((function () { "use strict"; try { new Vec(1, 2, 3); return "no throw"; } catch (e) { return e.constructor.name; } })());
delete proto.x;
out.push(new Vec(9, 0, 0).x, make(2));
function Strict(a) { "use strict"; this.a = a; }
Strict.prototype = { a: 1 };
var st = [];
for (var j = 0; j < 5; j++) st.push(new Strict(j).a);
Object.freeze(Strict.prototype);
try { new Strict(9); st.push("no throw"); } catch (e) { st.push(e.constructor.name); }
out.push(st.join(""));
var base = { k: 1 }, mid = Object.create(base);
function Deep(k) { this.k = k; }
Deep.prototype = mid;
var d = [];
for (var m = 0; m < 5; m++) d.push(new Deep(m).k);
Object.defineProperty(mid, "k", { get: function () { return "g"; }, configurable: true });
d.push(new Deep(7).k, base.k);
out.push(d.join(""));
function Sealed(x) { Object.preventExtensions(this); this.x = x; }
Sealed.prototype = { x: "p" };
var s1 = [];
for (var q = 0; q < 4; q++) s1.push(new Sealed(q).x);
out.push(s1.join(""));
function Swapped(x) { this.x = x; }
Swapped.prototype = { x: 0 };
var sw = [];
for (var r = 0; r < 4; r++) sw.push(new Swapped(r).x);
Swapped.prototype = { set x(v) { sw.push("s" + v); } };
new Swapped(8);
out.push(sw.join(""));
return out.join("|");
