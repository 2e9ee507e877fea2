"use strict";
// Plain functions made in a row share one descriptor set for their own
// properties and one for their prototype's "constructor": changing one
// function's attributes (or its prototype's) must leave the functions made
// before and after it as they were, whatever kind of function or object was
// made in between.
var out = (typeof print === "function") ? print : function (s) { console.log(s); };
function attrs(o) {
  return Reflect.ownKeys(o).map(function (k) {
    var d = Object.getOwnPropertyDescriptor(o, k);
    return String(k) + ":" + ("value" in d ? (d.writable ? "w" : "-") : "a") + (d.enumerable ? "e" : "-") +
      (d.configurable ? "c" : "-");
  }).join(" ");
}
function describe(f) {
  var p = f.prototype;
  return attrs(f) + " / " + (p === Object(p) ? attrs(p) + (p.constructor === f ? "" : " foreign") : String(p));
}
var changes = [
  ["prototype read-only", function (f) { Object.defineProperty(f, "prototype", { writable: false }); }],
  ["constructor hidden no more", function (f) { Object.defineProperty(f.prototype, "constructor", { enumerable: true }); }],
  ["constructor read-only", function (f) { Object.defineProperty(f.prototype, "constructor", { writable: false }); }],
  ["constructor an accessor", function (f) { Object.defineProperty(f.prototype, "constructor", { get: function () { return 1; } }); }],
  ["name made writable", function (f) { Object.defineProperty(f, "name", { writable: true }); }],
  ["length deleted", function (f) { delete f.length; }],
  ["sealed", function (f) { Object.seal(f); Object.seal(f.prototype); }],
  ["frozen", function (f) { Object.freeze(f); Object.freeze(f.prototype); }],
  ["prototype replaced", function (f) { f.prototype = { constructor: f }; }],
];
var between = [
  ["nothing", function () {}],
  ["a class", function () { return class { constructor(a, b) {} }; }],
  ["a generator", function () { return function* (a) {}; }],
  ["an arrow", function () { return (a) => a; }],
  ["a bound function", function () { return function (a, b) {}.bind(null, 1); }],
  ["objects with read-only keys", function () {
    var a = Object.defineProperty({}, "k", { value: 1 });
    return Object.defineProperties({}, { x: { value: 1 }, y: { value: 2, enumerable: true }, z: { value: 3, writable: true } }) && a;
  }],
  ["arguments", function () { return (function () { return arguments; })(1, 2, 3); }],
];
for (var b = 0; b < between.length; b++) {
  var lines = [];
  for (var c = 0; c < changes.length; c++) {
    var before = function (x) {}, kept = between[b][1](), changed = function (x, y) {};
    var junk = [{ i: c }, "s" + c];
    changes[c][1](changed);
    var after = function (x, y, z) {};
    var plain = describe(before) === describe(after) && describe(before) === describe(function () {});
    lines.push(changes[c][0] + ": " + describe(changed) + (plain ? "" : " | before " + describe(before) + " | after " + describe(after)));
  }
  out("between: " + between[b][0]);
  for (var l = 0; l < lines.length; l++) out("  " + lines[l]);
}
// A function made inside a constructor call, instanceof and `new` over
// functions whose prototype changed after they were made in a row.
var made = [];
for (var i = 0; i < 5; i++) made.push(function (v) { this.v = v; });
made[2].prototype = Object.create(null);
Object.defineProperty(made[3].prototype, "constructor", { value: made[0] });
var lines2 = made.map(function (F, i) {
  var o = new F(i);
  return i + ":" + (o instanceof F) + "," + (Object.getPrototypeOf(o) === F.prototype) + "," + (o.constructor === F) + "," + describe(F);
});
out("construct: " + lines2.join(" ; "));
