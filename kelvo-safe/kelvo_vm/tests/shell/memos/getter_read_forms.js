// Getters reached from each plain read form (a value in the result register,
// `this`, a local slot), read in loops while the accessor changes: a script
// getter that runs inline, one that needs the general entry (a default
// parameter, its arguments object), a builtin getter, a getter that throws
// mid-loop, allocates, reads another getter, or becomes a data property and
// back; receivers of several shapes come to the same sites.
if (typeof print !== "function") print = function (s) { console.log(s); };
function attempt(f) { try { return String(f()); } catch (e) { return e.constructor.name + ":" + e.message; } }

function P(v) { this.v = v; }
function define(get) { Object.defineProperty(P.prototype, "g", { get: get, configurable: true }); }
P.prototype.viaThis = function () { var s = []; for (var i = 0; i < 3; i++) s.push(this.g); return s.join(","); };
function viaResult(o) { var s = []; for (var i = 0; i < 3; i++) s.push(o.g); return s.join(","); }
function viaSlot(o) { var x = o, s = []; for (var i = 0; i < 3; i++) s.push(x.g); return s.join(","); }
function all(o) {
  return attempt(function () { return viaResult(o); }) + " | " + attempt(function () { return o.viaThis(); }) + " | " +
    attempt(function () { return viaSlot(o); });
}
var p = new P(1);

define(function () { return this.v + 1; });
print("inline: " + all(p));
define(function (d = 10) { return this.v + d; });
print("default parameter: " + all(p));
define(function () { return arguments.length + ":" + this.v; });
print("arguments: " + all(p));
define(Object.prototype.toString);
print("builtin: " + all(p));
define(function () { "use strict"; return typeof this + this.v; });
print("strict: " + all(p));
define(() => "arrow");
print("arrow: " + all(p));
var calls = 0;
define(function () { if (++calls % 2 === 0) throw new RangeError("even " + calls); return calls; });
print("throws every other call: " + all(p));
define(function () { var a = []; for (var i = 0; i < 50; i++) a.push({ i: i, s: "x" + i }); return a.length + this.v; });
print("allocates: " + all(p));
Object.defineProperty(P.prototype, "h", { get: function () { return "h" + this.v; }, configurable: true });
define(function () { return this.h + "/" + this.v; });
print("reads a getter: " + all(p));

// The accessor becomes a data property and back under warmed sites.
define(function () { return "getter " + this.v; });
print("warm: " + all(p));
Object.defineProperty(P.prototype, "g", { value: "data", configurable: true, writable: true });
print("data: " + all(p));
define(function () { return "getter again " + this.v; });
print("getter again: " + all(p));
var own = new P(2);
own.g = "own data";
print("own data over the getter: " + all(own) + " || " + all(p));
delete own.g;
print("own data deleted: " + all(own));

// Receivers of many shapes at the same sites.
var shapes = [];
for (var k = 0; k < 12; k++) {
  var o = new P(k);
  o["extra" + k] = k;
  if (k % 3 === 0) Object.defineProperty(o, "g", { get: function () { return "own getter " + this.v; }, configurable: true });
  shapes.push(o);
}
var lines = [];
for (var round = 0; round < 2; round++) for (var j = 0; j < shapes.length; j++) lines.push(all(shapes[j]));
print("shapes: " + lines.join(" ; "));

// A getter on a class (strict) and on an object literal, and a receiver
// whose prototype is swapped between reads.
class C { constructor(v) { this.v = v; } get g() { return "class " + this.v; } }
C.prototype.viaThis = P.prototype.viaThis;
print("class: " + all(new C(3)));
var lit = { v: 4, get g() { return "literal " + this.v; }, viaThis: P.prototype.viaThis };
print("literal: " + all(lit));
var swapped = new P(5);
print("before swap: " + all(swapped));
Object.setPrototypeOf(swapped, C.prototype);
print("after swap: " + all(swapped));
