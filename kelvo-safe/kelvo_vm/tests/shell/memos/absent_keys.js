// Keys an object and its whole prototype chain lack, read by expression key
// (`o[k]`), tested with `in` and added to an object of many keys, each three
// rounds at one site so that later rounds answer from what the first one
// found; then the chain changes under them in every way that can make the key
// present: an own add, a prototype's add by assignment, definition, setter
// and Object.assign, a prototype swapped by setPrototypeOf and by a
// literal's __proto__,
// Object.prototype and String.prototype given the key. Exotic objects on the
// chain (a proxy, a typed array, a string wrapper, an arguments object, an
// array) answer for themselves every time.
var out = (typeof print === "function") ? print : function (s) { console.log(s); };
function attempt(f) {
  try { return show(f()); } catch (e) { return e.constructor.name; }
}
function show(v) {
  if (typeof v === "symbol") return v.toString();
  if (typeof v === "function") return "fn";
  return typeof v === "string" ? JSON.stringify(v) : String(v);
}
// Every key of `keys` read from and tested on each target, three rounds.
function ask(targets, keys) {
  var r = [];
  for (var round = 0; round < 3; round++) {
    r = [];
    for (var t = 0; t < targets.length; t++) {
      var row = [];
      for (var i = 0; i < keys.length; i++) {
        var o = targets[t], k = keys[i];
        row.push(attempt(function () { return o[k]; }) + (k in o ? "+" : "-"));
      }
      r.push(row.join(","));
    }
  }
  return r.join(" | ");
}

// Plain objects of tree shapes, a prototype of a private shape, a class
// instance, a null-prototype object and a frozen one.
var proto = { base: 1 };
var child = Object.create(proto);
child.own = 2;
var grand = Object.create(child);
class Klass { method() { return 1; } }
var inst = new Klass();
var bare = Object.create(null);
var frozen = Object.freeze({ f: 1 });
var targets = [{}, { a: 1 }, child, grand, proto, inst, bare, frozen];
var sym = Symbol("sym");
var keys = ["zz", "a", "own", "base", "method", 3, "3", undefined, "undefined", "toString", sym];
out("start " + ask(targets, keys));
child.zz = "child";
out("own add " + ask(targets, keys));
delete child.zz;
proto.zz = "proto";
proto[3] = "three";
out("prototype add " + ask(targets, keys));
delete proto.zz;
delete proto[3];
out("deleted " + ask(targets, keys));
Object.defineProperty(proto, "zz", { get: function () { return "getter"; }, configurable: true });
out("getter defined " + ask(targets, keys));
delete proto.zz;
var setterProto = { set put(v) { this.zz = v; this.a = "set"; } };
Object.setPrototypeOf(proto, setterProto);
out("swapped " + ask(targets, keys));
proto.put = "by setter";
out("setter add " + ask(targets, keys));
delete proto.zz;
delete proto.a;
Object.assign(setterProto, { zz: "assigned" });
out("assign " + ask(targets, keys));
Object.setPrototypeOf(proto, Object.prototype);
out("restored " + ask(targets, keys));
Klass.prototype.zz = "class";
Object.prototype.undefined = "ou";
Object.prototype[3] = "o3";
Object.prototype[sym] = "osym";
out("Object.prototype add " + ask(targets, keys));
delete Klass.prototype.zz;
delete Object.prototype.undefined;
delete Object.prototype[3];
delete Object.prototype[sym];
bare.__proto__ = { zz: "no __proto__ setter here" };
out("null prototype assigned " + ask([bare], ["zz", "__proto__"]));
Object.setPrototypeOf(bare, { zz: "set prototype" });
Reflect.setPrototypeOf(inst, { zz: "reflect" });
out("prototypes set " + ask([bare, inst], keys));

