// expect: Return: "1:2:3|1:undefined:undefined|undefined:undefined:undefined|1:2:3|#0|1,2#2|1:undefined:undefined/1undefined|1:2:3/12|objecttrue|objectfalse|number5|undefinedundefined|objectfalse|1:2:3|string,function,number|proxy:3|NaN|TypeError|TypeError|TypeError|1,2#2|3,4#2|m,2#2|m,2#2|[object Arguments]2,[object Arguments]2|2|1,2#2|1,2#2|2|true|8|2|5#1|1,2,3#3|swapped|1,w,3#3|x,2#2/x,2#2|3,4#2/23/3,4#2|5,6#2|7#1|0,0#2;1,2#2;2,4#2|1,2#2;1,2#2|4,5#2|1,0,1,2#3;2,1,1,2#3|8,9#2|4:5:6|#0|0,1#2|t2:1,2#2|1#1|2,3#2/4#1|finally3|P2[object Arguments]1/P2[object Arguments]1|4,4#2|[object Object],2#2||1,2,3#3|got2|12/1,2,3#3|NaN/1#1"
// Calls `E.apply(T, arguments)` that pass a body's arguments on without an
// arguments object, beside the cases that make the object after all: apply
// replaced (on Function.prototype or on the function), callees of every
// kind, arguments leaked, modified or aliased, and bodies that decline.
var out = [];
function list() { return Array.prototype.join.call(arguments, ",") + "#" + arguments.length; }
function three(x, y, z) { return x + ":" + y + ":" + z; }
// Class-factory constructors that forward to init, with more, fewer and no
// arguments than init's parameters.
var Klass = { create: function () { return function () { this.init.apply(this, arguments); }; } };
var Vec = Klass.create();
Vec.prototype = { init: function (x, y, z) { this.s = x + ":" + y + ":" + z; } };
out.push(new Vec(1, 2, 3).s, new Vec(1).s, new Vec().s, new Vec(1, 2, 3, 4, 5).s);
function fwd() { return list.apply(this, arguments); }
function fwdParams(a, b) { return three.apply(null, arguments) + "/" + a + b; }
out.push(fwd(), fwd(1, 2), fwdParams(1), fwdParams(1, 2, 3, 4));
// Strict and sloppy callees see thisArg as apply gives it.
function sloppyThis() { return typeof this + (this === globalThis); }
function strictThis() { "use strict"; return typeof this + String(this); }
function thisFwd(f, t) { return f.apply(t, arguments); }
function thisFwdStrict(f, t) { "use strict"; return f.apply(t, arguments); }
out.push(thisFwd(sloppyThis), thisFwd(sloppyThis, 5), thisFwd(strictThis, 5), thisFwdStrict(strictThis),
         thisFwdStrict(sloppyThis, "s"));
// A strict body's parameter writes leave its arguments as the call began.
function strictWrites(a, b) { "use strict"; a = 10; b = 20; return three.apply(null, arguments); }
out.push(strictWrites(1, 2, 3));
// Callees: bound, a proxy, a builtin, call and apply themselves, a class
// constructor and a value that is not callable (both throw TypeError).
function kinds() { return Array.prototype.map.call(arguments, function (v) { return typeof v; }).join(); }
var bound = kinds.bind(null, "b");
var proxy = new Proxy(kinds, { apply: function (t, self, args) { return "proxy:" + args.length; } });
function toCallee(f) { try { return f.apply(null, arguments); } catch (e) { return e.constructor.name; } }
out.push(toCallee(bound, 1), toCallee(proxy, 1, 2), toCallee(Math.max, 3, 9), toCallee(class K {}, 1),
         toCallee({}, 1), toCallee(undefined));
