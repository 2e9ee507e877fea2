// expect: Return: "10,120,129,114|3,R,7,R|2,T,T,function,2|0,11,2,3,4|1,1001,3,1004,6,1009|outer,mid,outer"
// Reads and writes of enclosing functions' variables through binding sites
// (one to three records up, through blocks), met after warming by fresh
// records, the dead zone, immutable bindings, per-iteration copies,
// suspended generators and a var that direct eval puts in between.
function warm(f) { var r; for (var i = 0; i < 6; i++) r = f(i); return r; }
function attempt(f) { try { return String(f()); } catch (e) { return e.constructor.name.charAt(0); } }
var out = [];
function counter(start) { var c = start; return { inc: function () { return ++c; }, add: function (n) { c += n; return c; } }; }
var a = counter(4), b = counter(100);
warm(function () { a.inc(); b.add(3); });
function deep() { var x = 1; return function () { let y = 10; { let z = 100; return function () { x++; y++; z++; return x + y + z; }; } }; }
var d1 = deep()(), d2 = deep()();
out.push([a.inc() - 1, b.add(2), warm(d1), d2()].join(","));
function zone(early, write) {
  var f = write ? function () { v = 7; return v; } : function () { return v; };
  if (early) return attempt(f);
  let v = 3;
  return attempt(f);
}
out.push([zone(false, false), zone(true, false), zone(false, true), zone(true, true)].join(","));
function immutable(kind) {
  if (kind === 0) { let m = 1; return function () { m = 2; return m; }; }
  if (kind === 1) { const m = 1; return function () { return attempt(function () { m = 2; return m; }); }; }
  if (kind === 2) return function g() { "use strict"; return function () { return attempt(function () { g = 1; }); }; }();
  return function g() { return function () { g = 1; return typeof g; }; }();
}
out.push([0, 1, 2, 3, 0].map(function (k) { return warm(immutable(k)); }).join(","));
var fs = [];
for (let i = 0; i < 5; i++) fs.push({ get: function () { return i; }, bump: function () { return i += 10; } });
fs[1].bump();
out.push(fs.map(function (p) { return p.get(); }).join(","));
function* gen(seed) { var total = seed; let add = function (n) { total += n; return total; }; while (true) { var got = yield add(1); if (got) add(got); } }
var g1 = gen(0), g2 = gen(1000), steps = [];
for (var i = 0; i < 3; i++) steps.push(g1.next(i).value, g2.next(i * 2).value);
out.push(steps.join(","));
function outer() {
  var x = "outer";
  function mid(code) { eval(code); return function () { return x; }; }
  return [warm(mid("")), warm(mid("var x = 'mid'")), warm(mid(""))].join(",");
}
out.push(outer());
return out.join("|");
