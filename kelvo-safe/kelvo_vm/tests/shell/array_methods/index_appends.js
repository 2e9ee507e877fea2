// `a[a.length] = v` appends as a one-value push does while nothing a script
// did can be observed; each change below comes after appends that took the
// direct step, and the next append must see it (sloppy code fails quietly,
// strict code throws).
var out = (typeof print === "function") ? print : function (s) { console.log(s); };
function attempt(f) { try { return String(f()); } catch (e) { return e.constructor.name; } }
function warm(a) { for (var i = 0; i < 8; i++) a[a.length] = i; return a; }
function show(a) { return a.length + " [" + Object.keys(a).join(",") + "]"; }
function append(a, v) { a[a.length] = v; return a.length; }
function appendStrict(a, v) { "use strict"; a[a.length] = v; return a.length; }
function appendByIndex(a, i, v) { a[i] = v; return a.length; }
var log = "";
function note(s) { log += (log ? ";" : "") + s; }
function taken() { var s = log; log = ""; return s; }

// Growth through every storage size, with values of each kind.
var grown = [];
for (var i = 0; i < 5000; i++) grown[i] = i % 3 === 0 ? i : i % 3 === 1 ? "s" + i : { v: i + 0.5 };
var total = 0;
for (var i = 0; i < grown.length; i++) total += typeof grown[i] === "number" ? grown[i] : grown[i].length || grown[i].v;
out("grown: " + grown.length + " " + total + " " + grown[4997].v);

// A setter at the next index on either prototype runs instead of a define.
[Array.prototype, Object.prototype].forEach(function (proto, n) {
  var a = warm([]);
  Object.defineProperty(proto, 8, { set: function (v) { note("set " + n + " " + v); }, configurable: true });
  append(a, "x");
  var own = a.hasOwnProperty(8);
  delete proto[8];
  Array.prototype.length = 0;
  append(a, "y");
  out("setter on prototype " + n + ": " + show(a) + " " + own + " " + a[8] + " " + taken());
});
// A read-only data property at the next index on either prototype.
[Array.prototype, Object.prototype].forEach(function (proto, n) {
  var a = warm([]);
  Object.defineProperty(proto, 8, { value: "p", writable: false, configurable: true });
  var sloppy = attempt(function () { return append(a, "x"); });
  var strict = attempt(function () { return appendStrict(a, "x"); });
  delete proto[8];
  Array.prototype.length = 0;
  out("read-only on prototype " + n + ": " + sloppy + " " + strict + " " + show(a) + " " + append(a, "z"));
});
// The array itself refuses: frozen, sealed, not extensible, a read-only length.
[Object.freeze, Object.seal, Object.preventExtensions, function (a) {
  Object.defineProperty(a, "length", { writable: false });
}].forEach(function (lock, n) {
  var a = warm([]);
  lock(a);
  var sloppy = attempt(function () { return append(a, "x"); });
  var strict = attempt(function () { return appendStrict(a, "x"); });
  out("locked " + n + ": " + sloppy + " " + strict + " " + show(a));
});
// An accessor element of its own, a prototype that is a proxy, a subclass.
var acc = warm([]);
Object.defineProperty(acc, 0, { get: function () { return "g"; }, set: function (v) { note("own " + v); } });
append(acc, "x");
acc[0] = "y";
out("accessor element: " + show(acc) + " " + acc[0] + " " + acc[8] + " " + taken());
var viaProxy = warm([]);
Object.setPrototypeOf(viaProxy, new Proxy([], {
  set: function (t, k, v, r) { note("trap " + k + " " + v); return true; }
}));
append(viaProxy, "x");
out("proxy prototype: " + show(viaProxy) + " " + taken());
class Sub extends Array {}
var sub = warm(new Sub());
append(sub, "x");
out("subclass: " + show(sub) + " " + (sub instanceof Sub));
// Holes stay holes; an index past the length is no append; the last index.
var holes = [1, , 3];
append(holes, 4);
appendByIndex(holes, 6, 7);
out("holes: " + show(holes) + " " + (1 in holes) + " " + (5 in holes));
var far = [];
far.length = 4294967294;
out("last index: " + attempt(function () { return appendByIndex(far, 4294967294, "z"); }) + " " +
    attempt(function () { return appendByIndex(far, 4294967295, "w"); }) + " " + far[4294967294] + " " + far[4294967295]);
var farStrict = [];
farStrict.length = 4294967295;
out("past the last: " + attempt(function () { return appendStrict(farStrict, "q"); }) + " " + farStrict.length);
