// Writes [[Set]] stores at once, in loops that collect and reshape between
// them: a constructor's static counter, a built-in's own property, new keys
// of objects made by Object.create while their prototype gains a key, a
// setter and an unwritable copy, and a prototype change.
function Counter() { this.id = Counter.next++; }
Counter.next = 0;
var made = [];
for (var i = 0; i < 40; i++) made.push(new Counter());
Math.max.calls = 0;
for (i = 0; i < 10; i++) Math.max.calls += i;
print("statics " + Counter.next + " " + made[39].id + " " + Math.max.calls + " " + Object.keys(Counter));

var proto = {};
var kids = [], log = "";
for (i = 0; i < 30; i++) {
  if (i === 10) Object.defineProperty(proto, "who", { value: "fixed", writable: false, configurable: true });
  if (i === 20) Object.defineProperty(proto, "who", { set: function (v) { log += v; }, configurable: true });
  var o = Object.create(proto);
  o.who = "w" + i;
  o["k" + (i % 3)] = i;
  kids.push(o);
}
print("adds " + kids[5].who + " " + kids[15].who + " " + kids[25].hasOwnProperty("who") + " " + log.length +
      " " + Object.keys(kids[5]) + " " + Object.keys(kids[29]));

var frozen = Object.freeze(function F() {});
var sealed = Object.preventExtensions({});
for (i = 0; i < 5; i++) { frozen.x = i; sealed["s" + i] = i; }
print("refused " + frozen.x + " " + Object.keys(sealed).length);

var chain = { a: 1 };
var leaves = [];
for (i = 0; i < 6; i++) {
  if (i === 3) Object.setPrototypeOf(chain, { set b(v) { this.seen = v; } });
  var leaf = Object.create(chain);
  leaf.b = i;
  leaves.push(leaf);
}
print("chain " + leaves[2].b + " " + leaves[4].seen + " " + leaves[4].hasOwnProperty("b") + " " + Object.keys(leaves[5]));
