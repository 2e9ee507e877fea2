// Cached reads whose base is a function: its own properties (a static method,
// a builtin such as Object.keys) and the ones it inherits from
// Function.prototype (call, apply, bind), read at warmed sites while the
// properties are redefined, deleted, made accessors and the functions' chains
// changed. Then argument reads by index on arguments objects of every small
// count, after the objects' keys and attributes change.
var print_ = (typeof print === "function") ? print : function (s) { console.log(s); };
// Lines are printed at the end: the host's own printing may use the
// Function.prototype methods changed below.
var lines = [];
function out(s) { lines.push(s); }
function show(v) {
  if (typeof v === "function") return "fn:" + (v.tag || v.name || "anon");
  return String(v);
}
// One read site per key, so that every base below goes through one cache.
function readKeys(f) { return show(f.keys); }
function readCall(f) { return show(f.call); }
function readApply(f) { return show(f.apply); }
function readTag(f) { return show(f.tag); }
function warm(f) {
  var s = "";
  for (var i = 0; i < 3; i++) s = readKeys(f) + " " + readCall(f) + " " + readApply(f) + " " + readTag(f);
  return s;
}
function plain() {}
function withOwn() {}
withOwn.keys = function own() {};
withOwn.tag = "own";
var arrow = function () {};
var bound = plain.bind(null);
class Klass { static keys() {} }
var bases = [["Object", Object], ["Array.isArray", Array.isArray], ["plain", plain], ["withOwn", withOwn],
             ["arrow", arrow], ["bound", bound], ["Klass", Klass]];
function round(label) {
  out("-- " + label);
  for (var i = 0; i < bases.length; i++) out(bases[i][0] + ": " + warm(bases[i][1]));
}
round("start");
// Own keys redefined, deleted, made accessors.
withOwn.keys = 7;
Object.keys = (function (saved) { var f = function (o) { return saved(o); }; f.tag = "replaced"; return f; })(Object.keys);
round("own keys replaced");
delete withOwn.keys;
Object.defineProperty(Klass, "keys", { get: function () { return "getter"; }, configurable: true });
round("own key deleted, accessor installed");
Object.defineProperty(Klass, "keys", { value: "data again", writable: false, configurable: true });
withOwn.keys = "re-added";
round("accessor back to data, key re-added");
// Function.prototype's methods changed under every function.
var savedCall = Function.prototype.call, savedApply = Function.prototype.apply;
Function.prototype.call = function () {};
Function.prototype.call.tag = "myCall";
round("call replaced on Function.prototype");
delete Function.prototype.call;
Object.prototype.call = "from Object.prototype";
round("call deleted, found on Object.prototype");
delete Object.prototype.call;
round("call gone");
Object.defineProperty(Function.prototype, "apply", { get: function () { return "apply getter"; }, configurable: true });
Function.prototype.call = savedCall;
round("apply a getter, call restored");
Object.defineProperty(Function.prototype, "apply", { value: savedApply, writable: true, configurable: true });
// Prototype chains of functions changed.
var parent = { keys: "parent keys", call: "parent call", tag: "parent" };
Object.setPrototypeOf(plain, parent);
Object.setPrototypeOf(arrow, null);
round("chains changed");
parent.keys = "parent keys 2";
delete parent.call;
Object.setPrototypeOf(parent, Function.prototype);
round("parent changed");
Object.setPrototypeOf(plain, Function.prototype);
Object.setPrototypeOf(arrow, Function.prototype);
Function.prototype.keys = "inherited keys";
round("chains restored, keys on Function.prototype");
delete Function.prototype.keys;
// A function made later, with and without own properties, at the same sites.
for (var n = 0; n < 3; n++) {
  var g = function () {};
  if (n === 1) g.keys = "g own";
  if (n === 2) Object.defineProperty(g, "call", { value: "g call" });
  out("fresh " + n + ": " + warm(g));
}

// Arguments objects: reads by index at one site over every small count, in
// and out of range, negative and fractional keys.
function at(args, k) { return args[k]; }
function listArgs(args, extra) {
  var s = [];
  for (var i = -1; i < args.length + extra; i++) s.push(show(at(args, i)));
  s.push(show(at(args, 0.5)), show(at(args, "0")), show(at(args, "length")));
  return s.join(",");
}
function make() { return arguments; }
function strictMake() { "use strict"; return arguments; }
for (var c = 0; c <= 11; c++) {
  var list = [];
  for (var j = 0; j < c; j++) list.push(j * 10);
  out("count " + c + ": " + listArgs(make.apply(null, list), 2) + " | " + listArgs(strictMake.apply(null, list), 1));
}
function changed(kind) {
  var a = strictMake(1, 2, 3);
  switch (kind) {
    case 0: delete a[1]; break;
    case 1: Object.defineProperty(a, 1, { get: function () { return "got"; } }); break;
    case 2: a[3] = "added"; break;
    case 3: a.length = 1; break;
    case 4: delete a.length; break;
    case 5: Object.setPrototypeOf(a, ["p0", "p1", "p2", "p3", "p4"]); break;
    case 6: Object.prototype[4] = "from Object.prototype"; break;
    case 7: delete Object.prototype[4]; a[1] = "written"; break;
    case 8: Object.freeze(a); break;
    case 9: Object.defineProperty(a, 0, { value: "ro", writable: false }); break;
  }
  return a;
}
for (var k = 0; k < 10; k++) out("changed " + k + ": " + listArgs(changed(k), 3));
print_(lines.join("\n"));
