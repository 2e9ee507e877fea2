// String.prototype.replace with a RegExp runs the built-in Symbol.replace's
// steps in place while the RegExp finds the realm's own method, exec and
// flag getters: one call site is warmed, then each of them changes under it
// and is put back, and RegExps that must take the general steps (own
// methods, a subclass, a read-only or converted lastIndex) come to the same
// site between plain ones.
if (typeof print !== "function") print = function (s) { console.log(s); };
function attempt(f) { try { return String(f()); } catch (e) { return e.constructor.name + ":" + e.message; } }
function esc(s, r, v) { return s.replace(r, v); }
function run(label, r, v) {
  var out = [];
  var subjects = ["a&b<c>", "plain", "\u00e9&\u00e9", "&&" + "x".repeat(40) + "&"];
  for (var i = 0; i < subjects.length; i++) out.push(attempt(function () { return esc(subjects[i], r, v); }));
  print(label + ": " + out.join(" | ") + " lastIndex " + attempt(function () { return r.lastIndex; }));
}
run("warm", /&/g, "&amp;");
run("first", /&/, "+");
run("function", /(&)|</g, function (m, c, at) { return "[" + m + at + "]"; });
run("dollar", /(&)/g, "$1$1$$");
run("named", /(?<amp>&)/g, "<$<amp>>");
run("sticky", /&/y, "-");
run("unicode", /(?:)/gu, ".");

var proto = RegExp.prototype, replace = proto[Symbol.replace], exec = proto.exec;
var calls = 0;
proto[Symbol.replace] = function (s, v) { calls++; return "mine(" + s + ")"; };
run("method replaced", /&/g, "&amp;");
proto[Symbol.replace] = replace;
run("method back", /&/g, "&amp;");
proto.exec = function (s) { calls++; return exec.call(this, s); };
run("exec replaced", /&/g, "&amp;");
proto.exec = exec;
run("exec back", /&/g, "&amp;");
var flags = Object.getOwnPropertyDescriptor(proto, "flags");
Object.defineProperty(proto, "flags", { get: function () { calls++; return flags.get.call(this); }, configurable: true });
run("flags replaced", /&/, "+");
Object.defineProperty(proto, "flags", flags);
run("flags back", /&/, "+");
print("calls " + calls);

var own = /&/g;
own.exec = function (s) { calls++; return exec.call(this, s); };
run("own exec", own, "#");
var ownReplace = /&/g;
ownReplace[Symbol.replace] = function (s) { return "own(" + s + ")"; };
run("own method", ownReplace, "#");
class Sub extends RegExp { exec(s) { calls++; return super.exec(s); } }
run("subclass", new Sub("&", "g"), "#");
var fixed = /&/g;
Object.defineProperty(fixed, "lastIndex", { writable: false });
run("read-only lastIndex", fixed, "#");
var counted = /&/, conversions = 0;
counted.lastIndex = { valueOf: function () { conversions++; return 0; } };
run("lastIndex object", counted, "#");
print("calls " + calls + " conversions " + conversions);
run("plain again", /&/g, "&amp;");
