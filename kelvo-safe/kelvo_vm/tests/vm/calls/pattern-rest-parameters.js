// expect: Return: "1:0:|1:1:2|1:2:2,3|0:19:1,2,3,4,5,6,7,8,9,10,11,12,13,14,15,16,17,18,19|3|6|TypeError|1,2,3|1,,|0|3|2,3,1|2,3,1|true|1,x|true|1|2|132420|1:3:,,3"
// A rest parameter after pattern parameters, made from the call's
// arguments: none to twenty left, holes spread in, nested array and object
// patterns as the rest, the error of a pattern before it, a closure and a
// generator over it, each call's array its own, and the lengths.
var out = [];
function f(a, ...rest) { return a + ":" + rest.length + ":" + rest.join(","); }
function g({ x }, [y], ...rest) { return x + y + rest.length; }
function nested(a, ...[b, c]) { return [a, b, c].join(); }
function len(...{ length }) { return length; }
function captured(a, ...rest) { return () => rest.concat(a); }
function* gen(a, ...rest) { yield* rest; yield a; }
function fresh(...rest) { rest.push("x"); return rest; }
out.push(f(1), f(1, 2), f(1, 2, 3), f.apply(null, Array.from({ length: 20 }, function (_, i) { return i; })));
out.push(g({ x: 1 }, [2]), g({ x: 1 }, [2], 3, 4, 5));
try { g(null); } catch (e) { out.push(e.constructor.name); }
out.push(nested(1, 2, 3, 4), nested(1), len(), len(1, 2, 3), captured(1, 2, 3)().join(), [...gen(1, 2, 3)].join());
var r1 = fresh(1), r2 = fresh(1); out.push(r1 !== r2, r1.join(), Array.isArray(r1), f.length, g.length);
var total = 0;
for (var i = 0; i < 500; i++) total += f(i, i, i).length + g({ x: i }, [1], i, i);
out.push(total);
var holes = f(1, undefined, ...[, 3]);
out.push(holes);
return out.join("|");
