// expect: Return: "5|NaN|3xy|2:3:1|pntrue|p:get|p:1:false|1:v|1:8:2|late:early|8:-2:10|2,6:5|6:2:1|5:1:6|2:1:3|2:4:1|2:1:2|7:5:1|2:2|-5:-5"
// Parameters and the arguments object of one call never alias: writes to either
// leave the other as the call began, in sloppy code too (the answers are the
// ones strict code gives). Parameters kept in stack slots beside the object,
// through closures, eval, generators, defaults, rest and destructuring.
var out = [];
function writeParameter(a, b) { a = "A"; b = "B"; return arguments[0] + arguments[1] + arguments.length; }
function writeElement(a, b) { arguments[0] = "x"; arguments[1] = "y"; return a + b + arguments[0] + arguments[1]; }
function writeMissing(a, b) { b = 2; arguments[1] = 3; return b + ":" + arguments[1] + ":" + arguments.length; }
out.push(writeParameter(1, 2), writeParameter(1), writeElement(1, 2), writeMissing(1));
function deleteThenWrite(a) { delete arguments[0]; arguments[0] = "n"; a = "p"; return a + arguments[0] + (0 in arguments); }
function toAccessor(a) {
  Object.defineProperty(arguments, "0", { get: function () { return "get"; }, configurable: true });
  a = "p";
  return a + ":" + arguments[0];
}
function toReadOnly(a) {
  Object.defineProperty(arguments, "0", { writable: false });
  a = "p";
  var wrote = Reflect.set(arguments, "0", "q");
  return a + ":" + arguments[0] + ":" + wrote;
}
function redefine(a) { Object.defineProperty(arguments, "0", { value: "v" }); return a + ":" + arguments[0]; }
out.push(deleteThenWrite(1), toAccessor(1), toReadOnly(1), redefine(1));
function escapeThenWrite(a) { var kept = arguments; a = 9; kept[1] = 8; return kept; }
var k = escapeThenWrite(1, 2);
out.push(k[0] + ":" + k[1] + ":" + k.length);
function laterArrow(a) { var g = () => a + ":" + arguments[0]; a = "late"; return g; }
out.push(laterArrow("early")());
function loop(n, step) { var t = 0; while (n > 0) { t += arguments.length; n -= step; } return t + ":" + n + ":" + arguments[0]; }
function* gen(a) { yield arguments.length; a = a + 1; yield a + ":" + arguments[0]; }
var it = gen(5, 6);
out.push(loop(10, 3), it.next().value + "," + it.next().value);
function captured(a) { var f = function () { return a; }; a = a * 3; return f() + ":" + arguments[0] + ":" + arguments.length; }
function viaEval(a) { eval("a = 5"); arguments[1] = 6; return a + ":" + arguments[0] + ":" + eval("arguments[1]"); }
function strictOwn(a) { "use strict"; a = 2; arguments[1] = 3; return a + ":" + arguments[0] + ":" + arguments[1]; }
function withDefault(a, b = 1) { a = 2; arguments[0] = 4; return a + ":" + arguments[0] + ":" + b; }
function withRest(a, ...r) { a = 2; return a + ":" + arguments[0] + ":" + r.length; }
function destructured({ p }, q) { q = 5; return p + ":" + q + ":" + arguments[1]; }
out.push(captured(2), viaEval(1), strictOwn(1), withDefault(1), withRest(1, 2, 3), destructured({ p: 7 }, 1));
function sub(a, b) { return arguments.length === 1 ? -a : a - b; }
function forward(a, b) { a = 100; return sub.apply(this, arguments) + ":" + sub(...arguments); }
out.push(forward(5, 3), forward(5));
return out.join("|");
