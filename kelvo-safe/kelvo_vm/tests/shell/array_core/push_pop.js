// push and pop on arrays and array-likes, their direct and generic paths.
function show(f) {
  try {
    return String(f());
  } catch (e) {
    return e.name + ": " + e.message;
  }
}
function dump(a) {
  var out = "[";
  for (var i = 0; i < a.length; i++) out += (i ? "," : "") + (i in a ? String(a[i]) : "<hole>");
  return out + "] length " + a.length;
}
var frozen = Object.defineProperty([1, 2], "0", {writable: false});
Object.defineProperty(frozen, "length", {writable: false});
var readOnlyLength = Object.defineProperty([1, 2], "length", {writable: false});
var emptyReadOnly = Object.defineProperty([], "length", {writable: false});
var plain = {};
var huge = {length: 9007199254740991};
var arrayLike = {length: 2, 0: "a", 1: "b"};
var cases = [
  ["push() on [1, 2]", function () { var a = [1, 2]; return a.push() + " " + dump(a); }],
  ["push(3, 4) on [1, 2]", function () { var a = [1, 2]; return a.push(3, 4) + " " + dump(a); }],
  ["push() on {}", function () { return Array.prototype.push.call(plain) + " length " + plain.length; }],
  ["push(1) on read-only length", function () { return frozen.push(1); }],
  ["frozen after", function () { return dump(frozen); }],
  ["push(1) at 2^53-1", function () { return Array.prototype.push.call(huge, 1); }],
  ["huge after", function () { return huge.length + " " + (9007199254740991 in huge); }],
  ["push on array-like", function () { return Array.prototype.push.call(arrayLike, "c") + " " + arrayLike[2] + " " + arrayLike.length; }],
  ["pop() on []", function () { var a = []; return a.pop() + " " + dump(a); }],
  ["pop() on empty read-only length", function () { return emptyReadOnly.pop(); }],
  ["pop() on read-only length", function () { return readOnlyLength.pop(); }],
  ["read-only after", function () { return dump(readOnlyLength); }],
  ["pop on array-like", function () { return Array.prototype.pop.call(arrayLike) + " " + arrayLike.length + " " + (3 in arrayLike); }],
  ["pop on {}", function () { var o = {}; return Array.prototype.pop.call(o) + " length " + o.length; }],
  ["pop on undefined", function () { return Array.prototype.pop.call(undefined); }],
  ["push on null", function () { return Array.prototype.push.call(null, 1); }],
];
for (var i = 0; i < cases.length; i++) print(cases[i][0] + " -> " + show(cases[i][1]));

// A hole at the end reads the prototype's element; the prototype keeps it.
var b = [1, , 3];
Array.prototype[1] = "p";
print("pop through hole: " + b.pop() + " " + b.pop() + " " + b.length + " " + Array.prototype[1]);
// With an inherited index, push takes the generic path and gives the same array.
var viaMethod = [0];
var viaCall = [0];
for (var k = 1; k < 6; k++) {
  viaMethod.push(k);
  Array.prototype.push.call(viaCall, k);
}
print("generic push: " + dump(viaMethod) + " / " + dump(viaCall));
delete Array.prototype[1];
var direct = [];
for (var j = 0; j < 5; j++) direct.push(j * 2);
print("direct push: " + dump(direct) + " pops " + direct.pop() + " " + direct.pop() + " " + dump(direct));
