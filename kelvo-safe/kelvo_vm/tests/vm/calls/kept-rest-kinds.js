// expect: Return: "#0|5,6#2|#0/0|[object Object],2,3#3/2|2,1|3:2|o2|object|c1|a3|50|true|object"
// Rest parameters in every kind of function (generators and async functions
// keep the argument record; class constructors forward with spread through
// super), forwarded applies from bodies with defaults and patterns,
// methods called through call and apply, a deep recursion that spreads its
// rest array on, and an error raised in a body that keeps its arguments.
var out = [];
function g() { return Array.prototype.join.call(arguments, ",") + "#" + arguments.length; }
function f1(a = 1) { return g.apply(this, arguments); }
function f2({ x } = {}, ...r) { return g.apply(null, arguments) + "/" + r.length; }
function* gen(a, ...r) { yield r.length; yield a; }
async function af(...r) { return r.length; }
var aa = async (...r) => r.length;
class A { constructor(...r) { this.n = r.length; } }
class B extends A { constructor(...r) { super(...r, 9); this.m = r.length; } }
var b = new B(1, 2);
out.push(f1(), f1(5, 6), f2(), f2({ x: 1 }, 2, 3), [...gen(1, 2, 3)].join(), b.n + ":" + b.m);
var o = { tag: "o", m(...r) { return this.tag + r.length; }, n: (...r) => typeof this };
out.push(o.m(1, 2), o.n(1), o.m.call({ tag: "c" }, 1), o.m.apply({ tag: "a" }, [1, 2, 3]));
function deep(n, ...r) { return n === 0 ? r.length : deep(n - 1, ...r, n); }
out.push(deep(50));
function throwsIn(a, ...r) { return r.missing.prop; }
try { throwsIn(1); } catch (e) { out.push(e instanceof TypeError); }
var later = [];
af(1, 2).then(function (v) { later.push(v); });
aa(1).then(function (v) { later.push(v); });
out.push(typeof later);
return out.join("|");
