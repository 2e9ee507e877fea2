// expect: Return: "TypeError: Cannot read property 'x' of undefined.TypeError: Could not set property 'PI' of [object Object].okTypeError: Cannot read property 'q' of null."
// Reads of undefined and null throw; a strict write to a read-only
// property throws and a sloppy one is ignored.
var out = "";
function text(e) { return e.name + ": " + e.message; }
try { var u; u.x; } catch (e) { out += (text(e)); }
var pi = Math.PI;
function strictWrite() { "use strict"; Math.PI = 2; }
try { strictWrite(); } catch (e) { out += (text(e)); }
Math.PI = 3;
out += (Math.PI === pi ? "ok" : "changed");
var nul = null;
try { nul["q"]; } catch (e) { out += (text(e)); }
return out;
