// The delete and in operators on ordinary objects, which the interpreter
// answers itself, beside every kind it leaves to the general path. Each case
// runs three rounds, so that a shape's remembered delete and the ordinary
// chain walk of `in` are used again after their first fill, and then the
// objects change under them.
var out = (typeof print === "function") ? print : function (s) { console.log(s); };
function show(v) {
  if (typeof v === "symbol") return v.toString();
  if (Array.isArray(v)) return "[" + v.map(show).join(",") + "]";
  return typeof v === "string" ? JSON.stringify(v) : String(v);
}
function keys(o) { return Reflect.ownKeys(o).map(show).join(","); }
function attempt(f) {
  try { return show(f()); } catch (e) { return e.constructor.name; }
}

// Named deletes: present, absent, re-added, and the add that follows.
for (var round = 0; round < 3; round++) {
  var o = {a: 1, b: 2, c: 3};
  var r = [delete o.a, delete o.a, delete o.zz, "a" in o, "b" in o];
  o.a = 4;
  o.d = 5;
  r.push(delete o.c, keys(o), JSON.stringify(o));
  var walked = [];
  for (var k in o) walked.push(k);
  r.push(walked.join(","), Object.keys(o).join(","), Object.entries(o).join(";"));
  out("named " + round + ": " + r.map(show).join(" "));
}

// The same shape losing a different key each time, and shapes that share
// the low bits of their index.
for (round = 0; round < 3; round++) {
  var line = [];
  ["p", "q", "r", "s"].forEach(function (name) {
    var x = {p: 1, q: 2, r: 3, s: 4};
    delete x[name];
    x.t = 9;
    line.push(keys(x) + "=" + Object.values(x).join(""));
  });
  var y = {u: 1}, z = {u: 1, v: 2, w: 3};
  delete y.u;
  delete z.v;
  line.push(keys(y), keys(z), "u" in y, "u" in z, "v" in z);
  out("positions " + round + ": " + line.join(" "));
}

// Keys that may not be deleted: sloppy answers false, strict throws.
function sloppyDelete(o) { return delete o.fixed; }
function strictDelete(o) { "use strict"; return delete o.fixed; }
for (round = 0; round < 3; round++) {
  var fixed = {a: 1};
  Object.defineProperty(fixed, "fixed", {value: 1, enumerable: true});
  var frozen = Object.freeze({fixed: 1, other: 2});
  var sealed = Object.seal({fixed: 1});
  var closed = Object.preventExtensions({fixed: 1, other: 2});
  out("fixed " + round + ": " + [
    attempt(function () { return sloppyDelete(fixed); }),
    attempt(function () { return strictDelete(fixed); }),
    attempt(function () { return sloppyDelete(frozen); }),
    attempt(function () { return strictDelete(frozen); }),
    attempt(function () { "use strict"; return delete frozen.missing; }),
    attempt(function () { return sloppyDelete(sealed); }),
    attempt(function () { return strictDelete(sealed); }),
    attempt(function () { return strictDelete(closed); }),
    attempt(function () { "use strict"; closed.fixed = 3; return closed.fixed; }),
    attempt(function () { "use strict"; closed.fresh = 1; return closed.fresh; }),
    keys(fixed), keys(frozen), keys(closed), Object.isFrozen(frozen), Object.isExtensible(closed)
  ].join(" "));
}

// Accessors, index keys and symbols on ordinary objects.
var sym = Symbol("s"), other = Symbol("t");
for (round = 0; round < 3; round++) {
  var calls = 0;
  var acc = {get g() { calls++; return 1; }, set g(v) { calls++; }, 0: "zero", 7: "seven", x: 1};
  acc[sym] = "sym";
  var line2 = [delete acc.g, calls, "g" in acc, 0 in acc, "0" in acc, delete acc[0], 0 in acc, "7" in acc,
               sym in acc, other in acc, delete acc[sym], sym in acc, keys(acc)];
  acc[sym] = 2;
  acc[0] = "again";
  line2.push(sym in acc, keys(acc));
  out("kinds " + round + ": " + line2.map(show).join(" "));
}

