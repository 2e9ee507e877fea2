// expect: Return: "8 20 28 | 41 object 0 F 20 | TypeError | 8 20 | 100 101,110 11 | NaN 11 | undefined,19,20,21,22,23,24,25 | 7 8 -1"
// Writes to functions' own properties: counters kept on constructors
// (postfix, prefix, compound and plain writes at one site over many runs),
// class static fields, read-only "prototype", "length" and "name", a frozen
// function, an accessor or a read-only slot defined under a warm site, a
// deleted counter, built-in, bound and fresh functions at one site, and a
// setter on Function.prototype appearing later.
var out = [];
function F() {}
F.count = 0;
F.total = 0;
var olds = 0;
for (var i = 0; i < 8; i++) {
  olds += F.count++;
  ++F.count;
  F.count--;
  F.total += i;
  F.total -= 1;
  F.total = F.total * 1;
}
out.push(F.count + " " + F.total + " " + olds);
class C { static n = 1; }
var thrown = 0;
for (var i = 0; i < 20; i++) {
  C.n += 2;
  C.prototype = 5;
  F.length = 9;
  F.name = "G";
  try { (function () { "use strict"; C.prototype = 6; })(); } catch (e) { thrown++; }
}
out.push(C.n + " " + typeof C.prototype + " " + F.length + " " + F.name + " " + thrown);
// A frozen function keeps its counter; strict code throws.
Object.freeze(F);
for (var i = 0; i < 10; i++) { F.count++; F.total += 5; }
try { (function () { "use strict"; F.count += 1; })(); } catch (e) { out.push(e.constructor.name); }
out.push(F.count + " " + F.total);
// An accessor defined under the warm sites: the setter runs from then on.
function H() {}
H.v = 0;
function bump(f) { f.v++; f.v += 10; f.w = (f.w || 0) + 1; }
for (var i = 0; i < 10; i++) bump(H);
var seen = [];
Object.defineProperty(H, "v", { get: function () { return 100; }, set: function (x) { seen.push(x); }, configurable: true });
bump(H);
out.push(H.v + " " + seen.join(",") + " " + H.w);
// A read-only slot, then a deleted counter added back.
Object.defineProperty(H, "w", { writable: false });
for (var i = 0; i < 5; i++) bump(H);
delete H.v;
bump(H);
out.push(String(H.v) + " " + H.w);
// Built-in, built-in constructor, bound and fresh functions at one site.
function K() {}
var fs = [F, H, K, parseInt, Array, K.bind(null), function () {}, class {}];
for (var j = 0; j < fs.length; j++) fs[j].k = j;
for (var i = 0; i < 6; i++) {
  for (var j = 0; j < fs.length; j++) { fs[j].k++; fs[j].k += 2; }
}
var ks = [];
for (var j = 0; j < fs.length; j++) ks.push(String(fs[j].k));
out.push(ks.join(","));
// A setter on Function.prototype appearing after the sites warmed: a
// function without its own key now calls it.
var late = [];
function L() {}
function M() {}
M.late = 1;
function put(f, x) { f.late = x; }
for (var i = 0; i < 10; i++) { put(M, i); put(L, i); }
delete L.late;
Object.defineProperty(Function.prototype, "late", { set: function (x) { late.push(x); }, configurable: true });
put(L, 7);
put(M, 8);
out.push(late.join(",") + " " + M.late + " " + Object.getOwnPropertyNames(L).indexOf("late"));
delete Function.prototype.late;
return out.join(" | ");
