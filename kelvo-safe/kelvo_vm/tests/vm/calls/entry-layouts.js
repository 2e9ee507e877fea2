// expect: Return: "10,11,12/20,21,22|1:undefined,1:number|3:undefined,3:undefined|4:undefined,5:number|2,undefined|8|10|7|8|14|3|6|5|3|12|3,6,9,12|012345678910111213141516171819/112345678910111213141516171819/212345678910111213141516171819"
// Entry layouts: a function's vars and captured parameters made in one step
// at each call, the var initialisers written through binding sites. Each
// call gets a fresh table, a direct eval or a catch parameter adds names or
// takes an initialiser past the layout, and the layout's answers hold when
// the one-step path is declined (the general mode) or collected across.
// (closure-environments.js has the list walk of the pattern bench.)
var out = [];
// Closures made in a loop over a let get a binding per iteration; over the
// call's var they share one.
function perIteration(base) {
  var shared = base, fns = [];
  for (let i = 0; i < 3; i++) fns.push(function () { return shared + i; });
  shared = base * 10;
  return fns.map(function (f) { return f(); }).join(",");
}
out.push(perIteration(1) + "/" + perIteration(2));
// A direct eval declares a var in the call's environment after the layout
// made its bindings; the next call starts without it.
function evalAdds(a, src) {
  var seen = function () { return a + ":" + typeof late; };
  var before = seen();
  eval(src);
  return before + "," + seen();
}
out.push(evalAdds(1, "var late = 2"), evalAdds(3, ""), evalAdds(4, "var late = 5; a = late"));
// A var initialiser inside a catch block whose parameter has the var's
// name writes the parameter; one in a nested block with its own captured
// let reaches the function's binding through it.
function catchVar() {
  var probe = function () { return e; };
  try { throw 1; } catch (e) { var e = 2; probe.inner = e; }
  return probe.inner + "," + probe();
}
function nestedVar(x) {
  var get = function () { return y; };
  { let z = x; var f2 = function () { return z; }; var y = z + f2(); }
  return get();
}
out.push(catchVar(), nestedVar(4), nestedVar(5));
// Parameters read through arguments beside their captured bindings.
function withArguments(a, b) {
  var sum = function () { return a + b; };
  return sum() + arguments.length + arguments[1];
}
function sloppyRead(a) { var f = function () { return a; }; return f() + arguments[0]; }
out.push(withArguments(1, 2), withArguments(1, 2, 3), sloppyRead(7));
// Duplicate, default and rest parameters and a parameter redeclared.
function dup(a, a) { var f = function () { return a; }; var t = 1; return f() + t; }
function defaults(a, b = a * 2) { var c = 3, f = function () { return a + b + c; }; return f(); }
function rest(a, ...more) { var n = more.length, f = function () { return a + n; }; return f(); }
function redeclared(a) { var a, b = a, f = function () { return a + b; }; return f(); }
out.push(dup(1, 2), defaults(1), defaults(1, 1), rest(1, 2, 3), redeclared(6));
// A generator's bindings outlive its suspensions.
function* gen(step) {
  var total = 0, add = function (x) { total += x * step; return total; };
  while (total < 10) yield add(1);
}
out.push(Array.from(gen(3)).join(","));
// More bindings than the table holds without its index.
function wide(p0, p1, p2, p3, p4, p5, p6, p7, p8, p9) {
  var v0 = 10, v1 = 11, v2 = 12, v3 = 13, v4 = 14, v5 = 15, v6 = 16, v7 = 17, v8 = 18, v9 = 19;
  return function () {
    return [p0, p1, p2, p3, p4, p5, p6, p7, p8, p9, v0, v1, v2, v3, v4, v5, v6, v7, v8, v9].join("");
  };
}
var ws = [];
for (var q = 0; q < 3; q++) ws.push(wide(q, 1, 2, 3, 4, 5, 6, 7, 8, 9));
out.push(ws.map(function (f) { return f(); }).join("/"));
return out.join("|");
