// expect: Return: "[]0/[]0 [_]1/[_]1 [_._._]3/[_._._]3 [_._._._._._]42/[_._._._._._]42 [_._._._._._]4096/[_._._._._._]4096 [_._._._._._]4097/[_._._._._._]4097 [_._._._._._]65536/[_._._._._._]65536 [_._._._._._]65537/[_._._._._._]65537 [_._._._._._]4294967295/[_._._._._._]4294967295 RangeError/RangeError RangeError/RangeError RangeError/RangeError []0/[]0 RangeError/RangeError [3]1/[3]1 [true]1/[true]1 [null]1/[null]1 []0 [1.2]2 [undefined]1 [_._._]3 []0/[2.3]2/[_._]2 [_._]2/[_._]2 82:42:true:0123456789 true:3:true:false true:true:2 t:3:true t:false p:true:false set7:false:8 false:true object:true:object:2 two:3:false m:true:true:4:[object Error] 0:3:true:string 6:object:false:g true 0,0,0:3:8 TypeError SyntaxError TypeError:TypeError:TypeError EvalError 4 90640 2 RangeError"
// no-stress
// `new` of builtin constructors, run in place or through the general
// construct path, and the call `Array(n)`: the objects, holes and errors.
var out = [];
function show(f) {
  try {
    var r = f();
    if (Array.isArray(r)) {
      var s = "";
      for (var i = 0; i < r.length && i < 6; i++) s += (i ? "." : "") + (i in r ? String(r[i]) : "_");
      return "[" + s + "]" + r.length;
    }
    return String(r);
  } catch (e) {
    return e.name;
  }
}
var lengths = [0, 1, 3, 42, 4096, 4097, 65536, 65537, 4294967295, -1, 1.5, NaN, -0, 4294967296, "3", true, null];
for (var k = 0; k < lengths.length; k++) {
  var n = lengths[k];
  out.push(show(function () { return new Array(n); }) + "/" + show(function () { return Array(n); }));
}
out.push(show(function () { return new Array(); }));
out.push(show(function () { return new Array(1, 2); }));
out.push(show(function () { return new Array(undefined); }));
out.push(show(function () { return new Array(...[3]); }));
out.push(show(function () { return Array(); }) + "/" + show(function () { return Array(2, 3); }) + "/" + show(function () { return Array.call(null, 2); }));
var holder = {A: Array};
out.push(show(function () { return holder.A(2); }) + "/" + show(function () { return new holder.A(2); }));
// Filled by index, forward and backward, then read.
var f = new Array(42);
for (var i = 0; i < 42; i++) f[i] = i * 2;
var b = new Array(10);
b[9] = 9;
for (var j = 8; j >= 0; j--) b[j] = b[j + 1] - 1;
out.push(f[41] + ":" + f.length + ":" + (40 in f) + ":" + b.join(""));
// A subclass and Reflect.construct with another new target keep the general path.
class Sub extends Array {}
var s = new Sub(3);
out.push((s instanceof Sub) + ":" + s.length + ":" + Array.isArray(s) + ":" + (0 in s));
var r = Reflect.construct(Array, [2], Object);
out.push((Object.getPrototypeOf(r) === Object.prototype) + ":" + Array.isArray(r) + ":" + r.length);
function Target() {}
Target.prototype = {tag: "t"};
var t = Reflect.construct(Array, [1, 2, 3], Target);
out.push(t.tag + ":" + t.length + ":" + Array.isArray(t));
var m = Reflect.construct(Map, [], Target);
out.push(m.tag + ":" + (m instanceof Map));
// Holes read through a prototype with an index property; a setter on the
// prototype runs for a store into a hole.
Array.prototype[1] = "p";
var h = new Array(3);
out.push(h[1] + ":" + (1 in h) + ":" + h.hasOwnProperty(1));
delete Array.prototype[1];
var log = "";
Object.defineProperty(Array.prototype, 2, {set: function (v) { log += "set" + v; }, configurable: true});
var g = new Array(4);
g[2] = 7;
g[3] = 8;
out.push(log + ":" + g.hasOwnProperty(2) + ":" + g[3]);
delete Array.prototype[2];
// A frozen array from the constructor refuses a store into its holes.
var z = Object.freeze(new Array(2));
z[0] = 1;
out.push(z.hasOwnProperty(0) + ":" + Object.isFrozen(z));
// The other constructors.
var o = {k: 1};
out.push(typeof new Object() + ":" + (new Object(o) === o) + ":" + typeof new Object(5) + ":" + new Object("ab").length);
out.push(new Map([[1, "one"], [2, "two"]]).get(2) + ":" + new Set([1, 1, 2, 3]).size + ":" + new WeakMap().has(o));
var e = new Error("m"), te = new TypeError("t"), re = new RangeError("r", {cause: 4});
out.push(e.message + ":" + (te instanceof TypeError) + ":" + (te instanceof Error) + ":" + re.cause + ":" + Object.prototype.toString.call(re));
out.push(new Date(0).getTime() + ":" + new Date(2020, 1, 3).getDate() + ":" + isNaN(new Date("x")) + ":" + typeof Date());
out.push(new Number(5) + 1 + ":" + typeof new String("s") + ":" + new Boolean(false).valueOf() + ":" + new RegExp("a+", "g").flags);
out.push(new Promise(function () {}) instanceof Promise);
out.push(show(function () { return new Uint8Array(3); }) + ":" + new Uint8Array(3).length + ":" + new ArrayBuffer(8).byteLength);
// Exceptions thrown mid-way, refusals and a rebound global.
out.push(show(function () { return new Map([1]); }));
out.push(show(function () { return new Set({[Symbol.iterator]() { throw new SyntaxError("x"); }}); }));
out.push(show(function () { return new Math.max(); }) + ":" + show(function () { return new Symbol(); }) + ":" + show(function () { return new BigInt(1); }));
out.push(show(function () { var add = Set.prototype.add; Set.prototype.add = function () { throw new EvalError(); }; try { return new Set([1]); } finally { Set.prototype.add = add; } }));
var SavedArray = Array;
Array = function (n) { return {made: n}; };
out.push(new Array(4).made);
Array = SavedArray;
// Many made in a loop, kept alive across collections.
var keep = [];
for (var q = 0; q < 300; q++) {
  var a = new Array(q % 7);
  a[0] = q;
  keep.push(a, new Map([[q, a]]), new Error(String(q)), new Object());
}
var sum = 0;
for (var q2 = 0; q2 < keep.length; q2 += 4) sum += keep[q2][0] + keep[q2 + 1].get(q2 / 4).length + Number(keep[q2 + 2].message);
out.push(sum);
// Deep in recursion, the stack overflow is still a RangeError.
function deep(d) { return d === 0 ? new Array(2).length : deep(d - 1); }
out.push(deep(500));
function tooDeep() { return new Array(tooDeep()); }
out.push(show(tooDeep));
return out.join(" ");
