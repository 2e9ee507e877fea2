// Object.prototype.toString reads Symbol.toStringTag through a lookup cache:
// each form is asked several times so that later calls take the cached
// answer, and the chain is then changed under it (a tag added to a
// prototype, replaced by a getter, deleted, an own tag, a prototype
// swapped), which the next call must see.
var out = (typeof print === "function") ? print : function (s) { console.log(s); };
var ts = Object.prototype.toString;
function tags(list) {
  var r = [];
  for (var round = 0; round < 3; round++) {
    for (var i = 0; i < list.length; i++) r.push(ts.call(list[i]));
  }
  return r.slice(r.length - list.length).join(" ");
}
function args() { return arguments; }
var bases = [undefined, null, 1, 1.5, "s", "", true, Symbol("q"), 10n, {}, [], [1, 2], args(1), function () {},
             new Date(0), /x/, new Error("e"), new Map(), new Set(), Object.create(null), new Uint8Array(2),
             Promise.resolve(), new Proxy([], {}), new Proxy({}, {}), Math, JSON, (function* () {})()];
out(tags(bases));

function P() {}
var a = new P(), b = new P();
b.extra = 1;
out("plain " + tags([a, b]));
P.prototype[Symbol.toStringTag] = "Pee";
out("on prototype " + tags([a, b]));
P.prototype[Symbol.toStringTag] = 42;
out("not a string " + tags([a, b]));
var calls = 0;
Object.defineProperty(P.prototype, Symbol.toStringTag, { configurable: true, get: function () { calls++; return "Got" + (this === a); } });
out("getter " + tags([a, b]) + " calls " + calls);
delete P.prototype[Symbol.toStringTag];
out("deleted " + tags([a, b]));
a[Symbol.toStringTag] = "Own";
out("own " + tags([a, b]));
Object.setPrototypeOf(b, { [Symbol.toStringTag]: "Swapped" });
out("swapped " + tags([a, b]));

// Tags on the built-in prototypes: an array's, a number's, a string's and a
// function's, given and taken away.
var arr = [3], fn = function () {};
out("before " + tags([arr, 7, "t", fn, true]));
Array.prototype[Symbol.toStringTag] = "Arr";
Number.prototype[Symbol.toStringTag] = "Num";
String.prototype[Symbol.toStringTag] = "Str";
Function.prototype[Symbol.toStringTag] = "Fun";
Boolean.prototype[Symbol.toStringTag] = "Boo";
out("tagged " + tags([arr, 7, "t", fn, true]));
Object.defineProperty(Number.prototype, Symbol.toStringTag, { configurable: true, get: function () { return typeof this; } });
Object.defineProperty(String.prototype, Symbol.toStringTag, { configurable: true, get: function () { "use strict"; return typeof this; } });
out("getters " + tags([7, "t"]));
delete Array.prototype[Symbol.toStringTag];
delete Number.prototype[Symbol.toStringTag];
delete String.prototype[Symbol.toStringTag];
delete Function.prototype[Symbol.toStringTag];
delete Boolean.prototype[Symbol.toStringTag];
out("untagged " + tags([arr, 7, "t", fn, true]));
Object.prototype[Symbol.toStringTag] = "Root";
out("root " + tags([{}, arr, 7, Object.create(null)]));
delete Object.prototype[Symbol.toStringTag];
out("root gone " + tags([{}, arr, 7]));

