// lastIndexOf on its storage scan and its generic path; keys and values.
function show(f) {
  try {
    return String(f());
  } catch (e) {
    return e.name + ": " + e.message;
  }
}
var dense = [1, 2, 3, 4];
// The same elements as an array-like object: the generic path.
var like = {length: 4, 0: 1, 1: 2, 2: 3, 3: 4};
var lastIndexOf = Array.prototype.lastIndexOf;
var starts = [
  ["absent", []],
  ["-1", [-1]],
  ["-4", [-4]],
  ["-5 (below -length)", [-5]],
  ["undefined", [undefined]],
  ["2", [2]],
  ["99", [99]],
  ["1.5", [1.5]],
  ["-Infinity", [-Infinity]],
  ["'3'", ["3"]],
];
for (var i = 0; i < starts.length; i++) {
  var row = "fromIndex " + starts[i][0] + ":";
  for (var search = 1; search <= 4; search++) {
    var a = starts[i][1];
    var onArray = a.length === 0 ? dense.lastIndexOf(search) : dense.lastIndexOf(search, a[0]);
    var onLike = a.length === 0 ? lastIndexOf.call(like, search) : lastIndexOf.call(like, search, a[0]);
    row += " " + onArray + (onArray === onLike ? "" : "/" + onLike);
  }
  print(row);
}
print("NaN: " + [NaN].lastIndexOf(NaN) + ", -0 for +0: " + [-0, 1].lastIndexOf(0) + ", +0 for -0: " + [0].lastIndexOf(-0));
print("empty: " + [].lastIndexOf(undefined) + " " + lastIndexOf.call({length: 0}, undefined, {valueOf() { throw new Error("read"); }}));
// A hole whose index the prototype holds is found through the generic path.
Array.prototype[1] = "p";
print("inherited at hole: " + [0, , 2].lastIndexOf("p") + " " + [0, , 2].lastIndexOf("p", 0));
delete Array.prototype[1];
print("hole only: " + [0, , 2].lastIndexOf(undefined));
var reads = "";
var logged = {get length() { reads += "length "; return 2; }, get 0() { reads += "0 "; return "x"; }};
print("generic reads: " + lastIndexOf.call(logged, "x") + " [" + reads + "]");
print("fromIndex throws: " + show(function () { return [1].lastIndexOf(1, {valueOf() { throw new Error("valueOf"); }}); }));
print("on undefined: " + show(function () { return lastIndexOf.call(undefined, 1); }));

// keys and values refuse primitives and read nothing of an object.
print("keys on string: " + show(function () { return Array.prototype.keys.call("ab"); }));
print("values on number: " + show(function () { return Array.prototype.values.call(1); }));
print("values on undefined: " + show(function () { return Array.prototype.values.call(undefined); }));
var touched = "";
var watched = {get length() { touched += "length "; return 1; }, get 0() { touched += "0 "; return "v"; }};
var it = Array.prototype.values.call(watched);
print("values made: [" + touched + "] " + Object.prototype.toString.call(it));
var step = it.next();
print("first step: " + step.value + " " + step.done + " [" + touched + "]");
var keys = Array.prototype.keys.call({length: 2});
print("keys: " + keys.next().value + " " + keys.next().value + " " + keys.next().done);
print("same function: " + (Array.prototype[Symbol.iterator] === Array.prototype.values));
var spread = [...[1, 2, 3].values()];
print("spread: " + spread.length + " " + spread[2]);
