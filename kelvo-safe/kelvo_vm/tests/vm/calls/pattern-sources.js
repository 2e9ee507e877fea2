// expect: Return: "3|2|x|function,function|function,function|undefined,function|d|Boolean|BigInt|TypeError|TypeError|TypeError|1|3|dflt|true|object|749500"
// The sources of object and array patterns in parameters and declarations:
// strings, numbers, booleans, symbols and big integers read through their
// wrappers, the errors of null, undefined and a non-iterable, defaults for
// missing properties, nested patterns with elisions, and many in a loop.
var out = [];
function len({ length }) { return length; }
function first([a]) { return a; }
function named({ toFixed, valueOf: v = "none" } = 5) { return typeof toFixed + "," + typeof v; }
function desc({ description }) { return description; }
function flag({ constructor: c }) { return c.name; }
out.push(len("abc"), len([1, 2]), first("xyz"), named(), named(1.5), named({}), desc(Symbol("d")), flag(true), flag(7n));
for (var bad of [null, undefined]) { try { len(bad); out.push("none"); } catch (e) { out.push(e.constructor.name); } }
try { first(5); } catch (e) { out.push(e.constructor.name); }
var o = { a: 1, b: { c: [2, 3] } };
var { a, b: { c: [, d] }, e = a === 1 ? "dflt" : "no", f = null } = o;
out.push(a, d, e, f === null, typeof f);
var sum = 0;
for (var i = 0; i < 1000; i++) { var { x = i, y: [z] = [i] } = i % 2 ? { x: 1 } : {}; sum += x + z; }
out.push(sum);
return out.join("|");
