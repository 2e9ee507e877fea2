// Global code's bindings read and written through their sites: `var`
// statements in a loop, lexical declarations of the scripts read and written
// from functions and from global code, a constant written, a binding read
// before its declaration ran, and a later script's `let` shadowing a global
// property a site had cached.
function P(x, y) { this.x = x; this.y = y; }
class Q { constructor(x, y) { this.x = x; this.y = y; } }
var acc = 0;
for (var i = 0; i < 200; i++) { var p = new P(i, 1); var q = new Q(1, i); acc = acc + p.x + q.y; }
print(acc + " " + p.x + " " + q.y);

let total = 0;
const step = 2;
function addUp(n) { for (var i = 1; i <= n; i++) total += i * step; return total; }
print(addUp(10) + " " + addUp(10) + " " + total);
for (let k = 0; k < 50; k++) total = total - 1;
print(total + " " + (function () { total = 11; return total; })() + " " + total);

function writeStep() { for (var i = 0; i < 3; i++) step = i; }
try { writeStep(); } catch (e) { print(e.constructor.name + " " + step); }

function early() { return later; }
try { early(); } catch (e) { print(e.constructor.name); }
let later = 1;
for (var i = 0; i < 20; i++) later = early() + 1;
print(later);

var seen = 0;
globalThis.shadowed = 5;
function readShadowed() { return shadowed; }
for (var i = 0; i < 30; i++) seen += readShadowed();
$262.evalScript("let shadowed = 'lexical';");
print(seen + " " + readShadowed() + " " + globalThis.shadowed);
$262.evalScript("shadowed = 'changed'; for (var i = 0; i < 5; i++) shadowed += i;");
print(readShadowed() + " " + globalThis.shadowed);

let pending;
function readPending() { return pending === undefined ? "undefined" : pending; }
for (var i = 0; i < 5; i++) readPending();
pending = "set";
print(readPending());
