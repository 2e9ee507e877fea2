// expect: Return: "2:1:7:2:2|3,2,7,4|3,4,7,2|1,2,7,4|0|55|2461|6|x1;2;x3;4|p4q5|30"
// Callees that take their arguments as a list (defaults, `arguments`,
// destructuring, rest) one after another, so that each takes the list the
// last one gave back: a shorter call must not see the longer one's values,
// a callee reads its own list after inner calls have returned theirs, long
// lists, and throws that unwind frames holding lists.
function inner(a, b, c) { return a + b + c; }
function outer(x, y) { var t = inner(y, x, 1) + inner(1, 2, 3); return [x, y, t - 3, arguments.length, arguments[0]].join(":"); }
function defaults(a, b = a + 1, c = 7, d) { inner(a, a, a); return [a, b, c, arguments.length].join(); }
function sum() { var s = 0; for (var i = 0; i < arguments.length; i++) s += arguments[i] * (i + 1); return s; }
function rest(a, ...more) { sum(9, 9, 9); return a + more.length + (more.length ? more[more.length - 1] : 0); }
function thrower(n) { sum(n, n, n, n); if (n % 2) throw new Error("x" + n); return n; }
function caught(n, unused = 0) { try { return thrower(n) + unused; } catch (e) { return e.message; } }
function pick({ p }, [q]) { return "p" + p + "q" + q; }
var out = [];
out.push(outer(2, 1));
out.push(defaults(3, 2, 7, 1) + "|" + defaults(3, 4) + "|" + defaults(1, undefined, undefined, undefined));
out.push(sum());
out.push(sum(1, 2, 3, 4, 5));
var long = [];
for (var i = 0; i < 70; i++) long.push(i % 3);
out.push(sum.apply(null, long));
out.push(rest(1, 2, 3));
var t = [];
for (var k = 1; k <= 4; k++) t.push(caught(k));
out.push(t.join(";"));
out.push(pick({ p: 4 }, [5]));
var acc = 0;
for (var r = 0; r < 200; r++) acc += defaults(r).length > 0 ? 0 : 1;
out.push(acc + sum(5, 5, 5) + rest(0));
return out.join("|");
