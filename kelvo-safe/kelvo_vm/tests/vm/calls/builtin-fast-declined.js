// expect: Return: "o1,o2,o3,NaN,98,241,NaN,NaN,NaN,111,2,3,91,5,2,string,8"
// Builtins with a fast-path id in the call forms whose offer declines or
// whose this comes from a reference: Function.prototype.call (whose id no
// fast path answers) as a method, through call and stored; charCodeAt of a
// position that is no Integer or lies outside; push of two values; calls
// through a with-object reference (the object is this) and a stored builtin
// called plainly (this undefined).
const out = [];
function f(x) { return (this === undefined ? "u" : this.n) + x; }
const o = { n: "o" };
out.push(f.call(o, 1));
out.push(Function.prototype.call.call(f, o, 2));
const call = f.call;
out.push(call.call(f, o, 3));
out.push(f.call(undefined, 4));
const s = "bñ" + "o".repeat(3);
out.push(s.charCodeAt(0), s.charCodeAt(1), s.charCodeAt(-1), s.charCodeAt(5), s.charCodeAt(2 ** 40));
out.push(s.charCodeAt(2.5));
const a = [];
out.push(a.push(1, 2), a.push(3));
const box = { charCodeAt: String.prototype.charCodeAt, max: Math.max, who: Object.prototype.toString };
with (box) {
  out.push(charCodeAt(0));
  out.push(max(2, 5));
}
with (a) {
  out.push(indexOf(3));
}
const who = Object.prototype.toString;
out.push(typeof who());
with (Math) {
  out.push(pow(2, 3));
}
return out.join();
