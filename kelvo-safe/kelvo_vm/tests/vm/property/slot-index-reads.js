// expect: Return: "3,b,2,,got 1,v,TypeError,TypeError,9,x"
// `a[i]` with both in registers: element, string and length reads inline;
// a getter, a key object converted at the read, a holey element, and the
// errors of an undefined or null base (before its key is converted) take the
// general path.
function at(a, i) { return a[i]; }
const out = [];
const arr = [1, 2, 3];
let sum = 0;
for (let i = 0; i < 3; i++) sum += at(arr, i) === i + 1 ? 1 : 0;
out.push(sum, at("abc", 1), at({ length: 2 }, "length"), at([1, , 3], 1));
out.push(at({ get g() { return "got 1"; } }, "g"));
out.push(at({ k: "v" }, { toString() { return "k"; } }));
try { at(undefined, 0); } catch (e) { out.push(e.constructor.name); }
try { at(null, { toString() { throw new Error("the base is checked first"); } }); } catch (e) { out.push(e.constructor.name); }
function sumAll(a) { let t = 0; for (let i = 0; i < a.length; i++) t += a[i]; return t; }
out.push(sumAll([2, 3, 4]), at(new Proxy({}, { get(t, k) { return k === "q" ? "x" : 0; } }), "q"));
return out.join();
