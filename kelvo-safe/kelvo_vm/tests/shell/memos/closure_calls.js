// Plain calls of closures that run in their closure environment (or a fresh
// declarative one over it), as each run of the enclosing code makes them:
// every this mode, closures made in a loop, recursion (to the stack limit
// and back, again and again), generators and async functions around them,
// and chains a direct eval changes after the closure was made (`with` is
// refused by the compiler, so no object record joins a function's chain).
// The identity compares of the loop's jumps meet every kind of value.
if (typeof print !== "function") print = function (s) { console.log(s); };
function attempt(f) { try { return String(f()); } catch (e) { return e.constructor.name; } }

// Captured locals, as code generated from functional languages writes them.
function Pair(car, cdr) { this.car = car; this.cdr = cdr; }
function walk(list, acc) {
  var head, tail, loop, k = 2;
  if (list === null) return acc;
  head = list.car; tail = list.cdr;
  loop = function (n) { return n === 0 ? head * k : loop(n - 1); };
  return walk(tail, acc + loop(3));
}
var list = null;
for (var i = 0; i < 50; i++) list = new Pair(i, list);
var sums = [];
for (var r = 0; r < 4; r++) sums.push(walk(list, r));
print("walk: " + sums.join(","));

// The this value of each kind of callee called plainly: a sloppy function's
// is the global object, a strict one's undefined, an arrow's its maker's.
var globalThisValue = (function () { return this; })();
function makers() {
  var out = [];
  for (var j = 0; j < 3; j++) {
    out.push(function () { return this === globalThisValue; });
    out.push(function () { "use strict"; return this === undefined; });
    var self = this;
    out.push(() => this === self);
  }
  return out;
}
var holder = { makers: makers };
var kinds = [];
var made = holder.makers();
for (var m = 0; m < made.length; m++) {
  var plain = made[m];
  kinds.push(plain());
}
print("this: " + kinds.join(","));

// Closures made in a loop: each call's environment is its own, and a
// closure that binds names of its own runs in a fresh one each call.
function loopClosures() {
  var fs = [];
  for (var j = 0; j < 5; j++) {
    let c = j * 10;
    fs.push(function (d) { var inner = c + d; return function () { return inner++; }; });
  }
  var out = [];
  for (var j = 0; j < fs.length; j++) {
    var g = fs[j](j), h = fs[j](j);
    out.push(g() + "/" + g() + "/" + h());
  }
  return out.join(" ");
}
print("loop closures: " + loopClosures());

// A recursive closure, to the stack limit and back, then deep again: the
// frame records the first recursion left are taken back, and the values
// the closures captured survive the unwinding.
function recurser(base) {
  var calls = 0;
  var down = function (n) { calls++; return n === 0 ? base : down(n - 1) + 1; };
  return { down: down, calls: function () { return calls; } };
}
var rec = recurser(7);
var deep = [];
deep.push(rec.down(100));
deep.push(attempt(function () { return rec.down(1e6); }));
deep.push(rec.down(1000));
deep.push(attempt(function () { return rec.down(1e6); }));
deep.push(rec.down(500) + rec.down(10));
print("recursion: " + deep.join(","));
function forever() { return forever(); }
print("unbounded: " + attempt(forever) + " " + attempt(forever) + " " + rec.down(3));

// Generators and async functions whose closures are called plainly.
function* gen(n) {
  var total = 0;
  var add = function (x) { total += x; return total; };
  for (var j = 0; j < n; j++) yield add(j);
  return total;
}
var seen = [];
for (var v of gen(6)) seen.push(v);
print("generator: " + seen.join(","));
async function asyncSum(n) {
  var total = 0;
  var add = function (x) { total += x; return total; };
  for (var j = 0; j < n; j++) await add(j);
  return total;
}
asyncSum(5).then(function (t) { print("async: " + t); });

// A direct eval that declares a var shadowing a captured binding after the
// closure was made and called: the closure keeps reading the outer one,
// and a closure made after the eval reads the eval's var.
function shadowed(src) {
  var x = "outer";
  var inner = function () {
    var before = function () { return x; };
    var r = [before()];
    eval(src);
    var after = function () { return x; };
    r.push(before(), after(), x);
    return r.join("/");
  };
  return inner() + " " + inner();
}
print("eval shadow: " + shadowed("var x = 'eval'") + " | " + shadowed("x = 'assigned'"));
function evalInCallee() {
  var y = 1;
  var read = function () { return y; };
  var first = read();
  (function () { eval("var y = 2"); })();
  return first + "," + read() + "," + y;
}
print("eval in callee: " + evalInCallee() + " " + evalInCallee());

// Strict equality as the loop's compare-and-jump decides it, by the words or
// out of line, against every kind of value.
var sym = Symbol("s"), obj = {}, arr = [], fn = function () {};
var values = [undefined, null, true, false, 0, -0, 1, 1.5, NaN, "", "a", "long string " + "made at run time",
              sym, Symbol("s"), obj, {}, arr, fn, 10n, 2n ** 70n];
function sameAs(a, b) { if (a === b) return 1; return 0; }
function notSameAs(a, b) { if (a !== b) return 0; return 1; }
var rows = [];
for (var p = 0; p < values.length; p++) {
  var row = "";
  for (var q = 0; q < values.length; q++) row += sameAs(values[p], values[q]) + notSameAs(values[p], values[q]);
  rows.push(row);
}
print("strict equality: " + rows.join(" "));
var copies = [null, undefined, true, sym, obj, "long string made at run time", 2n ** 70n, 0.5 + 1];
var matches = [];
for (var p = 0; p < copies.length; p++) {
  var c = copies[p];
  matches.push((c === null) + ":" + (c === undefined) + ":" + (c === true) + ":" + (c === sym) + ":" + (c === obj) +
               ":" + (c === "long string made at run time") + ":" + (c === 1180591620717411303424n) + ":" + (c === 1.5));
}
print("constants: " + matches.join(" "));
