// expect: Return: "1|2|d,e|5|6|h|1,i|1;one;b,f,i;0;8;1,a,b,f|Pq,sp|Qp,s2|1800"
// Object patterns with a rest element: the rest leaves out exactly the keys
// its own pattern named (a nested pattern's keys stay in), in declarations,
// parameters and assignments, with a getter that runs in between; patterns
// without a rest read their keys alone.
function keys(o) { return Object.keys(o).join(","); }
var src = { a: 1, b: { c: 2, d: 3, e: 4 }, f: [5, { g: 6, h: 7 }], 1: "one", i: 8 };
var { a, b: { c, ...inner }, f: [first, { g, ...deep }], ...outer } = src;
var out = [a, c, keys(inner), first, g, keys(deep), keys(outer)];
function param({ a, 1: one, ...more }, [x, { i, ...r2 }] = [0, src]) { return [a, one, keys(more), x, i, keys(r2)].join(";"); }
out.push(param(src));
var seen = [];
var getterSource = { get p() { seen.push("p"); for (var n = 0; n < 50; n++) ({ n }); return "P"; }, q: "Q", s: "S" };
var { p, ...afterGetter } = getterSource;
out.push(p + keys(afterGetter) + seen.join());
var r3, q3;
({ q: q3, ...r3 } = getterSource);
out.push(q3 + keys(r3) + seen.length);
var plain = 0;
for (var k = 0; k < 200; k++) { var { a: pa, i: pi } = src; plain += pa + pi; }
out.push(plain);
return out.join("|");
