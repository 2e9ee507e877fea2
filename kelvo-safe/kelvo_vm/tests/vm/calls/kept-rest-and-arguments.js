// expect: Return: "0:|1:1|3:1,2,3|40:0,1,2,3,4,5,6,7,8,9,10,11,12,13,14,15,16,17,18,19,20,21,22,23,24,25,26,27,28,29,30,31,32,33,34,35,36,37,38,39|//0/|1//0/|1/2/0/|1/2/2/3,4|112|undefined#0#|1#0#|1#2#2,3|t1|t123|3:1,,3|3:1,,3|0,2,1,1|true|1,x|true|true|2,3,1|2,3,1,1|0:0::true|1:0:1:true|3:2:1,2,3:true|123z12|5:1:2|1,2,1,1|1,5,2,2|1,2,3,3|1,2,3,4|7:7|3:4|undefined:undefined|ReferenceError|2|5|10|1:9:0|2:9:1|2|3|4|object100|object120|TypeError|1/2/1/3|1/2/1/3|9/8/1/7|4,5,1,1|4,5,2,2|1:2|6,7|2,2|12,3|7742"
// Rest parameters and defaults or patterns beside `arguments`, in bodies
// that keep the call's arguments: rest arrays of none to many arguments
// (each call's own, holes read as undefined, a captured one, an arrow's and
// a method's), the arguments object beside a rest parameter and defaults
// (defaults reading earlier parameters and `arguments`, a later parameter's
// ReferenceError), a body that changes its arguments object, `length`, and
// calls through call, apply, bind, spread, new and a builtin's callback.
var out = [];
function r0(...r) { return r.length + ":" + r.join(","); }
function r2(a, b, ...r) { return [a, b, r.length, r.join(",")].join("/"); }
var arrow = (x, ...r) => x + "#" + r.length + "#" + r.join(",");
var obj = { m(a, ...r) { return this.tag + a + r.join(""); }, tag: "t" };
var many = [];
for (var i = 0; i < 40; i++) many.push(i);
out.push(r0(), r0(1), r0(1, 2, 3), r0.apply(null, many), r2(), r2(1), r2(1, 2), r2(1, 2, 3, 4), r2(...many).length);
out.push(arrow(), arrow(1), arrow(1, 2, 3), obj.m(1), obj.m(1, 2, 3), r0(1, undefined, 3), r0(...[1, , 3]));
var first = r0.length + "," + r2.length + "," + arrow.length + "," + obj.m.length;
out.push(first);
function own(...r) { r.push("x"); return r; }
var o1 = own(1), o2 = own(1);
out.push(o1 !== o2, o1.join(), Array.isArray(o1), Object.getPrototypeOf(o1) === Array.prototype);
function capture(a, ...r) { return function () { r.push(a); return r.join(); }; }
var c = capture(1, 2, 3);
out.push(c(), c());
function withArgs(a, ...r) { return arguments.length + ":" + r.length + ":" + Array.prototype.join.call(arguments, ",") + ":" + (arguments[1] === r[0]); }
out.push(withArgs(), withArgs(1), withArgs(1, 2, 3));
function changed(a, ...r) { arguments[0] = "z"; arguments[1] = "y"; arguments.length = 1; return a + r.join("") + arguments[0] + arguments.length + r.length; }
out.push(changed(1, 2, 3));
var strictChanged = (function () { "use strict"; return function (a, ...r) { a = 5; r[0] = 6; return a + ":" + arguments[0] + ":" + arguments[1]; }; })();
out.push(strictChanged(1, 2));
// Defaults and patterns with arguments.
function d1(a, b = a + 1, c = arguments.length) { return [a, b, c, arguments.length].join(); }
out.push(d1(1), d1(1, 5), d1(1, undefined, undefined), d1(1, 2, 3, 4));
function d2(a = arguments[1], b) { return a + ":" + b; }
out.push(d2(undefined, 7), d2(3, 4), d2());
function d3(a = b, b) { return a; }
try { d3(); } catch (e) { out.push(e.constructor.name); }
function d4({ x, y = x } = { x: 1 }, ...r) { return x + y + arguments.length + r.length; }
out.push(d4(), d4({ x: 2 }), d4({ x: 2, y: 3 }, 1, 2));
function d5(a = 1) { arguments[0] = 9; return a + ":" + arguments[0] + ":" + arguments.length; }
out.push(d5(), d5(2));
function d6(a, b = (() => arguments.length)()) { return a + b; }
out.push(d6(1), d6(1, 2), d6(1, undefined, 3));
function d7(a = 1, ...r) { return typeof arguments + a + r.length + d7.length; }
out.push(d7(), d7(undefined, 1, 2));
try { (function ({ x }, ...r) { return r; })(null, 1); } catch (e) { out.push(e.constructor.name); }
// Through the other ways in.
out.push(r2.call(null, 1, 2, 3), r2.apply(null, [1, 2, 3]), r2.bind(null, 9)(8, 7), d1.call(null, 4), d1.apply(null, [4, 5]));
function Point(x, ...r) { this.x = x; this.n = r.length; }
var p = new Point(1, 2, 3);
out.push(p.x + ":" + p.n);
out.push([1, 2].map(function (v, ...r) { return v + r.length + arguments.length; }).join());
out.push([[1, 2], [3]].map((v, ...r) => r.length).join());
class K { constructor(a, ...r) { this.s = a + r.join(); } }
out.push(new K(1, 2, 3).s);
var total = 0;
for (var j = 0; j < 300; j++) total += r2(j, j, j, j).length + d1(j).length;
out.push(total);
return out.join("|");
