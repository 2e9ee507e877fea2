// expect: Return: "3:bcd 4:abcd 2:cd 3:bcd 0: 3:abc 3:bcd 4:abcd 2:cd 3:bcd 0: 3:abc 3:bcd 4:abcd 2:cd 3:bcd 0: 3:abc | 4:23__ | 1:1 | 3:1_3 | 2:g2 | 2:23 | 2:89 | 0: | true3:123"
// Array.prototype.slice of an arguments object, copied from its slots while
// it keeps the shape it was made with and every element is a data property:
// bounds of every form, then objects that left that shape (a longer or
// shorter length, a deleted element, an accessor element, an added key) and
// a strict function's arguments.
const slice = Array.prototype.slice;
function show(a) {
  return a.length + ":" + Array.from(a, (x, i) => (i in a ? String(x) : "_")).join("");
}
function plain() {
  const r = [];
  for (let i = 0; i < 3; i++) {
    r.push(show(slice.call(arguments, 1)), show(slice.call(arguments)), show(slice.call(arguments, -2)),
           show(slice.call(arguments, 1, 10)), show(slice.call(arguments, 3, 1)), show(slice.call(arguments, 0, -1)));
  }
  return r.join(" ");
}
function longer() { arguments.length = 5; return show(slice.call(arguments, 1)); }
function shorter() { arguments.length = 1; return show(slice.call(arguments)); }
function deleted() { delete arguments[1]; return show(slice.call(arguments)); }
function accessor() {
  Object.defineProperty(arguments, 0, { get() { return "g"; } });
  return show(slice.call(arguments));
}
function added() { arguments.extra = 1; return show(slice.call(arguments, 1)); }
function strict() { "use strict"; return show(slice.call(arguments, 1)); }
function none() { return show(slice.call(arguments)); }
const out = [plain("a", "b", "c", "d"), longer(1, 2, 3), shorter(1, 2, 3), deleted(1, 2, 3), accessor(1, 2),
             added(1, 2, 3), strict(7, 8, 9), none()];
const copy = (function () { return slice.call(arguments); })(1, 2);
copy.push(3);
out.push(Array.isArray(copy) + show(copy));
return out.join(" | ");
