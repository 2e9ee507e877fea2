"use strict";
// Arguments objects of one size share one descriptor set for "length",
// "callee" and Symbol.iterator, apart from the set that functions of the same
// size share: functions made first, arguments objects of every small count
// made after them (and before them), then one object's attributes changed,
// which must leave the others and the functions as they were. Counts past
// the small ones take the general creation.
var out = (typeof print === "function") ? print : function (s) { console.log(s); };
function attrs(o) {
  return Reflect.ownKeys(o).map(function (k) {
    var d = Object.getOwnPropertyDescriptor(o, k);
    var kind = "value" in d ? (d.writable ? "w" : "-") : (typeof d.get === "function" ? "a" : "?");
    return String(k) + ":" + kind + (d.enumerable ? "e" : "-") + (d.configurable ? "c" : "-");
  }).join(" ");
}
function args() { return arguments; }
function withCount(n) {
  var list = [];
  for (var i = 0; i < n; i++) list.push(i * 10);
  return args.apply(null, list);
}
var counts = [0, 1, 2, 4, 5, 12, 13, 14, 20];
var functions = [function () {}, function (a) {}, function (a, b) {}];
for (var c = 0; c < counts.length; c++) {
  var n = counts[c];
  var made = [];
  for (var k = 0; k < 4; k++) made.push(withCount(n));
  // A fresh function between them takes its own set of the same size.
  functions.push(function (x) {});
  made.push(withCount(n));
  var first = attrs(made[0]);
  var same = made.every(function (a) { return attrs(a) === first; });
  // One object's "length" made read-only and one index made an accessor.
  Object.defineProperty(made[1], "length", { writable: false });
  if (n > 0) Object.defineProperty(made[2], "0", { get: function () { return "got"; } });
  var later = withCount(n);
  var values = [];
  for (var i = 0; i < n; i++) values.push(later[i]);
  out(n + ": " + (same ? "same" : "differ") + " | " + first.replace(/\d+:wec /g, "") + " | length " +
      later.length + " [" + values.join(",") + "]");
  var named = function (a) { return attrs(a).split(" ").filter(function (e) { return !/^\d/.test(e); }).join(" "); };
  out("  changed: " + named(made[1]) + (n > 0 ? " | " + attrs(made[2]).split(" ")[0] + "=" + made[2][0] : ""));
  out("  kept: " + [made[0], made[3], made[4], later].map(function (a) {
    return attrs(a) === first ? "plain" : attrs(a);
  }).join(" "));
  try { made[0].callee; out("  callee read"); } catch (e) { out("  callee: " + e.constructor.name); }
}
out("functions: " + functions.map(function (f) { return attrs(f); }).filter(function (s, i, all) {
  return all.indexOf(s) === i;
}).join(" | "));
