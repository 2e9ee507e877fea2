// splice on dense Arrays, which works on the element storage in place: every
// range shape, the removed array, the cases that leave the in-place path
// (holes, element attributes, a read-only length, prototype index keys, a
// species constructor, a length changed by an argument conversion) and long
// moves that cross the step-limit checks.
function show(label, a, r) { print(label + ": " + JSON.stringify(a) + " len " + a.length + " removed " + JSON.stringify(r) + " " + r.length); }
var cases = [[0, 2, 7, 8, 9], [1, 0, 5], [2, 3], [4, 1, 6], [0], [-2, 1], [3, 10, 1, 2], [5, 0, 1, 2, 3], [1, 2, 3, 4]];
for (var c = 0; c < cases.length; c++) {
  var a = [0, 1, 2, 3, 4, 5];
  var r = a.splice.apply(a, cases[c]);
  show("case " + c, a, r);
}
var b = [1, 2, 3]; var r2 = b.splice(); show("no args", b, r2);
var h = [1, , 3, 4]; show("holes", h, h.splice(1, 1, 9, 9));
var d = [1, 2, 3, 4]; Object.defineProperty(d, 1, {value: 7, writable: false, configurable: true, enumerable: true});
try { show("descriptor", d, d.splice(0, 1)); } catch (e) { print("descriptor: " + e.constructor.name + " " + JSON.stringify(d)); }
var f = [1, 2, 3, 4]; Object.defineProperty(f, "length", {writable: false});
try { f.splice(1, 1); } catch (e) { print("fixed length: " + e.constructor.name + " " + JSON.stringify(f)); }
class Sub extends Array {}
var s = Sub.from([1, 2, 3, 4, 5]); var sr = s.splice(1, 2, "x"); print("subclass " + JSON.stringify(s) + " " + (sr instanceof Sub) + " " + JSON.stringify(sr));
Array.prototype[7] = "proto";
var p = [0, 1, 2]; show("proto index", p, p.splice(1, 1, 5, 6, 7, 8, 9, 10));
delete Array.prototype[7];
var big = []; for (var i = 0; i < 10000; i++) big.push(i);
var sum = 0; for (i = 0; i < 300; i++) { var rr = big.splice((i * 37) % big.length, 3, i, i + 1); sum += rr[0] + rr.length; }
print("many: " + big.length + " " + sum + " " + big[0] + " " + big[big.length - 1] + " " + big[5000]);
var ctor = [1, 2, 3]; ctor.constructor = {}; ctor.constructor[Symbol.species] = function (n) { this.n = n; }; 
var cr = ctor.splice(0, 2); print("species: " + JSON.stringify(cr) + " " + JSON.stringify(ctor));
var g = [1, 2, 3, 4, 5]; var gr = g.splice({valueOf: function () { g.length = 2; return 1; }}, 2); show("shrunk by valueOf", g, gr);
