// expect: Return: "15|34999999999.001|0.5,1.25,-2.75,0.001,35000000000|number,string,object,object,undefined,number|1,undefined,3,undefined,5|1,100,3,undefined,5|1,undefined,3,1000,5|1,undefined,3,1000,5|24|24|3|15|7.5|3|no throw|4|TypeError|4|1,2,3,4,,|79700|5710|90.000000000"
// Element reads and writes of arrays by computed integer keys in loops, over
// every kind of array the fast path meets: integers, doubles, strings and
// objects, holes answered by the prototype chain, an element accessor,
// arrays with named properties beside their elements, frozen arrays,
// appends at the end, a length cut mid-loop, and arrays made while others
// die so that the collector moves them between reads.
var out = [];
function sum(a) { var s = 0; for (var i = 0; i < a.length; i++) s += a[i]; return s; }
function copy(a) { var b = []; for (var i = 0; i < a.length; i++) b[i] = a[i]; return b; }
function show(a) { var t = []; for (var i = 0; i < a.length; i++) t.push(String(a[i])); return t.join(","); }
var ints = [1, 2, 3, 4, 5], dbl = [0.5, 1.25, -2.75, 1e-3, 3.5e10];
out.push(sum(ints), sum(dbl), copy(dbl).join(","));
var mixed = [1, "two", { v: 3 }, null, undefined, 2.5];
out.push(copy(mixed).map(function (x) { return typeof x; }).join(","));
var holes = [1, , 3, , 5];
out.push(show(holes));
Array.prototype[1] = 100; out.push(show(holes)); delete Array.prototype[1];
Object.prototype[3] = 1000; out.push(show(holes), show(copy(holes))); delete Object.prototype[3];
var acc = [1, 2, 3];
Object.defineProperty(acc, 1, { get: function () { return 20; }, configurable: true });
out.push(sum(acc));
var named = [7, 8, 9]; named.label = "n"; named.other = 2;
out.push(sum(named), copy(named).length);
var frozen = Object.freeze([4, 5, 6]);
out.push(sum(frozen));
function fill(a, n) { for (var i = 0; i < n; i++) a[i] = i * 0.5; return a; }
out.push(sum(fill([], 6)), sum(fill([9, 9], 4)));
try { fill(frozen, 2); out.push("no throw", frozen[0]); } catch (e) { out.push(e.constructor.name); }
function strictFill(a, n) { "use strict"; for (var i = 0; i < n; i++) a[i] = i * 0.5; return a; }
try { strictFill(frozen, 2); } catch (e) { out.push(e.constructor.name, frozen[0]); }
var cut = [1, 2, 3, 4, 5, 6], seen = [];
for (var i = 0; i < 6; i++) { if (i === 3) cut.length = 4; seen.push(cut[i]); }
out.push(seen.join(","));
var keep = [], total = 0;
for (var r = 0; r < 200; r++) {
  var a = [r, r + 0.5, r * 2];
  for (var j = 0; j < 20; j++) { var junk = [j, j + 0.25]; junk[2] = junk[0] + junk[1]; }
  if (r % 10 === 0) keep.push(a);
  total += a[0] + a[1] + a[2];
}
var kept = 0; for (var k = 0; k < keep.length; k++) kept += keep[k][1] + keep[k][2];
out.push(total, kept);
var grid = []; for (var g = 0; g < 36; g++) grid[g] = g / 7;
for (var it = 0; it < 4; it++) for (var c = 7; c < 29; c++) grid[c] = (grid[c] + 0.25 * (grid[c - 1] + grid[c + 1] + grid[c - 6] + grid[c + 6])) / 2;
out.push(sum(grid).toFixed(9));
return out.join("|");
