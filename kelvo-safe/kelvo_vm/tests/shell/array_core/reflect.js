// The Reflect functions: their messages, key conversion and receivers.
function show(f) {
  try {
    var r = f();
    return typeof r === "object" && r !== null ? "object" : String(r);
  } catch (e) {
    return e.name + ": " + e.message;
  }
}
var keyReads = 0;
var key = {toString() { keyReads++; return "x"; }};
var target = {x: 1, get g() { "use strict"; return this === undefined ? "undefined this" : this === target ? "target" : "other"; }};
function F(a) { this.a = a; }
var cases = [
  ["apply(1)", function () { return Reflect.apply(1); }],
  ["apply on string list", function () { return Reflect.apply(function () {}, null, "s"); }],
  ["apply", function () { return Reflect.apply(function (x, y) { return this.v + x + y; }, {v: 1}, [2, 3]); }],
  ["construct arrow", function () { return Reflect.construct(() => 1, []); }],
  ["construct bad newTarget", function () { return Reflect.construct(F, [], 1); }],
  ["construct", function () { return Reflect.construct(F, [5]).a; }],
  ["construct newTarget", function () { function G() {} return Object.getPrototypeOf(Reflect.construct(F, [], G)) === G.prototype; }],
  ["get on 1", function () { return Reflect.get(1, key) + " reads " + keyReads; }],
  ["get object key", function () { return Reflect.get(target, key) + " reads " + keyReads; }],
  ["get receiver default", function () { return Reflect.get(target, "g"); }],
  ["get explicit undefined", function () { return Reflect.get(target, "g", undefined); }],
  ["set", function () { var o = {}; return Reflect.set(o, "k", 2) + " " + o.k; }],
  ["set receiver", function () { var r = {}; Reflect.set({}, "k", 3, r); return r.k; }],
  ["set read-only", function () { return Reflect.set(Object.defineProperty({}, "k", {value: 1}), "k", 2); }],
  ["has", function () { return Reflect.has({a: 1}, "a") + " " + Reflect.has({}, "toString") + " " + Reflect.has({}, "no"); }],
  ["defineProperty", function () { var o = {}; return Reflect.defineProperty(o, "p", {value: 4}) + " " + o.p + " " + Reflect.defineProperty(o, "p", {value: 5}); }],
  ["defineProperty bad attributes", function () { return Reflect.defineProperty({}, "p", 1); }],
  ["deleteProperty", function () { var o = {d: 1}; return Reflect.deleteProperty(o, "d") + " " + ("d" in o); }],
  ["getOwnPropertyDescriptor", function () { var d = Reflect.getOwnPropertyDescriptor({q: 7}, "q"); return d.value + " " + d.writable + " " + d.enumerable + " " + d.configurable; }],
  ["getOwnPropertyDescriptor absent", function () { return Reflect.getOwnPropertyDescriptor({}, "q"); }],
  ["getPrototypeOf", function () { return Reflect.getPrototypeOf([]) === Array.prototype; }],
  ["getPrototypeOf null", function () { return Reflect.getPrototypeOf(Object.create(null)); }],
  ["setPrototypeOf 1", function () { return Reflect.setPrototypeOf({}, 1); }],
  ["setPrototypeOf null", function () { return Reflect.setPrototypeOf({}, null); }],
  ["setPrototypeOf on 1", function () { return Reflect.setPrototypeOf(1, null); }],
  ["isExtensible", function () { return Reflect.isExtensible({}); }],
  ["preventExtensions", function () { var o = {}; return Reflect.preventExtensions(o) + " " + Reflect.isExtensible(o); }],
  ["preventExtensions on 1", function () { return Reflect.preventExtensions(1); }],
  ["ownKeys", function () { var k = Reflect.ownKeys({b: 1, 2: 0, a: 1, 0: 0, [Symbol.iterator]: 0}); return k.length + " " + k[0] + k[1] + k[2] + k[3] + " " + typeof k[0] + " " + typeof k[4]; }],
  ["ownKeys of array", function () { var k = Reflect.ownKeys([7, 8]); return k[0] + k[1] + k[2]; }],
  ["ownKeys on string", function () { return Reflect.ownKeys("s"); }],
  ["lengths", function () { return Reflect.defineProperty.length + " " + Reflect.apply.length + " " + Reflect.construct.length + " " + Reflect.set.length; }],
  ["toStringTag", function () { return Object.prototype.toString.call(Reflect); }],
];
for (var i = 0; i < cases.length; i++) print(cases[i][0] + " -> " + show(cases[i][1]));
