// `a[i] = v` on a hole below the length stores in place while nothing a
// script did can be observed; each change below comes after stores that
// took the direct step, and the next store must see it (sloppy code fails
// quietly, strict code throws).
var out = (typeof print === "function") ? print : function (s) { console.log(s); };
function attempt(f) { try { return String(f()); } catch (e) { return e.constructor.name; } }
function store(a, i, v) { a[i] = v; return a[i]; }
function storeStrict(a, i, v) { "use strict"; a[i] = v; return a[i]; }
function holey(n) { var a = new Array(n); for (var i = 0; i < n; i += 2) store(a, i, i); return a; }
function show(a) { return a.length + " [" + Object.keys(a).join(",") + "]"; }
var log = "";
function note(s) { log += (log ? ";" : "") + s; }
function taken() { var s = log; log = ""; return s; }

// Filled by index from new Array(n), at every storage size, values of each kind.
[3, 42, 300, 1100].forEach(function (n) {
  var a = new Array(n), total = 0;
  for (var i = n - 1; i >= 0; i--) a[i] = i % 3 === 0 ? i : i % 3 === 1 ? "s" + i : { v: i };
  for (var i = 0; i < n; i++) total += typeof a[i] === "number" ? a[i] : typeof a[i] === "string" ? 1 : a[i].v;
  out("filled " + n + ": " + a.length + " " + total + " " + Object.keys(a).length + " " + (n - 1 in a));
});
// A setter, a read-only value and a getter at a hole's index on either prototype.
[Array.prototype, Object.prototype].forEach(function (proto, n) {
  var a = holey(8);
  Object.defineProperty(proto, 3, { set: function (v) { note("set " + n + " " + v); }, configurable: true });
  store(a, 3, "x");
  var own = a.hasOwnProperty(3);
  delete proto[3];
  store(a, 5, "y");
  out("setter on prototype " + n + ": " + show(a) + " " + own + " " + a[5] + " " + taken());
  var b = holey(8);
  Object.defineProperty(proto, 3, { value: "p", writable: false, configurable: true });
  var sloppy = attempt(function () { return store(b, 3, "x"); });
  var strict = attempt(function () { return storeStrict(b, 3, "x"); });
  delete proto[3];
  out("read-only on prototype " + n + ": " + sloppy + " " + strict + " " + show(b) + " " + store(b, 3, "z"));
});
// The array itself refuses: frozen, sealed, not extensible; a read-only
// length still takes stores below it.
[Object.freeze, Object.seal, Object.preventExtensions].forEach(function (lock, n) {
  var a = holey(8);
  lock(a);
  var sloppy = attempt(function () { return store(a, 3, "x"); });
  var strict = attempt(function () { return storeStrict(a, 3, "x"); });
  out("locked " + n + ": " + sloppy + " " + strict + " " + show(a));
});
var fixed = holey(8);
Object.defineProperty(fixed, "length", { writable: false });
out("read-only length: " + store(fixed, 3, "x") + " " + storeStrict(fixed, 5, "y") + " " + show(fixed));
// An accessor element of its own beside holes, a prototype that is a proxy,
// a subclass, an array with named properties of its own.
var acc = holey(8);
Object.defineProperty(acc, 1, { get: function () { return "g"; }, set: function (v) { note("own " + v); } });
store(acc, 1, "x");
store(acc, 3, "y");
out("accessor element: " + show(acc) + " " + acc[1] + " " + acc[3] + " " + taken());
var viaProxy = holey(8);
Object.setPrototypeOf(viaProxy, new Proxy([], {
  set: function (t, k, v, r) { note("trap " + k + " " + v); return true; }
}));
store(viaProxy, 3, "x");
out("proxy prototype: " + show(viaProxy) + " " + taken());
class Sub extends Array {}
var sub = new Sub(8);
store(sub, 3, "x");
out("subclass: " + show(sub) + " " + (sub instanceof Sub));
var named = holey(8);
named.tag = "t";
store(named, 3, "x");
out("named: " + show(named) + " " + named.tag);
// Holes beyond the storage of a long array, and an index at the length.
var long = [];
long.length = 100000000;
store(long, 99999999, "end");
store(long, 5, "five");
out("long: " + long.length + " " + long[99999999] + " " + long[5] + " " + (6 in long));
// Reads of holes and past the length see what the prototypes hold, and
// what a getter there gives; the same reads after it goes.
function read(a, i) { return a[i]; }
[Array.prototype, Object.prototype].forEach(function (proto, n) {
  var a = holey(8), empty = [];
  var before = [read(a, 3), read(a, 9), read(empty, 0)].join(",");
  Object.defineProperty(proto, 3, { get: function () { return "g" + n + (this === a); }, configurable: true });
  proto[9] = "p" + n;
  Object.defineProperty(proto, 0, { get: function () { return "e" + n + (this === empty); }, configurable: true });
  var during = [read(a, 3), read(a, 9), read(empty, 0), read(a, 2)].join(",");
  delete proto[3]; delete proto[9]; delete proto[0];
  out("hole reads " + n + ": " + before + " " + during + " " + [read(a, 3), read(a, 9), read(empty, 0)].join(","));
});
var withNamed = holey(8);
withNamed.tag = 1;
var withAccessor = holey(8);
Object.defineProperty(withAccessor, 3, { get: function () { return "own"; } });
var proxied = holey(8);
Object.setPrototypeOf(proxied, new Proxy([], { get: function (t, k) { return "trap " + String(k); } }));
out("hole reads of others: " + read(withNamed, 3) + " " + read(withAccessor, 3) + " " + read(withAccessor, 5) + " " +
    read(proxied, 3) + " " + read(proxied, 20) + " " + read(proxied, 2));
