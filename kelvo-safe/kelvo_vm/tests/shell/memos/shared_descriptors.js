// Arguments objects of every size share their length, callee and
// Symbol.iterator descriptors with the other objects of their values class
// until one of them changes: each change must stay on that one object.
// Objects grown one property at a time (constructors, literals, pushes) must
// read back every value in order whatever capacity they pass through.
if (typeof print !== "function") globalThis.print = function (s) { console.log(s); };

function describe(o, key) {
  var d = Object.getOwnPropertyDescriptor(o, key);
  if (d === undefined) return "absent";
  var s = "";
  if ("value" in d) s += "value=" + (typeof d.value === "function" ? "fn" : String(d.value)) + " w=" + d.writable;
  if ("get" in d) s += "get=" + typeof d.get + " set=" + typeof d.set;
  return s + " e=" + d.enumerable + " c=" + d.configurable;
}
function shape(a) {
  return [describe(a, "length"), describe(a, "callee"), describe(a, Symbol.iterator)].join(" | ");
}
// Strict functions: their arguments objects are unmapped, as every
// arguments object of this engine is.
function args() { "use strict"; return arguments; }
function strictArgs() { "use strict"; return arguments; }

// Every count from 0 to 17 arguments crosses the values classes.
var made = [];
for (var n = 0; n <= 17; n++) {
  var list = [];
  for (var i = 0; i < n; i++) list.push(i * 10);
  var a = args.apply(null, list);
  made.push(a);
  var joined = [];
  for (var k = 0; k < a.length; k++) joined.push(a[k]);
  print(n + ": " + shape(a) + " [" + joined.join(",") + "] keys=" + Object.keys(a).join(","));
}
var threw = 0;
try { strictArgs(1, 2).callee; } catch (e) { threw += e instanceof TypeError ? 1 : 0; }
print("callee reads: " + threw + " " + describe(strictArgs(1, 2, 3), "callee"));
print("spread: " + [].concat([...args(1, 2, 3)], [...args(4, 5, 6, 7)]).join(","));

// A change to one object's descriptors leaves its neighbours as they were.
var a1 = args(1, 2, 3), a2 = args(4, 5, 6), a3 = args(7, 8, 9), a4 = args(1, 2, 3);
Object.defineProperty(a1, "length", { value: 2, writable: false });
delete a2[Symbol.iterator];
Object.defineProperty(a3, 1, { get: function () { return "got"; }, enumerable: false });
a4.length = 9;
var a5 = args(1, 2, 3);
print("a1: " + shape(a1) + " " + describe(a1, 1));
print("a2: " + shape(a2) + " iterable=" + (typeof a2[Symbol.iterator]));
print("a3: " + shape(a3) + " " + describe(a3, 1) + " keys=" + Object.keys(a3).join(","));
print("a4: " + shape(a4) + " " + Array.prototype.slice.call(a4).length);
print("a5: " + shape(a5) + " [" + Array.prototype.join.call(a5) + "]");
delete a5.length;
print("a5 without length: " + shape(a5) + " later: " + shape(args(1, 2, 3)));
Object.freeze(a4);
print("frozen: " + shape(a4) + " " + describe(a4, 0) + " other: " + describe(args(1, 2, 3), 0));
print("first made again: " + shape(made[3]) + " " + shape(made[12]));
a1[Symbol.iterator] = null;
print("a1 iterator written: " + describe(a1, Symbol.iterator) + " other: " + describe(args(0, 1, 2), Symbol.iterator));

// Properties added one at a time through growing capacities.
function Grow(n) { for (var i = 0; i < n; i++) this["p" + i] = i; }
function Two(x, y) { this.x = x; this.y = y; }
function Five(a) { this.a = a; this.b = a + 1; this.c = a + 2; this.d = a + 3; this.e = a + 4; }
var total = [];
for (var r = 0; r < 3; r++) {
  var t = new Two(r, r + 1), f = new Five(r), g = new Grow(r * 9 + 1);
  var gv = [];
  for (var key in g) gv.push(g[key]);
  total.push(t.x + "," + t.y + " " + Object.keys(f).map(function (k) { return f[k]; }).join(",") + " " + gv.length + ":" + gv[gv.length - 1]);
}
print("grown: " + total.join(" / "));
var holder = new Two(undefined, 2);
delete holder.x;
holder.x = 3;
holder.z = 4;
print("re-added: " + JSON.stringify(holder));
var lit = [];
for (var q = 0; q < 3; q++) {
  var one = { a: q }, two = { a: q, b: undefined }, three = { a: q, b: q + 1, c: q + 2 };
  lit.push(JSON.stringify(one) + JSON.stringify(two) + ("b" in two) + JSON.stringify(three));
}
print("literals: " + lit.join(" "));
var arr = [];
for (var p = 0; p < 20; p++) arr.push(p);
arr.length = 3;
arr.push("x");
var holes = [1, , 3];
holes.push(4);
print("pushes: " + arr.join(",") + " " + holes.length + " " + (1 in holes) + " " + holes.join(","));
