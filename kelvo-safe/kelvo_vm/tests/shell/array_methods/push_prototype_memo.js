// push's test that the array prototypes hold no index properties is
// remembered between pushes: each change below comes after pushes that
// filled the memo, and the next push must see it.
var out = (typeof print === "function") ? print : function (s) { console.log(s); };
function attempt(f) { try { return String(f()); } catch (e) { return e.constructor.name; } }
function warm(a) { for (var i = 0; i < 8; i++) a.push(i); return a; }
// Deleting Array.prototype's element leaves its length: set back to 0, so
// that the pushes after it take the direct path again.
function clear(proto, k) { delete proto[k]; Array.prototype.length = 0; }
function show(a) { return a.length + " [" + Object.keys(a).join(",") + "]"; }
var log = "";
function note(s) { log += (log ? ";" : "") + s; }
function taken() { var s = log; log = ""; return s; }
var push = Array.prototype.push;

// A setter at the next index on either prototype runs instead of a define.
[Array.prototype, Object.prototype].forEach(function (proto, n) {
  var a = warm([]);
  Object.defineProperty(proto, 8, { set: function (v) { note("set " + n + " " + v); }, configurable: true });
  a.push("x");
  var own = a.hasOwnProperty(8);
  clear(proto, 8);
  a.push("y");
  out("setter on prototype " + n + ": " + show(a) + " " + own + " " + a[9] + " " + taken());
});
// A data property at the next index, read-only: the push throws.
[Array.prototype, Object.prototype].forEach(function (proto, n) {
  var a = warm([]);
  Object.defineProperty(proto, 8, { value: "p", writable: false, configurable: true });
  var r = attempt(function () { return a.push("x"); });
  clear(proto, 8);
  out("read-only on prototype " + n + ": " + r + " " + show(a) + " " + attempt(function () { return a.push("z"); }));
});
// Indexed properties added, deleted and added again through the same keys.
for (var round = 0; round < 2; round++) {
  var a = warm([]);
  Object.defineProperty(Object.prototype, 8, { set: function (v) { note("again " + v); }, configurable: true });
  a.push("w");
  clear(Object.prototype, 8);
  a.push("v");
  out("round " + round + ": " + show(a) + " " + taken());
}
// An integer key that is not an index, and a plain integer key added with
// an assignment (a writable data property: the push defines an own one).
Object.prototype[4294967295] = "big";
var b = warm([]);
b.push("u");
clear(Object.prototype, 4294967295);
Array.prototype[8] = "inherited";
var c = warm([]);
c.push("t");
out("integer keys: " + show(b) + " " + show(c) + " " + c[8] + " " + c.hasOwnProperty(8));
clear(Array.prototype, 8);
// The prototypes changed: of the array, of Array.prototype, a proxy.
var proxied = [];
var trap = new Proxy({}, { set: function (t, k, v, r) { note("proxy set " + String(k)); return true; },
                          defineProperty: function (t, k, d) { note("proxy define " + String(k)); return Reflect.defineProperty(t, k, d); } });
var d = warm([]);
Object.setPrototypeOf(d, trap);
push.call(d, "s");
out("array on a proxy: " + show(d) + " " + taken());
var e = warm([]);
var arrayProto = Object.getPrototypeOf(Array.prototype);
Object.setPrototypeOf(Array.prototype, trap);
push.call(e, "r");
Object.setPrototypeOf(Array.prototype, arrayProto);
e.push("q");
out("Array.prototype on a proxy: " + show(e) + " " + taken());
var withSetter = { set 8(v) { note("own proto " + v); } };
var f = warm([]);
Object.setPrototypeOf(f, withSetter);
push.call(f, "p");
Object.setPrototypeOf(f, Array.prototype);
f.push("o");
out("array on an object with a setter: " + show(f) + " " + taken());
Object.setPrototypeOf(Array.prototype, withSetter);
var g = warm([]);
push.call(g, "n");
Object.setPrototypeOf(Array.prototype, arrayProto);
push.call(g, "m");
out("Array.prototype on an object with a setter: " + show(g) + " " + taken());
out("Object.prototype stays: " + attempt(function () { Object.setPrototypeOf(Object.prototype, {}); }));
// Holes, frozen, sealed and non-extensible arrays, a read-only length.
var h = warm([]);
h.length = 12;
h.push("l");
out("holes: " + show(h) + " " + (10 in h));
var frozen = Object.freeze(warm([]));
var sealed = Object.seal(warm([]));
var closed = Object.preventExtensions(warm([]));
var fixed = warm([]);
Object.defineProperty(fixed, "length", { writable: false });
[frozen, sealed, closed, fixed].forEach(function (x, n) {
  out("locked " + n + ": " + attempt(function () { return x.push(1); }) + " " + show(x));
});
// Non-extensible prototypes still let pushes define own elements.
Object.preventExtensions(Object.prototype);
var k = warm([]);
k.push("j");
out("non-extensible Object.prototype: " + show(k));