// `in` through the prototype chain: a key the prototype gains or loses
// after earlier tests, a deep chain, a chain ending early, getters that must
// not run.
for (round = 0; round < 3; round++) {
  var base = {inherited: 1};
  var mid = Object.create(base);
  var leaf = Object.create(mid);
  var ran = 0;
  Object.defineProperty(base, "getter", {get: function () { ran++; return 1; }, configurable: true});
  var answers = ["inherited" in leaf, "later" in leaf, "getter" in leaf, "toString" in leaf, "nothing" in leaf];
  base.later = 1;
  answers.push("later" in leaf);
  delete base.inherited;
  answers.push("inherited" in leaf);
  mid.inherited = 2;
  answers.push("inherited" in leaf);
  Object.setPrototypeOf(mid, null);
  answers.push("later" in leaf, "toString" in leaf, "inherited" in leaf);
  var deep = {bottom: 1};
  for (var d = 0; d < 12; d++) deep = Object.create(deep);
  answers.push("bottom" in deep, "top" in deep, "hasOwnProperty" in deep);
  var bare = Object.create(null);
  bare.own = 1;
  answers.push("own" in bare, "toString" in bare, ran);
  Object.prototype.addedLater = 1;
  answers.push("addedLater" in leaf, "addedLater" in deep, "addedLater" in {});
  delete Object.prototype.addedLater;
  answers.push("addedLater" in deep, "addedLater" in {});
  out("chain " + round + ": " + answers.map(show).join(" "));
}

// Exotic objects on either side: the general path answers them.
for (round = 0; round < 3; round++) {
  var arr = [1, 2, 3];
  var args = (function (a, b) { return arguments; })(1, 2);
  var unmapped = (function (a, b) { "use strict"; return arguments; })(1, 2);
  var ta = new Uint8Array(2);
  var str = new String("ab");
  var fn = function named(a) {};
  out("exotic " + round + ": " + [
    delete arr[1], keys(arr), arr.length, delete arr.length, attempt(function () { "use strict"; return delete arr.length; }),
    1 in arr, "1" in arr, 2 in arr, "length" in arr,
    delete args[0], keys(args), 0 in args, delete args.length, "length" in args, delete unmapped[1], keys(unmapped),
    delete ta[0], delete ta[5], attempt(function () { "use strict"; return delete ta[0]; }), 0 in ta, 2 in ta, "-0" in ta,
    delete str[0], delete str.length, delete str[5], 0 in str, 2 in str, "length" in str,
    attempt(function () { "use strict"; return delete str[0]; }),
    delete fn.length, "length" in fn, delete fn.name, delete fn.prototype, "prototype" in fn
  ].map(show).join(" "));
}

// Proxies, as the object and on the chain.
for (round = 0; round < 3; round++) {
  var log = [];
  var target = {t: 1, keep: 2};
  var proxy = new Proxy(target, {
    deleteProperty: function (t, k) { log.push("delete " + String(k)); if (k === "keep") return false; return delete t[k]; },
    has: function (t, k) { log.push("has " + String(k)); return k === "virtual" || k in t; }
  });
  var child = Object.create(proxy);
  child.own = 1;
  var res = [delete proxy.t, delete proxy.keep, attempt(function () { "use strict"; return delete proxy.keep; }),
             "t" in proxy, "virtual" in proxy, "own" in child, "virtual" in child, "keep" in child, "gone" in child,
             sym in child, keys(target)];
  out("proxy " + round + ": " + res.map(show).join(" ") + " | " + log.join(", "));
}

// Keys that need converting, and a right-hand side that is not an object.
for (round = 0; round < 3; round++) {
  var order = [];
  var keyObj = {toString: function () { order.push("key"); return "a"; }};
  var held = {a: 1};
  out("convert " + round + ": " + [keyObj in held, delete held[keyObj], keyObj in held, order.join(","),
    attempt(function () { return "a" in "abc"; }), attempt(function () { return "a" in null; }),
    attempt(function () { return {toString: function () { order.push("late"); return "x"; }} in 1; }), order.join(","),
    1.5 in {1.5: 0}, -1 in {"-1": 0}, "1.0" in {1: 0}, null in {null: 1}, undefined in {undefined: 1}
  ].map(show).join(" "));
}

// Global names: deletes of bindings stay on the general path.
var globalVar = 1;
globalThis.globalProp = 2;
out("bindings: " + [delete globalVar, delete globalProp, "globalProp" in globalThis, "globalVar" in globalThis,
                    typeof globalVar, delete globalThis.globalVar].map(show).join(" "));