// An empty prototype filled by Object.assign from a plain object, read by
// name, by expression key and by `in`.
function named(o) { return o.x; }
var empty = {};
var heir = Object.create(empty);
for (var i = 0; i < 3; i++) named(heir);
out("before assign " + show(named(heir)) + " " + ask([heir], ["x"]));
Object.assign(empty, { x: 5 });
out("after assign " + show(named(heir)) + " " + ask([heir], ["x"]));
var spreadSource = {};
var spreadHeir = Object.create(spreadSource);
out("before define " + ask([spreadHeir], ["x", "y"]));
Reflect.defineProperty(spreadSource, "x", { value: "reflect", enumerable: false, configurable: true });
Object.defineProperties(spreadSource, { y: { value: "many", configurable: true } });
out("after define " + ask([spreadHeir], ["x", "y"]));

// Exotic objects on the chain.
var trapped = 0;
var proxy = new Proxy({}, { get: function (t, k) { trapped++; return k === "zz" ? "trap" : undefined; },
                               has: function (t, k) { trapped++; return k === "zz"; } });
var overProxy = Object.create(proxy);
var overTyped = Object.create(new Uint8Array([9, 8, 7]));
var overString = Object.create(new String("str"));
var overArguments = Object.create((function () { return arguments; })("arg0", "arg1"));
var list = [10, 20];
var overArray = Object.create(list);
var overLiteral = { __proto__: proxy, mine: 1 };
var exotic = [overLiteral, overProxy, overTyped, overString, overArguments, overArray];
var exoticKeys = ["zz", 0, "1", 2, 5, "length", "nope"];
out("exotic " + ask(exotic, exoticKeys) + " traps " + trapped);
list.push(30);
list[5] = 60;
out("array grown " + ask([overArray], exoticKeys));

// Index reads past the end of strings: from String.prototype and on.
function past(s) {
  var r = [];
  for (var round = 0; round < 3; round++) {
    r = [];
    for (var i = 0; i < 8; i++) r.push(show(s[i]));
  }
  return r.join(",");
}
out("string " + past("abc") + " " + past(""));
String.prototype[5] = "s5";
Object.prototype[6] = "o6";
out("string prototypes " + past("abc") + " " + past("abcdefg"));
delete String.prototype[5];
delete Object.prototype[6];
out("string deleted " + past("abc"));
Object.setPrototypeOf(String.prototype, { 7: "p7" });
out("string prototype swapped " + past("abc"));
Object.setPrototypeOf(String.prototype, Object.prototype);

// Adds by expression key to an object of many keys, after a read of the key
// found it absent: a setter or a read-only property a prototype gains later
// decides the add; a throwing setter throws mid-way.
function fill(map, names) {
  for (var i = 0; i < names.length; i++) if (!map[names[i]]) map[names[i]] = i + 1;
  return names.map(function (n) { return Object.prototype.hasOwnProperty.call(map, n) ? map[n] : "-"; }).join(",");
}
var many = {};
for (var i = 0; i < 20; i++) many["k" + i] = i;
var manyProto = Object.getPrototypeOf(many);
out("adds " + fill(many, ["n1", "n2", "k3"]));
var setterCalls = [];
Object.defineProperty(Object.prototype, "n3", { set: function (v) { setterCalls.push(v); }, configurable: true });
Object.defineProperty(Object.prototype, "n4", { value: "ro", writable: false, configurable: true });
var many2 = {};
for (var i = 0; i < 20; i++) many2["k" + i] = i;
out("adds past a setter " + fill(many2, ["n3", "n4", "n5"]) + " setter " + setterCalls.join(","));
Object.defineProperty(Object.prototype, "n6", { set: function () { throw new Error("no n6"); }, configurable: true });
out("throwing setter " + attempt(function () { return fill(many2, ["n6"]); }) + " n5 " + show(many2.n5));
delete Object.prototype.n3;
delete Object.prototype.n4;
delete Object.prototype.n6;
out("cleaned " + fill(many2, ["n3", "n4", "n6"]) + " " + show(manyProto === Object.prototype));

// A getter that throws on the chain after the key was read absent.
var thrower = {};
var underThrower = Object.create(thrower);
out("absent " + ask([underThrower], ["boom"]));
Object.defineProperty(thrower, "boom", { get: function () { throw new TypeError("boom read"); }, configurable: true });
out("throws " + attempt(function () { return underThrower["boom"]; }) + " " + ("boom" in underThrower));
