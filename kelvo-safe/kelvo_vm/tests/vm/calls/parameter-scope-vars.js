// expect: Return: "7|6,12|set,outer,body|3,9,3|4,5|3,3|30,0|4,|5|1,1,changed|object|2|undefined,1|4,5|ReferenceError|136050|8"
// Functions whose parameters have defaults or patterns: the body's vars in
// slots or in their own environment, the parameter closures seeing the
// parameters and never the body's vars, a var that shares a parameter's name
// starting with its value, direct eval in the parameters or the body, the
// arguments object, generators and async functions.
var v = "outer", out = [];
function plain(a, b = 2) { var s = a; for (var i = 0; i < 3; i++) s += b; return s; }
function pattern({ x }, [y] = [5]) { var w = x + y; let z = w * 2; return [w, z]; }
function sees(a, f = () => [a, v]) { var v = "body"; a = "set"; return f().concat(v); }
function shadow(a, f = () => a) { var a; var first = a; a = 9; return [first, a, f()]; }
function shadowPlain(a, b = 1) { var a; var first = a; a = a + b; return [first, a]; }
function captured(a = 1) { var c = a + 1; var g = () => c++; g(); return [c, g()]; }
function bothKinds(a, f = () => a) { var kept = 10, slot = 20; var g = () => kept; slot += g(); return [slot, f()]; }
function evalParam(a, b = eval("var e = 3; a + e")) { var e; return [b, e]; }
function evalBody(a = 1) { var q = 4; eval("q += a"); return q; }
function defaultsTdz(a = b, b = 1) { return a; }
function args(a, b = 2) { var n = arguments.length; arguments[0] = "changed"; return [a, n, arguments[0]]; }
function argsVar(a = 1) { var arguments; return typeof arguments; }
function fnDecl(a = 1) { var r = inner(); function inner() { return a + 1; } return r; }
function blockFn(a = 1) { var before = typeof blk; { function blk() { return a; } } return [before, blk()]; }
function* gen(a, b = a * 2) { var t = b; yield t; t += 1; yield t; }
async function later(a, { k } = { k: 7 }) { var m = a + k; seen.push(m); await null; seen.push(m + 1); }
out.push(plain(1), pattern({ x: 1 }).join(), sees("p").join(), shadow(3).join(), shadowPlain(4).join());
out.push(captured().join(), bothKinds(0).join(), evalParam(1).join(), evalBody(), args(1).join(), argsVar());
out.push(fnDecl(), blockFn().join(), [...gen(2)].join());
try { defaultsTdz(); out.push("no error"); } catch (e) { out.push(e.constructor.name); }
var loop = 0;
for (var r = 0; r < 300; r++) loop += pattern({ x: r }, [1])[1] + plain(r, 1);
out.push(loop);
var seen = [];
later(1);
out.push(seen.join());
return out.join("|");
