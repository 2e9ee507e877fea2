// Warm read sites whose base is a built-in function (its own properties on
// its backing object), each read once more through a computed key, which
// takes the general read: both must agree while the functions' properties
// are added, redefined as accessors, deleted and re-added in another order,
// while a site meets plain objects of other shapes between them, and after a
// built-in's prototype changes.
var names = ["keys", "isArray", "fromCharCode", "extra", "name", "length", "call"];
var bases = [Object, Array, String, Object.keys, Math.max];
function read(f) {
  var a = [f.keys, f.isArray, f.fromCharCode, f.extra, f.name, f.length, f.call];
  for (var j = 0; j < names.length; j++) {
    if (a[j] !== f[names[j]]) return "differs at " + names[j];
  }
  return a.map(function (v) { return typeof v === "function" ? "fn:" + v.name : String(v); }).join(",");
}
var seen = [];
function round(tag) {
  var line = [];
  for (var i = 0; i < bases.length; i++) line.push(read(bases[i]));
  seen.push(tag + " " + line.join(" | "));
}
for (var r = 0; r < 3; r++) round("start" + r);
Object.extra = 1;
String.extra = "s";
for (r = 0; r < 2; r++) round("added" + r);
Object.defineProperty(Object, "extra", { get: function () { return "got"; }, configurable: true });
round("accessor");
delete Object.extra;
delete String.extra;
round("deleted");
String.extra = 2; Object.extra = 3;
round("re-added");
var saved = Object.keys;
delete Object.keys;
round("no keys");
Object.keys = saved;
round("keys back");
Object.setPrototypeOf(Array, { keys: "from proto", extra: "proto extra" });
round("array proto");
Object.setPrototypeOf(Array, Function.prototype);
round("array proto back");

// One site meeting plain objects and built-ins in turn.
var mixed = [Object, { keys: 1 }, Array, { isArray: 2, keys: 3 }, String];
var out = [];
for (r = 0; r < 4; r++) {
  for (var i = 0; i < mixed.length; i++) out.push(String(mixed[i].keys === undefined ? "-" : typeof mixed[i].keys));
}
for (r = 0; r < 10; r++) out.push(Object.keys({ a: 1, b: 2 }).length + Array.isArray(out));
seen.push("mixed " + out.join(""));
for (var k = 0; k < seen.length; k++) print(seen[k]);
