// `key in target` over arrays and ordinary objects whose chains hold arrays,
// asked several times at one site (a first answer may record the key's
// cache entry for the shape, which later ones read), and again after the
// chain changes: keys added to and deleted from Array.prototype and
// Object.prototype, a prototype swapped, holes, accessor elements, an array
// given named properties, a proxy on the chain.
var out = (typeof print === "function") ? print : function (s) { console.log(s); };
var tag = Symbol.toStringTag, own = Symbol("own");
function ask(targets, keys) {
  var r = [];
  for (var round = 0; round < 3; round++) {
    r = [];
    for (var t = 0; t < targets.length; t++) {
      var row = "";
      for (var k = 0; k < keys.length; k++) row += (keys[k] in targets[t]) ? "1" : "0";
      r.push(row);
    }
  }
  return r.join(" ");
}
var holes = [1, , 3];
holes.length = 5;
var named = [1, 2];
named.extra = 1;
named[own] = 2;
var accessor = [0];
Object.defineProperty(accessor, 1, { get: function () { return 1; }, configurable: true });
var fromArray = Object.create([7, 8]);
var deep = Object.create(Object.create(named));
var keys = ["length", "0", "1", "2", 4, 7, "push", "extra", "hasOwnProperty", "nope", tag, own, "constructor"];
var targets = [[], [1, 2], holes, named, accessor, fromArray, deep, {}, { length: 1 }, Object.create(null),
               Array.prototype, Object.prototype];
// Object.prototype.toString records the tag's entry for the shapes it meets.
for (var i = 0; i < targets.length; i++) Object.prototype.toString.call(targets[i]);
out("start " + ask(targets, keys));
Array.prototype.nope = 1;
Array.prototype[4] = "four";
out("array prototype " + ask(targets, keys));
Object.prototype[tag] = "T";
Object.prototype.nope = 2;
out("object prototype " + ask(targets, keys));
delete Array.prototype.nope;
delete Array.prototype[4];
out("array deleted " + ask(targets, keys));
delete Object.prototype[tag];
delete Object.prototype.nope;
out("object deleted " + ask(targets, keys));
Object.setPrototypeOf(named, { extra2: 1, push: 0 });
Object.setPrototypeOf(fromArray, Object.create(null));
out("swapped " + ask(targets, ["push", "extra", "extra2", "length", "0", "hasOwnProperty", own]));
delete holes[0];
holes[1] = 2;
accessor.length = 0;
out("elements " + ask([holes, accessor], ["0", "1", "2", "length"]));
var trapped = [];
var proxied = Object.create(new Proxy([5], { has: function (t, k) { trapped.push(String(k)); return k in t; } }));
out("proxy " + ask([proxied, Object.create(proxied)], ["0", "length", "push", "x", tag]) + " " + trapped.length);
try { "x" in 1; } catch (e) { out("primitive " + e.constructor.name); }
