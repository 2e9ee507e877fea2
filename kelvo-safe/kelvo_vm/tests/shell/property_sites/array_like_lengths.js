// The Array methods read an array-like's "length" through its lookup cache:
// arguments objects and ordinary objects of one shape several times (later
// reads take the cached slot), then with "length" changed under the cache:
// overwritten, deleted, made a getter, moved to a prototype, not a number.
var out = (typeof print === "function") ? print : function (s) { console.log(s); };
var slice = Array.prototype.slice, join = Array.prototype.join, map = Array.prototype.map;
function args() { return arguments; }
function rounds(f) {
  var r;
  for (var i = 0; i < 4; i++) r = f();
  return r;
}
out("arguments " + rounds(function () { return JSON.stringify(slice.call(args(1, 2, 3, 4), 1)); }));
out("arguments empty " + rounds(function () { return JSON.stringify(slice.call(args())); }));
var a = args("a", "b", "c");
out("made " + rounds(function () { return join.call(a, "-"); }));
a.length = 2;
out("shortened " + rounds(function () { return join.call(a, "-"); }));
a.length = 5;
out("lengthened " + rounds(function () { return join.call(a, "-"); }));
delete a.length;
out("deleted " + rounds(function () { return join.call(a, "-") + "|" + slice.call(a).length; }));
Object.prototype.length = 2;
out("inherited " + rounds(function () { return join.call(a, "-") + "|" + join.call({ 0: "x", 1: "y", 2: "z" }, "+"); }));
delete Object.prototype.length;
var calls = 0;
Object.defineProperty(a, "length", { configurable: true, get: function () { calls++; return 1; } });
out("getter " + rounds(function () { return join.call(a, "-"); }) + " calls " + calls);
function like(n) { return { 0: "p", 1: "q", 2: "r", length: n }; }
var lengths = [3, 2, "2", 2.7, -1, NaN, null, undefined, { valueOf: function () { return 1; } }, "x"];
for (var i = 0; i < lengths.length; i++) {
  var o = like(lengths[i]);
  out("like " + String(lengths[i]) + " " + rounds(function () { return join.call(o, "") + "|" + map.call(o, function (v) { return v; }).length; }));
}
var proto = { length: 2 };
var child = Object.create(proto);
child[0] = "c0";
child[1] = "c1";
out("prototype " + rounds(function () { return join.call(child, ","); }));
proto.length = 1;
out("prototype changed " + rounds(function () { return join.call(child, ","); }));
Object.defineProperty(proto, "length", { get: function () { return this === child ? 2 : 0; } });
out("prototype getter " + rounds(function () { return join.call(child, ","); }));
try { slice.call({ get length() { throw new Error("no length"); } }); } catch (e) { out("thrown " + e.message); }
