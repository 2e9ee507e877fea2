// expect: Return: "14850 14850 | 2 4 | 1 TypeError | 6 | 14 5"
// Global code's `var` bindings through their sites, run by indirect eval so
// that they are the global object's properties: `var` statements in a loop
// (resolved, then written after the value is made), a read-only global
// property written in sloppy and strict code, a property that a function's
// site cached and that was then deleted and defined again, and a global made
// by assignment and rewritten in a loop.
var g = (0, eval);
var out = [];
out.push(g("function P(x, y) { this.x = x; this.y = y; }" +
           "var acc = 0; for (var i = 0; i < 100; i++) { var p = new P(i, 3); var q = p; acc = acc + q.x * q.y; } acc"));
out[0] += " " + globalThis.acc;
out.push(g("var w = 0; for (var i = 0; i < 2; i++) { w = w + 1; } w") + " " +
         g("(function () { for (var i = 0; i < 2; i++) w = w + 1; return w; })()"));
Object.defineProperty(globalThis, "fixed", { value: 1, writable: false, configurable: true });
var strictError = "none";
g("for (var i = 0; i < 3; i++) { var fixed = 5; }");
try { g("'use strict'; for (var i = 0; i < 3; i++) { fixed = 5; }"); } catch (e) { strictError = e.constructor.name; }
out.push(fixed + " " + strictError);
g("var gone = 1; function readGone() { var s = 0; for (var i = 0; i < 3; i++) s += gone; return s; }");
var first = g("readGone()");
delete globalThis.gone;
globalThis.gone = 1;
out.push(first + g("readGone()"));
globalThis.later2 = 7;
out.push(g("(function () { var s = 0; for (var i = 0; i < 4; i++) { later2 = i + 2; s += later2; } return s; })()") + " " + later2);
return out.join(" | ");
