// The Function constructor.
function show(label, f) {
  try { print(label + ': ' + f()); } catch (e) { print(label + ': ' + e.name + ': ' + e.message); }
}
show('add', function () { return Function('a', 'b', 'return a+b')(2, 3); });
show('length', function () { return Function('a', 'b', 'return a+b').length; });
show('new', function () { return new Function('a', 'return a * 2')(4); });
show('no arguments text', function () { return Function().toString(); });
show('no arguments name', function () { return Function().name; });
show('no arguments call', function () { return Function()(); });
show('assembled text', function () { return Function('a', 'b', 'return a+b').toString(); });
show('comma in one string', function () { return Function('a,b', 'return b')(1, 2); });
show('two declarations', function () { return Function('}; function g() {'); });
show('parse error', function () { return Function('return ('); });
var thrower = new Error();
thrower.toString = function () { throw new RangeError('from toString'); };
var later = new Error();
var laterRead = false;
later.toString = function () { laterRead = true; return 'x'; };
show('throwing toString', function () { return Function(thrower, later, ''); });
show('later argument read', function () { return laterRead; });
show('sloppy this', function () { return Function('return this')() === this; });
show('strict body', function () { return Function("'use strict'; return this")(); });
show('global scope', function () { var hidden = 1; return Function('return typeof hidden')(); });
show('comment across parameters', function () { return Function('/*', '*/){')(); });
show('prototype property', function () { return typeof Function('').prototype; });
