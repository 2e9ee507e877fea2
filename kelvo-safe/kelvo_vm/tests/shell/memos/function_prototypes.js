"use strict";
// Plain functions made one after another take the shapes of their fresh
// prototype object and of their own properties from the previous one: every
// function must still list "length", "name", "prototype" in that order with
// their attributes (strict code: no own "arguments" and "caller" anywhere), own a prototype of its own whose "constructor" is the
// function, and follow changes to Object.prototype and Function.prototype.
var out = (typeof print === "function") ? print : function (s) { console.log(s); };
function attrs(o, k) {
  var d = Object.getOwnPropertyDescriptor(o, k);
  if (!d) return k + ":-";
  return k + ":" + (d.writable ? "w" : "") + (d.enumerable ? "e" : "") + (d.configurable ? "c" : "");
}
function describe(f) {
  var keys = Reflect.ownKeys(f).map(String).join(",");
  var own = Reflect.ownKeys(f).map(function (k) { return attrs(f, k); }).join(" ");
  var p = f.prototype, line = keys + " | " + own;
  if (p !== Object(p)) {
    line += " | proto " + String(p);
  } else {
    line += " | proto " + Reflect.ownKeys(p).map(String).join(",") + " " + attrs(p, "constructor") +
      " ctor=" + (p.constructor === f) + " parent=" + (Object.getPrototypeOf(p) === Object.prototype) +
      " extensible=" + Object.isExtensible(p);
  }
  return line + " | fproto=" + (Object.getPrototypeOf(f) === Function.prototype) + " len=" + f.length +
    " name=" + JSON.stringify(f.name);
}
function make(kind, i) {
  switch (kind) {
    case "declared": { function g(a, b) { return a + b + i; } return g; }
    case "expression": return function (a) { return a + i; };
    case "named expression": return function named(a, b, c) { return named; };
    case "assigned": { var h; h = function () {}; return h; }
    case "in an object": return { m: function (x) {} }.m;
    case "computed name": return { ["k" + i]: function () {} }["k" + i];
    case "symbol name": { var s = Symbol("d" + i); return { [s]: function () {} }[s]; }
    case "arrow": return (a) => a;
    case "method": return { m() {} }.m;
    case "generator": return function* () {};
    case "async": return async function () {};
    case "class": return class C { constructor(a) {} };
    case "Function": return Function("a", "b", "'use strict'; return a");
    default: throw new Error(kind);
  }
}
var kinds = ["declared", "expression", "named expression", "assigned", "in an object", "computed name",
  "symbol name", "arrow", "method", "generator", "async", "class", "Function"];
for (var k = 0; k < kinds.length; k++) {
  var lines = [], distinct = true, prev;
  for (var i = 0; i < 6; i++) {
    var f = make(kinds[k], i);
    lines.push(describe(f).replace(/k\d|d\d/g, "#"));
    if (prev && prev.prototype !== undefined && prev.prototype === f.prototype) distinct = false;
    prev = f;
    var junk = [{ a: i }, "x" + i];
  }
  var same = lines.every(function (l) { return l === lines[0]; });
  out(kinds[k] + ": " + lines[0] + (same ? "" : " / differs: " + lines.join(" ; ")) + " distinct=" + distinct);
}

// Changing one function's properties leaves the next ones alone.
var changes = [
  ["prototype replaced", function (f) { f.prototype = 5; }],
  ["prototype deleted (refused)", function (f) { return Reflect.deleteProperty(f, "prototype"); }],
  ["length deleted", function (f) { return Reflect.deleteProperty(f, "length"); }],
  ["name redefined", function (f) { Object.defineProperty(f, "name", { value: "other", enumerable: true }); }],
  ["own key added", function (f) { f.extra = 1; }],
  ["frozen", function (f) { Object.freeze(f); }],
  ["prototype frozen", function (f) { Object.freeze(f.prototype); }],
  ["constructor deleted", function (f) { return Reflect.deleteProperty(f.prototype, "constructor"); }],
  ["prototype made non-writable", function (f) { Object.defineProperty(f, "prototype", { writable: false }); }],
];
for (var c = 0; c < changes.length; c++) {
  var f1 = function (a) {}, r = changes[c][1](f1), f2 = function (a) {};
  out(changes[c][0] + (r === undefined ? "" : " " + r) + ": " + describe(f1) + " || next: " + describe(f2) +
    " frozen=" + Object.isFrozen(f1) + "," + Object.isFrozen(f1.prototype === Object(f1.prototype) ? f1.prototype : {}));
}

// Changes to the prototypes the shapes start from.
Object.prototype.seen = "on Object.prototype";
Function.prototype.fseen = "on Function.prototype";
var after = function (a, b) {};
out("after adding: " + describe(after) + " " + after.prototype.seen + " " + after.fseen + " " +
  Object.keys(after).length + " " + JSON.stringify(Object.keys(after.prototype)));
delete Object.prototype.seen;
delete Function.prototype.fseen;
var base = {};
Object.setPrototypeOf(Function.prototype, base);
base.inherited = 7;
var later = function () {};
out("Function.prototype reparented: " + describe(later) + " " + later.inherited + " " + ("inherited" in later));
Object.setPrototypeOf(Function.prototype, Object.prototype);

// Construction, instanceof, for-in and JSON over fresh functions.
function P(x) { this.x = x; }
var o = new P(3);
out("construct: " + (o instanceof P) + " " + (Object.getPrototypeOf(o) === P.prototype) + " " + o.x + " " +
  JSON.stringify(o) + " " + JSON.stringify(P) + " " + JSON.stringify({ f: P }));
var listed = [];
for (var key in P) listed.push(key);
for (var key2 in P.prototype) listed.push(key2);
out("for-in: [" + listed.join(",") + "] keys: " + Object.keys(P).length + " " + Object.getOwnPropertyNames(P).join(",") +
  " has: " + P.hasOwnProperty("prototype") + " " + ("prototype" in P) + " " + Object.prototype.propertyIsEnumerable.call(P, "prototype"));
var many = [];
for (var n = 0; n < 100; n++) many.push(function () { return n; });
var ok = many.every(function (g, i) {
  return g.prototype.constructor === g && Object.getOwnPropertyNames(g).join() === "length,name,prototype" &&
    (i === 0 || g.prototype !== many[i - 1].prototype);
});
out("100 functions: " + ok);
