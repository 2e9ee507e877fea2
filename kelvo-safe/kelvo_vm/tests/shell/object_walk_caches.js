// for-in, Object.keys and construction after the changes that must reach
// their fast paths: keys added, deleted and re-added, attributes changed,
// prototypes swapped and extended, a constructor's prototype replaced.
var out = (typeof print === "function") ? print : function (s) { console.log(s); };
function forIn(o) { var r = []; for (var k in o) r.push(k); return r.join(","); }
function both(label, o) { out(label + ": " + forIn(o) + " / " + Object.keys(o).join(",")); }

var o = {a: 1, b: 2, c: 3};
both("plain", o);
o.d = 4; both("added", o);
delete o.b; both("deleted", o);
o.b = 5; both("re-added", o);
Object.defineProperty(o, "a", {enumerable: false}); both("hidden", o);
Object.defineProperty(o, "a", {enumerable: true}); both("shown", o);
o[2] = 0; o[1] = 0; both("integer keys", o);

// Objects of one shape, walked in turn: each answers its own keys.
var same = [{x: 1, y: 2}, {x: 3, y: 4}];
Object.defineProperty(same[1], "x", {enumerable: false});
both("same shape 0", same[0]); both("same shape 1", same[1]);

// The prototype chain: a key added to, hidden on and removed from a
// prototype, a prototype swapped, a null-prototype end.
var proto = {};
var child = Object.create(proto); child.own = 1;
both("bare proto", child);
proto.inherited = 2; both("proto key added", child);
Object.defineProperty(proto, "inherited", {enumerable: false}); both("proto key hidden", child);
Object.prototype.everywhere = 3; both("Object.prototype key", child);
delete Object.prototype.everywhere; both("Object.prototype key deleted", child);
var other = Object.create(null); other.far = 1; other.own = 9;
Object.setPrototypeOf(proto, other); both("proto swapped", child);
Object.setPrototypeOf(child, null); both("null proto", child);

// Changes during a walk: a deleted key is not produced; a hidden
// prototype key shadows a farther enumerable one.
var walked = {p: 1, q: 2, r: 3}, seen = [];
for (var k in walked) { seen.push(k); if (k === "p") { delete walked.q; walked.s = 1; } }
out("delete during walk: " + seen.join(","));
var far = {shadowed: 1, kept: 2};
var near = Object.create(far); Object.defineProperty(near, "shadowed", {value: 0, enumerable: false});
both("shadowed by a hidden key", Object.create(near));

// Construction after the constructor's prototype is replaced, made a
// primitive, or made an accessor-free object again.
function C(v) { this.v = v; }
C.prototype.kind = "first";
var made = [];
for (var i = 0; i < 3; i++) made.push(new C(i).kind);
C.prototype = {kind: "second"};
made.push(new C(3).kind);
C.prototype = 7;
var plain = new C(4);
made.push(Object.getPrototypeOf(plain) === Object.prototype, plain.kind);
C.prototype = {kind: "third"};
made.push(new C(5).kind, new C(6) instanceof C);
out("construct: " + made.join(","));

// Keyed collections and method reads on them.
var m = new Map(), s = new Set();
for (i = 0; i < 5; i++) { m.set(i, i * i); s.add("k" + i); }
Map.prototype.extra = function () { return "extra " + this.size; };
out("map: " + m.get(3) + " " + m.has(9) + " " + m.extra() + " set: " + s.has("k2") + " " + s.size);
delete Map.prototype.extra;
out("map after delete: " + typeof m.extra);
