// Reads and writes of an enclosing function's variables through binding
// sites, whose hits the interpreter walks in line: each site is warmed, then
// met by records of new calls, bindings in their dead zone, immutable
// bindings, per-iteration copies, suspended generators and async functions,
// and chains that direct eval changes.
if (typeof print !== "function") print = function (s) { console.log(s); };
function warm(f) { var r; for (var i = 0; i < 10; i++) r = f(i); return r; }
function attempt(f) { try { return String(f()); } catch (e) { return e.constructor.name; } }

// Counters one, two and three records up, through blocks and nested calls.
function counter(start) {
  var c = start;
  return { inc: function () { return ++c; }, add: function (n) { c += n; return c; }, get: function () { return c; } };
}
var a = counter(0), b = counter(100);
warm(function () { a.inc(); b.add(2); });
print("counters: " + a.get() + " " + b.get() + " " + a.add(-3) + " " + b.inc());
function deep() {
  var x = 1;
  return function () {
    let y = 10;
    { let z = 100; return function () { x++; y++; z++; return x + y + z; }; }
  };
}
var d1 = deep()(), d2 = deep()();
print("deep: " + warm(d1) + " " + d2() + " " + d1() + " " + warm(d2));

// The dead zone: a warmed site meets the binding of a fresh record before
// its declaration runs, for a read and for a write.
function zone(early, write) {
  var f = write ? function () { v = 7; return v; } : function () { return v; };
  if (early) return attempt(f);
  let v = 3;
  return attempt(f);
}
var zones = [];
for (var i = 0; i < 6; i++) zones.push(zone(i % 3 === 2, i >= 3));
print("dead zone: " + zones.join(","));
function zoneLoop() {
  var out = [];
  for (var k = 0; k < 4; k++) {
    let f = function () { return w; };
    if (k % 2 === 1) out.push(attempt(f));
    let w = k;
    out.push(attempt(f));
  }
  return out.join(",");
}
print("dead zone in a loop: " + zoneLoop());

// Immutable bindings: const and a named function expression's own name, in
// sloppy and strict code, after the same site wrote a mutable binding.
function constants(kind) {
  if (kind === 0) { let m = 1; return function () { m = 2; return m; }; }
  if (kind === 1) { const m = 1; return function () { return attempt(function () { m = 2; return m; }); }; }
  if (kind === 2) return function g() { return function () { g = 1; return typeof g; }; }();
  return function g() { "use strict"; return function () { return attempt(function () { g = 1; return typeof g; }); }; }();
}
print("immutable: " + [0, 1, 2, 3, 0, 2].map(function (k) { return warm(constants(k)); }).join(","));

// Per-iteration bindings: closures made in each turn keep their own copy,
// read and written after the loop and while it runs.
var fs = [];
for (let i = 0; i < 5; i++) fs.push({ get: function () { return i; }, bump: function () { return i += 10; } });
fs[1].bump();
print("per iteration: " + fs.map(function (p) { return p.get(); }).join(",") + " " + fs[3].bump() + " " + fs[3].get());
var seenInLoop = [];
for (let j = 0, step = function () { return j; }; j < 3; j++) seenInLoop.push(step(), (function () { return j; })());
print("loop head closure: " + seenInLoop.join(","));

// Generators suspended holding their records: two instances interleaved,
// each closure over its own generator's variables.
function* gen(seed) {
  var total = seed;
  let add = function (n) { total += n; return total; };
  while (true) { var got = yield add(1); if (got) add(got); }
}
var g1 = gen(0), g2 = gen(1000);
var steps = [];
for (var i = 0; i < 6; i++) steps.push(g1.next(i).value, g2.next(i * 2).value);
print("generators: " + steps.join(","));
function* nested() {
  var depth = 0;
  function inner() { return ++depth; }
  yield inner();
  yield* [inner(), inner()];
  return inner();
}
var n = nested(), ns = [];
for (var r = n.next(); !r.done; r = n.next()) ns.push(r.value);
print("nested generator: " + ns.join(",") + " " + r.value);

// Async functions: awaits between the reads and writes of a captured
// variable, two calls running side by side.
var asyncLog = [];
async function job(name, n) {
  var count = 0;
  function tick() { return ++count; }
  for (var i = 0; i < n; i++) { await null; asyncLog.push(name + tick()); }
  return count;
}
Promise.all([job("a", 3), job("b", 2)]).then(function (r) { print("async: " + asyncLog.join(",") + " " + r.join(",")); });

// Direct eval in an enclosing function: a var it declares comes between the
// closure and the outer binding the first call found.
function outer() {
  var x = "outer";
  function mid(code) { eval(code); return function () { return x; }; }
  return [warm(mid("")), warm(mid("var x = 'mid'")), warm(mid("")), warm(mid("x = 'changed'")), warm(mid(""))].join(",");
}
print("eval: " + outer());
function evalInside() {
  var y = 1;
  var read = function () { return y; };
  var before = warm(read);
  eval("y = 2");
  var inner = eval("(function () { return ++y; })");
  return [before, read(), warm(inner), read()].join(",");
}
print("eval inside: " + evalInside());
var strictEval = (function () { "use strict"; var s = 1; eval("var s = 2"); return warm(function () { return s; }); })();
print("strict eval: " + strictEval);