function viaCall() { return Function.prototype.call.apply(list, arguments); }
function viaApply() { return Function.prototype.apply.apply(list, arguments); }
out.push(viaCall(null, 1, 2), viaApply(null, [3, 4]));
// apply replaced on Function.prototype, then on the function: the object is
// made once per call, kept, and later forwards of the call read it.
var realApply = Function.prototype.apply;
function twice() {
  var first = list.apply(null, arguments);
  return first + "|" + list.apply(null, arguments);
}
var seen = [];
Function.prototype.apply = function (t, args) {
  seen.push(Object.prototype.toString.call(args) + args.length);
  args[0] = "m";
  return realApply.call(this, t, args);
};
out.push(twice(1, 2), seen.join(), seen.length);
Function.prototype.apply = realApply;
out.push(twice(1, 2));
var leaked = [];
list.apply = function (t, args) { leaked.push(args); return "own"; };
function leak() { list.apply(null, arguments); list.apply(null, arguments); return leaked.length; }
out.push(leak(7, 8), leaked[0] === leaked[1], leaked[0][1], leaked[0].length);
delete list.apply;
out.push(fwd(5));
// An apply replaced while the call runs: the later forward takes the
// ordinary path, and the one after sees what the replacement did.
function swap() {
  var a = list.apply(null, arguments);
  Function.prototype.apply = function (t, args) { args[1] = "w"; Function.prototype.apply = realApply; return "swapped"; };
  var b = list.apply(null, arguments);
  return a + "|" + b + "|" + list.apply(null, arguments);
}
out.push(swap(1, 2, 3));
Function.prototype.apply = realApply;
// Bodies that read arguments in other ways (an alias, an element, the
// length, a spread, an arrow, eval) give the same answers.
function alias(a) { list.apply(null, arguments); var x = arguments; x[0] = "x"; return list.apply(null, x) + "/" + list.apply(null, arguments); }
function mixed() { return list.apply(null, arguments) + "/" + arguments.length + arguments[0] + "/" + list(...arguments); }
function arrow() { return (() => list.apply(null, arguments))(); }
function viaEval() { return eval("list.apply(null, arguments)"); }
out.push(alias(1, 2), mixed(3, 4), arrow(5, 6), viaEval(7));
// Closures made in a loop, a generator and an async function.
function loop() {
  var fs = [];
  for (var i = 0; i < 3; i++) fs.push(function () { return list.apply(null, arguments); });
  return fs.map(function (f, j) { return f(j, j * 2); }).join(";");
}
function* gen() { yield list.apply(null, arguments); yield list.apply(this, arguments); }
var g = gen(1, 2);
var early = [];
async function later() { early.push(list.apply(null, arguments)); await null; early.push("after"); }
later(4, 5);
out.push(loop(), g.next().value + ";" + g.next().value, early.join());
// Kept arguments reached from native calls: callbacks, Reflect, accessors,
// recursion and exceptions.
var o = { get v() { return list.apply(null, arguments); } };
function down(n) { return n === 0 ? list.apply(null, arguments) : down.apply(null, [n - 1, n]); }
function thrower() { throw new Error("t" + arguments.length); }
function caught() { try { return thrower.apply(null, arguments); } catch (e) { return e.message + ":" + list.apply(null, arguments); } }
out.push([1, 2].map(function () { return list.apply(null, arguments); }).join(";"),
         Reflect.apply(fwd, null, [8, 9]), Reflect.construct(Vec, [4, 5, 6]).s, o.v, down(3), caught(1, 2));
class Base { constructor() { this.s = list.apply(null, arguments); } }
class Derived extends Base { constructor() { super(...arguments); this.t = list.apply(null, arguments); } }
out.push(new Base(1).s, new Derived(2, 3).s + "/" + new Derived(4).t);
// Calls of the same shape that compile otherwise: super's apply (the object
// is made first and kept), a shadowing binding, a chain, a getter, and a
// strict body whose captured parameter is written.
class P { apply(t, a) { return "P" + a.length + Object.prototype.toString.call(a) + a[0]; } }
class C extends P { m() { var a = super.apply(null, arguments); return a + "/" + super.apply(null, arguments); } }
function shadow(x) { { let arguments = [x, x]; return list.apply(null, arguments); } }
function chain(c) { return c?.f.apply(null, arguments); }
function inTry() { try { return list.apply(null, arguments); } finally { out.push("finally" + arguments.length); } }
function getterApply() {
  var g = {};
  Object.defineProperty(g, "apply", { get: function () { return function (t, a) { return "got" + a.length; }; } });
  return g.apply(null, arguments);
}
function captured(a, b) { "use strict"; var f = function () { return a + b; }; a = 10; return f() + "/" + list.apply(null, arguments); }
out.push(new C().m(1, 2), shadow(4), chain({ f: list }, 2), chain(undefined, 3), inTry(1, 2, 3), getterApply(1, 2),
         captured(1, 2, 3), captured(1));
return out.join("|");
