// expect: Return: "ReferenceError|[1,2]|ReferenceError|ReferenceError|[[1,2],[1,5],[null,null]]|ReferenceError|[4,8]|ReferenceError|[[1,null,11],[1,2,11],[5,null,0]]|TypeError|[[7,7],[1,1],[1,2]]|RangeError|[[1,7],[9,2],[\"a\",\"b\"]]|3|1|[1,2]|3|\"outer\"|[[1,2,2],[1,2,9]]|[2,2,5,5,1,7]|\"at call\"|[[1,1,1,1,1],[1,2,2,4,4]]|[1,3]|6|8|5050|[[1,11,11],[5,21,21],[22,0,22]]|[[2,2],[2,2]]|A"
// Parameters with defaults bound from the call's argument slots: a default
// reading a later parameter (in a slot or captured) throws, an earlier one
// is seen, defaults run in order only for undefined arguments and may
// assign earlier parameters, patterns with defaults, errors of a default
// and of a null argument, a body var sharing a parameter's name, generators
// (whose defaults run at the call), async functions, methods, constructors,
// arrows and the lengths.
var out = [];
function t(f) { try { out.push(JSON.stringify(f())); } catch (e) { out.push(e.constructor.name); } }
t(function () { function f(a = b, b) { return [a, b]; } return f(); });
t(function () { function f(a = b, b) { return [a, b]; } return f(1, 2); });
t(function () { function f(a = b, b) { return [a, b]; } return f(undefined, 2); });
t(function () { function f(a = a) { return a; } return f(); });
t(function () { function f(a, b = a + 1) { return [a, b]; } return [f(1), f(1, 5), f()]; });
t(function () { function f(a = b, b) { return () => [a, b]; } return f(undefined, 3)(); });
t(function () { function f(a, b = a * 2) { return () => [a, b]; } return f(4)(); });
t(function () { function f(a = b, b) { var g = () => b; return g(); } return f(); });
t(function () { function f({ x = 1, y } = {}, z = x + 10) { return [x, y, z]; } return [f(), f({ y: 2 }), f({ x: 5 }, 0)]; });
t(function () { function f({ x } = {}) { return x; } return f(null); });
t(function () { function f([p, q = p] = [7]) { return [p, q]; } return [f(), f([1]), f([1, 2])]; });
t(function () { function f(a = (() => { throw new RangeError("x"); })()) { return a; } return f(); });
t(function () { var log = []; function f(a = log.push("a"), b = log.push("b")) { return [a, b]; } return [f(undefined, 7), f(9), log]; });
t(function () { function f(a = this.v) { return a; } return f.call({ v: 3 }); });
t(function () { function f(a, b = 1, c) {} return f.length; });
t(function () { function f(a = 1) { var a; return a; } return [f(), f(2)]; });
t(function () { function f(a = 1) { var a = 3; return a; } return f(); });
t(function () { var x = "outer"; function f(a = x) { var x = "inner"; return a; } return f(); });
t(function () { var g = (a, b = a + 1, { c } = { c: b }) => [a, b, c]; return [g(1), g(1, 2, { c: 9 })]; });
t(function () { function* g(a = 2, [b] = [a]) { yield a; yield b; } return [...g(), ...g(5), ...g(1, [7])]; });
t(function () { function* g(a = (() => { throw new TypeError("at call"); })()) { yield a; } try { g(); return "later"; } catch (e) { return "at call"; } });
t(function () { function f(a, b = a, c = b, d = c, e = d) { return [a, b, c, d, e]; } return [f(1), f(1, 2, undefined, 4)]; });
t(function () { function f(a = 1) { return [a, arguments.length]; } return f(undefined, 2, 3); });
t(function () { var o = { m(a, b = this.k) { return a + b; }, k: 5 }; return o.m(1); });
t(function () { class C { constructor(a = 4, { b } = { b: a }) { this.s = a + b; } } return new C().s; });
t(function () { function f(n, acc = 0) { return n === 0 ? acc : f(n - 1, acc + n); } return f(100); });
t(function () { var k = 0; function f(a = ++k, b = (k += 10)) { return [a, b, k]; } return [f(), f(5), f(undefined, 0)]; });
t(function () { function f(a = 1, { b } = (a = 2, { b: a })) { return [a, b]; } return [f(), f(3)]; });
var seen = [];
async function later(a = "A", { b } = { b: a + "B" }) { seen.push(a); await null; seen.push(b); }
later();
out.push(seen.join());
return out.join("|");
