// One warm read site per step, meeting a value found on the prototype chain,
// then the chain changing under it: the holder's value written, a shadowing
// own property, a shadowing property on a prototype in between, the key
// deleted from the holder, turned into an accessor, a prototype replaced,
// many receiver shapes at one site, and holders and receivers whose shapes
// are their own (after many deletes).
function read(o) { return o.v; }
function warm(o, n) { var s = 0; for (var i = 0; i < n; i++) s += read(o); return s; }
function Top() {}
Top.prototype.v = 1;
function Mid() {}
Mid.prototype = Object.create(Top.prototype);
var a = new Mid();
var b = new Mid();
b.w = 0;
var out = [];
out.push(warm(a, 20) + warm(b, 20));
Top.prototype.v = 2;
out.push(warm(a, 10));
a.v = 3;
out.push(warm(a, 10) + "/" + warm(b, 10));
Mid.prototype.v = 4;
out.push(warm(b, 10));
delete Mid.prototype.v;
out.push(warm(b, 10));
delete Top.prototype.v;
out.push(String(read(b)));
var calls = 0;
Object.defineProperty(Top.prototype, "v", { get: function () { calls++; return 5; }, configurable: true });
out.push(warm(b, 10) + ":" + calls);
Object.defineProperty(Top.prototype, "v", { value: 6, writable: true, configurable: true });
out.push(warm(b, 10));
function Other() {}
Other.prototype.v = 7;
Object.setPrototypeOf(Mid.prototype, Other.prototype);
out.push(warm(b, 10));
// Many receiver shapes, alternating at one site.
var many = [];
for (var k = 0; k < 7; k++) {
  var o = new Mid();
  o["k" + k] = k;
  many.push(o);
}
var s = 0;
for (var r = 0; r < 30; r++) s += read(many[r % 7]);
Other.prototype.v = 8;
for (var r = 0; r < 30; r++) s += read(many[r % 7]);
many[3].v = 100;
for (var r = 0; r < 7; r++) s += read(many[r]);
out.push(s);
// A holder whose shape is its own: its keys deleted and added in place.
var holder = {};
for (var k = 0; k < 40; k++) holder["h" + k] = k;
for (var k = 0; k < 39; k++) delete holder["h" + k];
holder.v = 9;
var kid = Object.create(holder);
out.push(warm(kid, 10));
holder.v = 10;
holder.u = 11;
out.push(warm(kid, 10));
delete holder.h39;
out.push(warm(kid, 10));
delete holder.v;
out.push(String(read(kid)));
holder.v = 12;
out.push(warm(kid, 10));
// A receiver whose shape is its own, shadowing in place.
var own = Object.create(holder);
for (var k = 0; k < 40; k++) own["r" + k] = k;
for (var k = 0; k < 40; k++) delete own["r" + k];
out.push(warm(own, 10));
own.v = 13;
out.push(warm(own, 10));
delete own.v;
out.push(warm(own, 10));
print(out.join(" "));
