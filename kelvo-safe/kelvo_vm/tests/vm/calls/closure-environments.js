// expect: Return: "3,5,7:333|15,20,25:333|9,11,13:333333|465|1,7,7,13,13,19,19,25|7|2|7|3|9|function!|1270|4"
// Functions whose environments hold captured parameters and vars, made in
// one step per call: closures made in a loop share the call's bindings,
// each call gets fresh ones, a generator keeps its own across suspensions,
// and the forms that bind parameters by name (duplicates, defaults, a rest
// parameter) or re-declare one as a var keep their values.
function counter(start, step) {
  var count = start, log = [];
  var fns = [];
  for (var i = 0; i < 3; i++) fns.push(function () { count += step; log.push(i); return count; });
  return function () { return fns.map(function (f) { return f(); }).join(",") + ":" + log.join(""); };
}
var c1 = counter(1, 2), c2 = counter(10, 5);
var out = [c1(), c2(), c1()];
function walk(list, acc) {
  var head, tail, loop, k = 1;
  if (list === null) return acc;
  head = list.car; tail = list.cdr;
  loop = function (n) { return n === 0 ? head * k : loop(n - 1); };
  return walk(tail, acc + loop(2));
}
var list = null;
for (var n = 1; n <= 30; n++) list = { car: n, cdr: list };
out.push(walk(list, 0));
function* gen(a, b) {
  var total = a;
  var add = function (x) { total += x * b; return total; };
  while (total < 20) yield add(yield total);
  return total;
}
var g = gen(1, 3), seen = [];
for (var r = g.next(); !r.done; r = g.next(2)) seen.push(r.value);
out.push(seen.join(","));
function same(a) { var a; var get = function () { return a; }; return get(); }
function dup(a, a) { var f = function () { return a; }; return f(); }
function defaults(a, b = a + 1) { var f = function () { return a + b; }; return f(); }
function rest(a, ...more) { var f = function () { return a + more.length; }; return f(); }
function withArguments(a) { var f = function () { return a + arguments.length; }; return f(1, 2) + arguments.length; }
function shadowsFunction(a) { var f = function () { return typeof inner + a; }; function inner() {} return f(); }
out.push(same(7), dup(1, 2), defaults(3), rest(1, 2, 3), withArguments(5, 6), shadowsFunction("!"));
function many(p0, p1, p2, p3, p4, p5, p6, p7, p8, p9) {
  var v0 = 0, v1 = 1, v2 = 2, v3 = 3, v4 = 4, v5 = 5, v6 = 6, v7 = 7, v8 = 8, v9 = 9;
  return function () {
    return p0 + p1 + p2 + p3 + p4 + p5 + p6 + p7 + p8 + p9 + v0 + v1 + v2 + v3 + v4 + v5 + v6 + v7 + v8 + v9;
  };
}
var m = 0;
for (var q = 0; q < 20; q++) m += many(q, 1, 1, 1, 1, 1, 1, 1, 1, 1)();
out.push(m);
class Holder { static { var hidden = 4; Holder.read = function () { return hidden; }; } }
out.push(Holder.read());
return out.join("|");
