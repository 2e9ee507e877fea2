// For-in over plain objects, warmed until the walk trusts what it found
// before (own keys from storage, a prototype chain without enumerable
// names), then run again after each kind of change: the names listed must
// follow the change at once.
function keys(o) { var r = []; for (var k in o) r.push(k); return r.join(",") || "-"; }
function warm(o) { var s; for (var i = 0; i < 50; i++) s = keys(o); return s; }
// The same walk from top-level code: the loop variable is a global var.
function warmTop(o) { var s; for (var i = 0; i < 50; i++) { var r = []; for (var g in o) r.push(g); s = r.join(",") || "-"; } return s; }

// Own keys added, deleted, re-added (order follows), integer keys first.
var o = { a: 1, b: 2, c: 3 };
print("own: " + warm(o) + " | " + warmTop(o));
o.d = 4;
print("added: " + keys(o));
delete o.b;
print("deleted: " + keys(o));
delete o.a; o.a = 5;
print("reordered: " + keys(o));
o[2] = 0; o[1] = 0;
print("integer keys: " + keys(o));
Object.defineProperty(o, "c", { enumerable: false });
print("own made hidden: " + keys(o));

// A prototype gains names: enumerable, hidden, then made enumerable.
var p = {};
var q = Object.create(p);
q.own = 1;
print("chain: " + warm(q) + " | " + warmTop(q));
p.inherited = 1;
print("prototype gained a name: " + warm(q));
Object.defineProperty(p, "hidden", { value: 1, enumerable: false, configurable: true });
print("prototype gained a hidden name: " + warm(q));
Object.defineProperty(p, "hidden", { enumerable: true });
print("hidden name made enumerable: " + keys(q));
delete p.inherited; delete p.hidden;
print("prototype names deleted: " + warm(q));

// Shadowing: an own name hides the prototype's, enumerable or not.
p.own = 2; p.shared = 3;
print("shadowed by an enumerable own name: " + keys(q));
Object.defineProperty(q, "shared", { value: 4, enumerable: false });
print("shadowed by a hidden own name: " + keys(q));
delete p.own; delete p.shared;

// The prototype changes: to an object with names, to null, back.
print("before the change: " + warm(q));
Object.setPrototypeOf(q, { other: 1 });
print("new prototype: " + keys(q));
Object.setPrototypeOf(q, null);
print("null prototype: " + warm(q));
Object.setPrototypeOf(q, p);
print("old prototype again: " + warm(q));

// A deeper chain: a name added at the far end, and on Object.prototype.
var deep = Object.create(Object.create(Object.create(Object.create({}))));
deep.x = 1;
print("deep: " + warm(deep));
Object.getPrototypeOf(Object.getPrototypeOf(Object.getPrototypeOf(deep))).far = 1;
print("far name: " + keys(deep));
Object.prototype.everywhere = 1;
print("Object.prototype name: " + keys(o) + " | " + keys(q) + " | " + keys(deep));
delete Object.prototype.everywhere;
print("Object.prototype name deleted: " + warm(o) + " | " + warm(q));
Object.defineProperty(Object.prototype, "toString", { enumerable: true });
print("Object.prototype.toString made enumerable: " + keys({ k: 1 }));
Object.defineProperty(Object.prototype, "toString", { enumerable: false });
print("and hidden again: " + warm({ k: 1 }));

// Instances of a constructor and of a class share a prototype.
function Point(x, y) { this.x = x; this.y = y; }
var pt = new Point(1, 2);
print("instance: " + warm(pt));
Point.prototype.norm = function () { return 0; };
print("method added to the prototype: " + keys(new Point(3, 4)));
class Shape { constructor() { this.sides = 3; } area() { return 0; } }
print("class instance: " + warm(new Shape()));
Shape.prototype.label = "s";
print("class prototype gained a name: " + keys(new Shape()));

// Many objects on one prototype, with a collection between the loops.
function Pair(a, b) { this.a = a; this.b = b; }
var total = 0, listed = 0;
for (var n = 0; n < 300; n++) { var m = new Pair(n, n); for (var key in m) { total += m[key]; listed++; } }
print("total: " + total + " over " + listed + " names");
