// hasOwnProperty of ordinary objects answered from their key lists, beside
// the objects and keys that take the full [[GetOwnProperty]]: the answers
// must be the same either way, warm or not.
function attempt(f) { try { return String(f()); } catch (e) { return e.constructor.name; } }
var proto = { inherited: 1 };
var o = Object.create(proto);
o.plain = 1; o[0] = "zero"; o["01"] = "not an index"; o[4294967295] = "past the indexes";
Object.defineProperty(o, "hidden", { value: 2, enumerable: false });
Object.defineProperty(o, "getter", { get: function () { throw new Error("never read"); }, configurable: true });
var sym = Symbol("s"), other = Symbol("other");
o[sym] = 3;
var keys = ["plain", "inherited", "hidden", "getter", "missing", 0, "0", "01", 1, 4294967295, "4294967295",
            -0, 1.5, null, undefined, true, sym, other, "constructor", "hasOwnProperty"];
function row(target) {
  return keys.map(function (k) { return target.hasOwnProperty(k) ? 1 : 0; }).join("");
}
var first = row(o), same = true;
for (var i = 0; i < 200; i++) if (row(o) !== first) same = false;
print("ordinary: " + first + " " + same);
// A key whose conversion runs script code, and one that throws.
var calls = 0;
var toKey = { toString: function () { calls++; return "plain"; } };
print("object key: " + o.hasOwnProperty(toKey) + " " + calls);
print("throwing key: " + attempt(function () { return o.hasOwnProperty({ toString: function () { throw new RangeError("k"); } }); }));
// Keys that come and go while the call site is warm.
var log = [];
for (i = 0; i < 6; i++) {
  if (i === 2) o.late = 1;
  if (i === 4) delete o.plain;
  log.push(o.hasOwnProperty("late") + "/" + o.hasOwnProperty("plain"));
}
print("changes: " + log.join(" "));
// A large object (its key list searched by hash), and an instance with
// private fields, whose names are no property keys.
var big = {};
for (i = 0; i < 40; i++) big["k" + i] = i;
delete big.k3;
class Secret { #x = 1; y = 2; static probe(s) { return #x in s; } }
var secret = new Secret();
print("large: " + ["k0", "k3", "k35", "k40"].map(function (k) { return Number(big.hasOwnProperty(k)); }).join("") +
      " private: " + secret.hasOwnProperty("#x") + " " + secret.hasOwnProperty("x") + " " + secret.hasOwnProperty("y") +
      " " + Secret.probe(secret));
// Objects of other kinds and a prototype-less object, through the same site.
var targets = [[1, 2], function f() {}, new Proxy({ p: 1 }, { getOwnPropertyDescriptor: function (t, k) { log.push("trap " + String(k)); return Reflect.getOwnPropertyDescriptor(t, k); } }),
               new String("ab"), /re/g, new Error("e"), Object.create(null), (function () { return arguments; })(7)];
var has = Object.prototype.hasOwnProperty;
log = [];
print("kinds: " + targets.map(function (t) { return [has.call(t, 0), has.call(t, "length"), has.call(t, "p"), has.call(t, "lastIndex")].map(Number).join(""); }).join(" "));
print("trap calls: " + log.join(","));
// A this value that is not an object.
print("primitive this: " + has.call("str", 1) + " " + has.call("str", "length") + " " + has.call(5, "x") + " " +
      attempt(function () { return has.call(undefined, "x"); }) + " " + attempt(function () { return has.call(null, "x"); }));
// Object.prototype.hasOwnProperty replaced: the new function runs.
Object.prototype.hasOwnProperty = function (k) { return "replaced " + k; };
print("replaced: " + o.hasOwnProperty("plain"));
Object.prototype.hasOwnProperty = has;
print("restored: " + o.hasOwnProperty("late") + " " + o.hasOwnProperty("plain"));
