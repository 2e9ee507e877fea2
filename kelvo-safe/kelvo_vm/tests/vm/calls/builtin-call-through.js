// expect: Return: "14,true,true,true,TypeError,TypeError,TypeError,thrown key,8,3,1,hasOwnProperty,function,true,truetruetruetruetruetrue,undefined,replaced/replaced/true"
// A builtin with a fast path called through Function.prototype.call, and
// reads of a builtin that has no own properties but "length" and "name":
// the answers in a loop, declined forms (a this that is undefined or null,
// no arguments, a throwing key), a getter and a replaced method on
// Function.prototype, and the builtin's own keys.
const out = [];
const hop = Object.prototype.hasOwnProperty;
const code = String.prototype.charCodeAt;
const o = { a: 1 };
let n = 0;
for (let i = 0; i < 5; i++) {
  if (hop.call(o, "a")) n++;
  if (hop.call(o, "b")) n += 10;
  n += code.call("abc", i % 3) - 96;
}
out.push(n);
out.push(hop.call([1, 2], 1), hop.call("str", "length"), hop.call(o, "a", "extra"));
for (const args of [[], [undefined, "a"], [null, "a"]]) {
  try {
    out.push(hop.call(...args));
  } catch (e) {
    out.push(e.constructor.name);
  }
}
try {
  hop.call(o, { toString() { throw "key"; } });
} catch (e) {
  out.push("thrown " + e);
}
out.push(Math.max.call(null, 2, 8, 5), Math.floor.call(undefined, 3.5));
out.push(hop.length, hop.name, typeof hop.apply, hop.bind === Function.prototype.bind);
Object.defineProperty(Function.prototype, "self", { get() { return this; }, configurable: true });
const seen = [];
for (let i = 0; i < 3; i++) seen.push(hop.self === hop, code.self === code);
out.push(seen.join(""));
delete Function.prototype.self;
out.push(String(hop.self));
const call = Function.prototype.call;
Function.prototype.call = function () { return "replaced"; };
const r = [];
for (let i = 0; i < 2; i++) r.push(hop.call(o, "a"));
Function.prototype.call = call;
r.push(hop.call(o, "a"));
out.push(r.join("/"));
return out.join(",");
