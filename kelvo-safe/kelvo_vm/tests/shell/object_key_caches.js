// Key listings, for-in and construction stay right while the shapes they
// were answered from change: keys added, deleted and re-added, prototypes
// changed and given new keys, a constructor's prototype replaced. Run with
// a collection at every stress point.
function forIn(o) { var r = []; for (var k in o) r.push(k); return r.join(","); }
function show(label, o) { print(label + ": for-in " + forIn(o) + " | keys " + Object.keys(o).join(",")); }

// The same walks twice over one shape, then after each change.
var o = {a: 1, b: 2, c: 3};
show("start", o);
show("again", o);
o.d = 4;
show("added", o);
delete o.b;
show("deleted", o);
o.b = 5;
show("re-added", o);
Object.defineProperty(o, "a", {enumerable: false});
show("hidden", o);
print("entries " + JSON.stringify(Object.entries(o)) + " json " + JSON.stringify(o));

// Objects of one shape share the walk; a second object of it changes alone.
var p = {x: 1, y: 2}, q = {x: 3, y: 4};
show("p", p);
delete q.x;
q.x = 5;
show("q reordered", q);
show("p kept", p);

// The prototype chain: a key added to a prototype, a prototype changed, a
// nearer key hiding a farther one, a prototype key deleted.
var base = {inherited: 1};
var child = Object.create(base);
child.own = 1;
show("chain", child);
base.later = 2;
show("prototype key added", child);
Object.setPrototypeOf(child, {other: 3});
show("prototype changed", child);
var top = {shared: 1, topOnly: 2};
var mid = Object.create(top);
mid.shared = 3;
var leaf = Object.create(mid);
leaf.leaf = 4;
show("hiding", leaf);
delete mid.shared;
show("hider deleted", leaf);
Object.defineProperty(mid, "topOnly", {value: 5, enumerable: false, configurable: true});
show("hidden by a non-enumerable key", leaf);

// A key deleted during the walk is skipped; one added is not visited.
var w = {a: 1, b: 2, c: 3};
var seen = [];
for (var k in w) { seen.push(k); if (k === "a") { delete w.b; w.z = 9; } }
print("changed while walked: " + seen.join(","));

// A large object used as a map: deletes between adds and reads keep the
// order and every remaining key.
var bag = {};
for (var i = 0; i < 200; i++) bag["k" + (i * 7 % 100)] = i;
for (i = 0; i < 100; i += 3) delete bag["k" + i];
bag.k0 = "back";
var ks = Object.keys(bag), sum = 0;
for (i = 0; i < ks.length; i++) sum += typeof bag[ks[i]] === "number" ? bag[ks[i]] : 1000;
print("bag: " + ks.length + " keys, first " + ks.slice(0, 4).join(",") + ", last " + ks[ks.length - 1] +
      ", sum " + sum + ", k3 " + ("k3" in bag) + ", k4 " + bag.k4 + ", for-in " + forIn(bag).split(",").length);
var big = {};
for (i = 0; i < 40; i++) big["p" + i] = i;
var twin = {};
for (i = 0; i < 40; i++) twin["p" + i] = i;
delete big.p5;
print("twin kept: " + Object.keys(twin).length + " " + twin.p5 + " " + twin.p39 + "; big: " + Object.keys(big).length +
      " " + big.p5 + " " + big.p39 + " " + big.p6);

// Construction through a constructor's prototype and its changes.
function P(x, y) { this.x = x; this.y = y; }
P.prototype.sum = function () { return this.x + this.y; };
var made = [];
for (i = 0; i < 3; i++) made.push(new P(i, 1));
print("construct: " + made[2].sum() + " " + (Object.getPrototypeOf(made[0]) === P.prototype) + " " + forIn(made[1]));
var oldProto = P.prototype;
P.prototype = {sum: function () { return "replaced"; }};
var r = new P(1, 2);
print("prototype replaced: " + r.sum() + " " + (Object.getPrototypeOf(r) === P.prototype) + " " +
      (Object.getPrototypeOf(made[0]) === oldProto) + " " + forIn(r));
P.prototype = 7;
var n = new P(3, 4);
print("non-object prototype: " + (Object.getPrototypeOf(n) === Object.prototype) + " " + n.x + " " + forIn(n));
P.prototype = oldProto;
print("restored: " + new P(5, 6).sum());

// Functions and their fresh prototypes have the same attributes; changing
// those of one changes no other.
function attrs(o, k) {
  var d = Object.getOwnPropertyDescriptor(o, k);
  return d ? (d.writable ? "w" : "-") + (d.enumerable ? "e" : "-") + (d.configurable ? "c" : "-") : "absent";
}
var fs = [];
for (i = 0; i < 4; i++) fs.push(function (a, b) { return a + b; });
Object.defineProperty(fs[0], "name", {value: "first", enumerable: true});
delete fs[1].length;
Object.defineProperty(fs[2].prototype, "constructor", {enumerable: true});
fs[3].prototype.extra = 1;
fs[3].own = 2;
for (i = 0; i < 4; i++) {
  print("function " + i + ": name " + attrs(fs[i], "name") + " " + JSON.stringify(fs[i].name) + ", length " +
        attrs(fs[i], "length") + " " + fs[i].length + ", prototype " + attrs(fs[i], "prototype") +
        ", constructor " + attrs(fs[i].prototype, "constructor") + " " + (fs[i].prototype.constructor === fs[i]) +
        ", for-in " + forIn(fs[i]) + " / " + forIn(fs[i].prototype) + ", keys " + Object.keys(fs[i].prototype).join(","));
}
var g = function () {};
print("fresh: " + attrs(g, "name") + " " + attrs(g, "length") + " " + attrs(g, "prototype") + " " + attrs(g.prototype, "constructor"));
