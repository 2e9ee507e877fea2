// expect: Return: "3575,undefined|undefined,1|undefined,1|2,31,ug,ng,numberobject,stringobject,objectobject,u,g,0:,3:a/b/0,0:,3:a/b/1,0:,3:a/b/2,2,TypeError,15,0;1;2;at 3;at 4;,610,10p|3!,103,1|2,2:1/2,1|undefined,3:1//3,undefined|undefined,0:,undefined|undefined,0:,undefined|undefined,0:,a|b,2:a/b,5|6,4:5/6/7/8,1|2,2:1/2,1|undefined,3:1//3,undefined|undefined,0:,undefined|undefined,0:,undefined|undefined,0:,a|b,2:a/b,5|6,4:5/6/7/8,1|got,number,object,13,x|y,3:x/y/z,TypeError,at 9,13,s|undefined,17,3:[object Object]/1/2,[object Null] AB0 [object Array] AB1 [object Array] AB2,2,3,string,7,TypeError,TypeError,13,[object String],2:4/5,replaced true true/replaced true true/13,17"
// Calls through Function.prototype.call: script callees of every entry
// kind (fixed and kept arguments, sloppy and strict this, arrows, class
// constructors, generators), builtins reached through it, errors thrown
// in the callee, and a replaced or re-targeted call.
const out = [];
const o = { k: 10 };
function add(a, b) { return this.k + a + b; }
function strictThis() { "use strict"; return this === undefined ? "u" : this === null ? "n" : typeof this; }
function sloppyThis() { return this === globalThis ? "g" : typeof this; }
function count() { return arguments.length + ":" + Array.prototype.join.call(arguments, "/"); }
function pair(a, b) { return a + "|" + b; }
let s = 0;
for (let i = 0; i < 50; i++) s += add.call(o, i, 1) + 3 * add.call(o, 1, 1);
out.push(s);
out.push(pair.call(null), pair.call(null, 1), pair.call(null, 1, 2, 3), 1 + add.call(o, 2, 3) * 2);
for (const t of [undefined, null, 5, "x", o]) out.push(strictThis.call(t) + sloppyThis.call(t));
out.push(strictThis.call(), sloppyThis.call());
for (let i = 0; i < 3; i++) out.push(count.call(o), count.call(o, "a", "b", i));
const arrow = (a) => a + 1;
out.push(arrow.call(o, 1));
class C { constructor() { this.v = 1; } }
try { C.call(o); } catch (e) { out.push(e.constructor.name); }
function* gen(a) { yield this.k + a; }
out.push(gen.call(o, 5).next().value);
function thrower(x) { if (x > 2) throw new Error("at " + x); return x; }
let caught = "";
for (let i = 0; i < 5; i++) {
  try { caught += thrower.call(null, i) + ";"; } catch (e) { caught += e.message + ";"; }
}
out.push(caught);
function fib(n) { return n < 2 ? n : fib.call(null, n - 1) + fib.call(null, n - 2); }
out.push(fib.call(undefined, 15));
out.push(add.call(o, pair.call(null, "p", add.call({ k: 1 }, 1, 1)), "!"));
const bound = add.bind({ k: 100 }, 1);
out.push(bound.call(o, 2));
// Through apply: arrays (holes read as undefined), an arguments object,
// no list, an array-like, an accessor element, and a throwing callee.
const lists = [[1, 2], [1, , 3], [], null, undefined, { length: 2, 0: "a", 1: "b" }, [5, 6, 7, 8]];
for (let i = 0; i < 2; i++) for (const l of lists) out.push(pair.apply(null, l), count.apply(o, l));
const withGetter = [1, 2];
Object.defineProperty(withGetter, 1, { get() { return "got"; } });
out.push(pair.apply(o, withGetter), strictThis.apply(7, []), sloppyThis.apply(7, []), add.apply(o, [1, 2], "extra"));
(function () { out.push(pair.apply(null, arguments), count.apply(o, arguments)); })("x", "y", "z");
try { C.apply(o, []); } catch (e) { out.push(e.constructor.name); }
try { thrower.apply(null, [9]); } catch (e) { out.push(e.message); }
const spread = [o, 1, 2];
out.push(add.call(...spread), pair.call(...[null, "s"]), add.apply(...[o, [3, 4]]), count.call(o, ...spread));
// Builtins through call.
const toStr = Object.prototype.toString;
const seen = [];
for (let i = 0; i < 3; i++) seen.push(toStr.call(i ? [] : null), String.prototype.toUpperCase.call("ab" + i));
out.push(seen.join(" "));
out.push(Array.prototype.slice.call({ length: 3, 0: "a", 2: "c" }, 1).length, Array.call(null, 3).length,
         typeof Date.call(), Math.max.call(null, 1, 7, 3));
try { String.prototype.trim.call(null); } catch (e) { out.push(e.constructor.name); }
try { Function.prototype.call.call(1); } catch (e) { out.push(e.constructor.name); }
out.push(Function.prototype.call.call(add, o, 1, 2), Function.prototype.call.call(toStr, "s"));
(function () { out.push(count.call.apply(count, arguments)); })(o, 4, 5);
const call = Function.prototype.call;
Function.prototype.call = function (t) { return "replaced " + (this === add) + " " + (t === o); };
const r = [];
for (let i = 0; i < 2; i++) r.push(add.call(o, 1, 2));
Function.prototype.call = call;
r.push(add.call(o, 1, 2));
out.push(r.join("/"));
add.call = toStr.call;
out.push(add.call(o, 3, 4));
delete add.call;
return out.join(",");
