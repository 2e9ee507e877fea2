// The interpreter's call of a builtin with its arguments in place, at its
// edges: `new` of a plain builtin refused in the builtin's context, the
// call depth reached through builtins alone, a builtin's this value from
// the object it was read from, and the stack and result left after each.
var out = typeof print === "function" ? print : function (s) { console.log(s); };
var refusals = [];
var plain = [Math.max, Object.keys, [].push, "".charAt, JSON.stringify, parseInt];
for (var i = 0; i < plain.length; i++) {
  try { new plain[i](1); refusals.push("made"); } catch (e) { refusals.push(e.constructor.name + ":" + (e instanceof TypeError)); }
}
out("new of plain builtins: " + refusals.join(" "));
// The refusal leaves the caller's values as they were.
var before = [1, 2, 3];
var kept = (function (a, b) { try { new Math.min(a, b); } catch (e) { return a + b + before.length; } })(4, 5);
out("after a refusal: " + kept);

// Depth reached through builtins calling script calling builtins.
var depth = 0;
function viaMap() { depth++; return [0].map(viaMap); }
function viaApply() { depth++; return Reflect.apply(viaApply, null, []); }
function viaCall() { depth++; return Function.prototype.call.call(viaCall); }
var tries = [viaMap, viaApply, viaCall];
for (i = 0; i < tries.length; i++) {
  depth = 0;
  try { tries[i](); out("no overflow"); } catch (e) { out(tries[i].name + ": " + e.constructor.name + " deep " + (depth > 20)); }
}
out("after the overflows: " + [Math.max(1, 2), Object.keys({p: 1, q: 2}).join(""), "ab".charAt(1)].join(" "));

// A builtin stored on an array-like object gets that object as this.
var holder = {join: Array.prototype.join, length: 2, 0: "a", 1: "b"};
out("method this: " + holder.join("-") + " " + holder["join"]("+"));

// Builtins as arguments of builtins, nested in place.
out("nested: " + Math.max(Math.min(3, Object.keys({a: 1, b: 2, c: 3}).length), parseInt("7", Math.max(8, 10))));
