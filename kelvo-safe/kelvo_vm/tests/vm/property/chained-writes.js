// expect: Return: "0even,5odd,10even,15odd,20even,25odd | set 7;idx v | false | 7 | 3/undefined/va | TypeError | vundefined | TypeError | y030/truezfalse/6false,x131/truehfalse/6false,y232/truehfalse/6false,x333/truehfalse/6false | 12 | TypeError | false/1v"
// Chained and conditional writes, which store through the reference the
// target made (`o.a = o.b = v`, `a[0] = c ? x : y`): adds at one site over
// many objects of one shape, then the cases where the add must not be taken
// (a setter or a read-only key gained by the prototype, an object that is
// not extensible) and array elements (in place, appended, into a hole, past
// the length, on a frozen array, with an index setter on a prototype).
function Node(v) { this.v = v; }
var made = [];
for (var i = 0; i < 6; i++) {
  var o = new Node(i);
  o.a = o.b = i * 2;
  o.c = i & 1 ? "odd" : "even";
  made.push(o.v + o.a + o.b + o.c);
}
var log = [];
Object.defineProperty(Node.prototype, "b", { set: function (x) { log.push("set " + x); }, configurable: true });
var s = new Node(9);
s.a = s.b = 7;
var hasOwnB = Object.prototype.hasOwnProperty.call(s, "b");
delete Node.prototype.b;
Object.defineProperty(Node.prototype, "b", { value: "ro", writable: false, configurable: true });
var r = new Node(1);
r.a = r.b = 3;
var strictRo = (function () { "use strict"; try { var q = new Node(2); q.a = q.b = 4; return "no throw"; } catch (e) { return e.constructor.name; } })();
delete Node.prototype.b;
var n = Object.preventExtensions(new Node(5));
n.a = n.b = 6;
var strictNe = (function () { "use strict"; try { var q = Object.preventExtensions({}); q.a = 1 ? 1 : 2; return "no throw"; } catch (e) { return e.constructor.name; } })();
var arrs = [];
for (var j = 0; j < 4; j++) {
  var a = [1, 2, 3];
  a[0] = j & 1 ? "x" : "y";
  a[3] = a[1] = j;
  var h = new Array(4);
  h[2] = j ? "h" : "z";
  var far = [];
  far[5] = far[0] = j;
  arrs.push(a.join("") + "/" + (2 in h) + h[2] + (1 in h) + "/" + far.length + (3 in far));
}
var frozen = Object.freeze([1, 2]);
frozen[0] = frozen[1] = 9;
var strictFrozen = (function () { "use strict"; try { frozen[1] = 1 ? 5 : 6; return "no throw"; } catch (e) { return e.constructor.name; } })();
Object.defineProperty(Array.prototype, "7", { set: function (x) { log.push("idx " + x); }, configurable: true });
var p = [];
p[7] = p[0] = "v";
var own7 = Object.prototype.hasOwnProperty.call(p, "7");
delete Array.prototype[7];
return [made.join(","), log.join(";"), hasOwnB, s.a, r.a + "/" + r.b + "/" + Object.keys(r).join(""), strictRo,
        Object.keys(n).join("") + n.a, strictNe, arrs.join(","), frozen.join(""), strictFrozen, own7 + "/" + p.length + p[0]].join(" | ");
