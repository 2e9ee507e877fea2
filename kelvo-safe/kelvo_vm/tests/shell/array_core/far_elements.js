// Writes far beyond an array's stored elements keep only the elements
// present: each run stays under a 16 MiB heap limit, and the generic loops
// step over the holes between them. The first part's lengths reach 2^32 - 1
// (its output follows ECMA-262 by hand); the second part's output is
// recorded from node 20.
var a = []; a[4294967294] = 1; a[7] = "s"; a[3000000000] = 2;
print(a.length, a.indexOf(1), a.lastIndexOf("s"), a.includes(2));
var v = []; a.forEach(function (x, i) { v.push(i + ":" + x); }); print(v);
print(a.filter(function () { return true; }), a.some(function (x) { return x === 2; }), a.every(function (x) { return x !== 3; }));
print(a.reduce(function (s, x) { return s + x; }, ""), a.reduceRight(function (s, x) { return s + x; }, ""));
print(Object.keys(a), a.findLast(function (x) { return x === 1; }));
var s = a.slice(3000000000); print(s.length, Object.keys(s));
var m = a.map(function (x) { return x + 1; }); print(m.length, Object.keys(m), m[4294967294]);
a.reverse(); print(Object.keys(a), a[0], a[4294967287]);
a.sort(); print(Object.keys(a), a[0], a[1], a[2], a.length);
var c = [].concat([1], a.slice(0, 2)); print(c);
var b = []; b.length = 4294967295; print(b.length, b.indexOf(0), b.lastIndexOf(0), b.includes(1));
var d = [1, 2, 3]; d[10000000] = 4; print(d.length, d.indexOf(4));
var a = []; a[100000] = "far"; Object.defineProperty(a, 90000, { value: "ro", writable: false, enumerable: false, configurable: true });
for (var i = 0; i < 100000; i++) if (i !== 90000) a[i] = i;
a[90000] = "changed";
var d = Object.getOwnPropertyDescriptor(a, 90000);
print(a[100000], a[90000], d.writable, d.enumerable, d.configurable, Object.keys(a).length, a.indexOf("far"), a.indexOf(99999));
var b = []; for (var j = 200000; j >= 0; j -= 1) b[j] = j; print(b.length, b[0], b[150000], b[200000], Object.keys(b).length, b.reduce(function (s, x) { return s + x; }, 0));
var c = []; c[70000] = 1; c.length = 10; print(c.length, c[70000], String(Object.keys(c))); c[70000] = 2; print(c.length, String(Object.keys(c)));
var e = []; e[80000] = 1; Object.defineProperty(e, 90000, {value: 1, configurable: false}); e.length = 0; print(e.length, String(Object.keys(e)));
var f = []; f[100000] = 1; print(delete f[100000], f[100000], Object.keys(f), f.length);
var g = []; g[100000] = {x: 1}; var h = g.slice(); print(h[100000].x, JSON.stringify(String(Object.keys(h))));
var k = []; k[100000] = 1; k.push(2); print(k.length, k[100001], k.pop(), k.pop(), k.length);
var it = []; it[100000] = 'i'; var n = 0, last; for (var x of it) { n++; if (x !== undefined) last = x; } print(n, last);
var p = []; p[100000] = 5; Object.setPrototypeOf(p, Object.assign(Object.create(Array.prototype), {100001: "proto"})); p.length = 100002; print(p.indexOf("proto"), p.lastIndexOf(5), p.includes("proto"));
var q = new Array(100000); for (var qi = 0; qi < 100000; qi++) q[qi] = qi; print(q[99999], q.length);
