// expect: Return: "TypeError|TypeError|TypeError|TypeError|1|3|3,4|5|6|15|1|1|2|1|1|9|90000|X,2,P,4|11|NaN"
// Parameters that are patterns without expressions take their arguments in
// slots and bind each pattern from its slot: missing and extra arguments,
// the errors of undefined, null and non-iterable arguments, generators,
// async functions, class methods and arrows, the lengths, and an iterator
// argument closed by the array pattern; names that closures capture.
var out = [];
function a({ x }) { return x; }
function b([p, q], { r } = {}) { return p + q + (r || 0); }
function* g({ v }, [w]) { yield v; yield w; }
class C { constructor({ m }) { this.m = m; } get([n]) { return n; } }
var arrow = ({ z: [deep] }, second) => deep + second;
for (var f of [() => a(), () => a(null), () => b(1), () => arrow({})]) { try { f(); out.push("none"); } catch (e) { out.push(e.constructor.name); } }
out.push(a({ x: 1 }, 2, 3), b([1, 2]), [...g({ v: 3 }, [4])].join(), new C({ m: 5 }).m, new C({}).get([6]), arrow({ z: [7] }, 8), a.length, b.length, arrow.length);
var it = [1, 2, 3][Symbol.iterator](), closed = 0; it.return = function () { closed++; return {}; };
function firstOnly([one]) { return one; }
out.push(firstOnly(it), closed);
var seen = [];
async function later({ k }, [j]) { seen.push(k); await null; seen.push(j); }
later({ k: 9 }, [10]);
out.push(seen.join());
var sum = 0;
for (var i = 0; i < 300; i++) sum += a({ x: i }) + arrow({ z: [i] }, 1);
out.push(sum);
function captured({ x, y: [z] }, plain, { w }) { var get = () => [x, z, plain, w].join(); x = "X"; plain = "P"; return get(); }
var keep = ({ n }, m) => () => n + m;
out.push(captured({ x: 1, y: [2] }, 3, { w: 4 }), keep({ n: 5 }, 6)(), keep({ n: 7 })());
return out.join("|");
