// The own keys of functions of every kind and of their fresh prototypes:
// attributes, values and order, and changes to one function that leave the
// others as they were. Run with a collection at every stress point.
function attrs(o, k) { var d = Object.getOwnPropertyDescriptor(o, k); return d ? (d.writable ? "w" : "-") + (d.enumerable ? "e" : "-") + (d.configurable ? "c" : "-") + ":" + (typeof d.value === "function" ? "fn" : typeof d.value === "object" ? "obj" : String(d.value)) : "absent"; }
function desc(f) { return ["length", "name", "prototype"].map(function (k) { return k + " " + attrs(f, k); }).join(", ") + " | keys " + Object.getOwnPropertyNames(f).join(",") + " | proto " + (f.prototype ? Object.getOwnPropertyNames(f.prototype).join(",") + " " + attrs(f.prototype, "constructor") + " " + (Object.getPrototypeOf(f.prototype) === Object.prototype) : "-"); }
print("decl: " + desc(function named(a, b) {}));
var anon = function (a) {}; print("anon: " + desc(anon));
print("expr: " + desc(function () {}));
print("gen: " + desc(function* g() {}));
print("async: " + desc(async function af() {}));
print("arrow: " + desc(() => 1));
print("method: " + desc({ m() {} }.m));
class C { constructor(x) {} static s() {} } print("class: " + desc(C));
print("bound: " + desc(function q(a, b, c) {}.bind(null, 1)));
var fs = []; for (var i = 0; i < 5; i++) fs.push(function (x, y) { return x + y; });
fs[1].prototype.extra = 1; delete fs[2].name; Object.defineProperty(fs[3], "length", {value: 9});
fs[4].prototype = 5;
for (i = 0; i < 5; i++) print("loop " + i + ": " + desc(fs[i]) + " " + (fs[i].prototype && fs[i].prototype.constructor === fs[i]));
var o = new fs[0](1, 2); print("new: " + (Object.getPrototypeOf(o) === fs[0].prototype) + " " + (o instanceof fs[0]));
print("shared: " + (fs[0].prototype !== fs[1].prototype) + " " + Object.keys(fs[0]).length + " " + JSON.stringify(Object.getOwnPropertyNames(fs[1].prototype)));
function outer() { return function inner(p, q, r) {}; } print("inner: " + desc(outer()));
var named = {a: function () {}}; print("assigned: " + desc(named.a));
