// expect: Return: "0,8,20,36,56,80,108,140,176,216 | {\"a\":1,\"c\":3,\"d\":4,\"e\":5} | 2 | false/false | acde | 111 | 2 | abcd | {\"a\":1,\"b\":2,\"c\":3,\"d\":4,\"e\":5,\"f\":6,\"g\":7,\"h\":8,\"i\":9}"
// Keys added one by one at the same sites to many objects, growing their
// values through every small class (the third, fifth and later keys), with
// objects of the same shape whose earlier keys carry other attributes, a
// frozen one, a non-extensible one and one made through a literal.
function fill(o, n) {
  if (n > 0) o.a = 1;
  if (n > 1) o.b = 2;
  if (n > 2) o.c = 3;
  if (n > 3) o.d = 4;
  if (n > 4) o.e = 5;
  if (n > 5) o.f = 6;
  if (n > 6) o.g = 7;
  if (n > 7) o.h = 8;
  if (n > 8) o.i = 9;
  return o;
}
var sums = [];
for (var n = 0; n <= 9; n++) {
  var s = 0;
  for (var r = 0; r < 4; r++) {
    var o = fill({}, n);
    for (var k in o) s += o[k];
    s += Object.keys(o).length;
  }
  sums.push(s);
}
// The same shapes with attributes on the earlier keys: they keep them.
var ro = fill({}, 2);
Object.defineProperty(ro, "b", { writable: false, enumerable: false });
ro.c = 3;
ro.d = 4;
ro.e = 5;
ro.b = 20;
var d = Object.getOwnPropertyDescriptor(ro, "b");
var ac = fill({}, 4);
Object.defineProperty(ac, "a", { get: function () { return 100; }, configurable: true });
ac.e = 5;
ac.f = 6;
var frozen = Object.freeze(fill({}, 2));
fill(frozen, 6);
var sealed = Object.preventExtensions(fill({}, 4));
fill(sealed, 9);
var lit = fill({ a: 0, b: 0 }, 9);
return [sums.join(","), JSON.stringify(ro), ro.b, d.writable + "/" + d.enumerable, Object.keys(ro).join(""),
        ac.a + ac.e + ac.f, Object.keys(frozen).length, Object.keys(sealed).join(""), JSON.stringify(lit)].join(" | ");
