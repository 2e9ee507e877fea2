// expect: Return: "true,true,true,5,5,function,function,3,3,4,4,9,2"
// Callees the plain call may not enter inline, each called more than once
// (the later calls read what the first worked out): a class constructor
// throws, a generator, an async function, an arguments object and a default
// parameter take the general path.
class A { constructor(x) { this.x = x; } }
function f(x) { return x; }
var r = [];
for (var i = 0; i < 3; i++) { try { A(1); r.push("no"); } catch (e) { r.push(e instanceof TypeError); } }
function* g(x) { yield x; }
for (var i = 0; i < 2; i++) r.push(g(5).next().value);
async function h(x) { return x; }
for (var i = 0; i < 2; i++) r.push(typeof h(1).then);
function args() { return arguments.length; }
for (var i = 0; i < 2; i++) r.push(args(1, 2, 3));
function dflt(a = 4) { return a; }
for (var i = 0; i < 2; i++) r.push(dflt());
r.push(f(9), new A(2).x);
return r.join(",");
