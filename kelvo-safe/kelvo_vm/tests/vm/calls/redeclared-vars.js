// expect: Return: "3|4|12,0,1|undefined,1|20|1,2,5,6|2|2|4,3|10,9|1|function7|2|5|numberfalse1|1,2|2,undefined"
// Vars declared more than once in one function: a slot holds the one binding
// unless something else declares the name too. Declarations in both arms,
// in loop heads, after use, in nested blocks, as generators resume; a
// closure's capture, a parameter (simple list and with a default, where the
// var starts from the parameter's value), a catch parameter, a sloppy block
// function, `arguments`, a direct eval, a with body, typeof and delete.
function arms(a) { if (a) { for (var i = 0; i < 3; i++) {} } else { for (var i = 0; i < 4; i++) {} } var i; return i; }
function rows(n) { var s = 0; for (var j = 0; j < n; j++) { var r = j * 2; s += r; } for (var j = n; j > 0; j--) { var r = j; s += r; } return s + "," + j + "," + r; }
function early() { var t = x; var x = 1; var x; return t + "," + x; }
function nested() { var v = 1; { var v = v + 1; { var v = v * 10; } } return v; }
function* steps() { var k = 1; yield k; var k = k + 1; yield k; for (var k of [5, 6]) yield k; }
function captured() { var q = 1; var f = function () { return q; }; var q = 2; return f(); }
function param(a) { var a; var a = a + 1; return a; }
function defaulted(a = 3, b = function () { return a; }) { var a; var a = a + 1; return a + "," + b(); }
function caught() { var e = 1; try { throw 2; } catch (e) { var e = 3; } var e; return e; }
function blockfn() { var g; var g; { function g() { return 7; } } return typeof g + g(); }
function args() { var arguments; var arguments; return arguments.length; }
function evals() { var w = 1; var w; eval("w = 5"); return w; }
function withs(o) { var x = 1; var x; with (o) { var x = 2; } return x + "," + o.x; }
function kinds() { var d = 1; var d; return typeof d + delete d + d; }
var parts = [arms(1), arms(0), rows(3), early(), nested()];
var it = steps(), seen = [];
for (var step = it.next(); !step.done; step = it.next()) seen.push(step.value);
parts.push(seen.join(","), captured(), param(1), defaulted(), defaulted(9), caught(), blockfn(), args(1, 2), evals(), kinds(), withs({ x: 0 }), withs({}));
return parts.join("|");
