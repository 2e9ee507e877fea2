// expect: Return: "0,1,2,z,b-c,k0,-1,1.5,fromObj,__proto__,m,4294967295,z2=zero,one,two,0,1,0,neg,frac,o,own,fn,big,0+sym|m|true|S|0,1,2,z,b-c,k1,-1,1.5,fromObj,__proto__,m,4294967295,z2=zero,one,two,1,1,1,neg,frac,o,own,fn,big,1+sym|m|true|S|0,1,2,z,b-c,k2,-1,1.5,fromObj,__proto__,m,4294967295,z2=zero,one,two,2,1,2,neg,frac,o,own,fn,big,2+sym|m|true|S|a,b=2,4|data|{\"value\":\"data\",\"writable\":true,\"enumerable\":true,\"configurable\":true}|getter|p,q,r,s=1,3,4,5|true|2|true|3|40|39|3"
// Object literal properties of computed and non-name keys: integer keys
// first in key order, canonical numeric strings, negative and fractional
// numbers, symbols, an object key converted once, an own "__proto__",
// repeated keys (the first place, the last value), data over an accessor
// and an accessor over data, keys after a spread, the attributes, and
// prototype properties (read-only, a setter) that a define passes over.
var out = [];
var sym = Symbol("s"), calls = 0;
var keyObj = { toString: function () { calls++; return "fromObj"; } };
function show(o) {
  return Object.keys(o).join(",") + "=" + Object.keys(o).map(function (k) { return typeof o[k] === "function" ? "fn" : String(o[k]); }).join(",") +
    (Object.getOwnPropertySymbols(o).length ? "+sym" : "");
}
for (var i = 0; i < 3; i++) {
  var k = "k" + i;
  var o = { z: i, "b-c": 1, 2: "two", 0: "zero", [k]: i, "1": "one", [-1]: "neg", [1.5]: "frac", [sym]: "S",
    [keyObj]: "o", ["__proto__"]: "own", m() { return "m"; }, 4294967295: "big", z2: i };
  out.push(show(o) + "|" + o.m() + "|" + (Object.getPrototypeOf(o) === Object.prototype) + "|" + o[sym]);
}
var dup = { a: 1, [("a")]: 2, b: 3, ["b"]: 4 };
out.push(show(dup));
var acc = { get x() { return "getter"; }, ["x"]: "data" };
out.push(acc.x, JSON.stringify(Object.getOwnPropertyDescriptor(acc, "x")));
var acc2 = { ["y"]: "data", get y() { return "getter"; } };
out.push(acc2.y);
var spread = { ...{ p: 1, q: 2 }, ["q"]: 3, r: 4, ["s"]: 5 };
out.push(show(spread));
var d = Object.getOwnPropertyDescriptor({ ["w"]: 1 }, "w");
out.push(d.writable && d.enumerable && d.configurable);
Object.defineProperty(Object.prototype, "ro", { value: 1, writable: false, configurable: true });
var shadow = { ["ro"]: 2 }; out.push(shadow.ro, Object.prototype.hasOwnProperty.call(shadow, "ro"));
delete Object.prototype.ro;
Object.defineProperty(Object.prototype, "setter", { set: function () { out.push("setter ran"); }, configurable: true });
var noSetter = { ["setter"]: 3 }; out.push(noSetter.setter);
delete Object.prototype.setter;
var many = {}; for (var i = 0; i < 40; i++) many = { ["n" + i]: i, prev: many };
var depth = 0; for (var m = many; m.prev; m = m.prev) depth++;
out.push(depth, many.n39, calls);
return out.join("|");
