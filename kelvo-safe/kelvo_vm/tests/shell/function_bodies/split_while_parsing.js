// Plain functions analysed apart as the parse closes their bodies: the
// strictness the parse knows there, the places it leaves them whole until
// the parse ends (parameter lists, arrow heads it tries, computed keys,
// classes), and early errors reported as the whole script's are.
function out(label, value) { print(label + ': ' + value); }
function thisOf() { return typeof this; }

// Strictness from the directives around a function, each restored as the
// body that gave it closes.
function twoDirectives() { 'first'; 'use strict'; return [function () { return typeof this; }(), thisOf()].join(); }
function lateString() { var x; 'use strict'; return function () { return typeof this; }(); }
function afterStrictInner() {
  function strictInner() { 'use strict'; return typeof this; }
  return strictInner() + ' ' + function () { return typeof this; }();
}
var arrowStrict = () => { 'use strict'; return function () { return typeof this; }(); };
function strictOuter() {
  'use strict';
  var arrow = (x) => function () { return typeof this + x; }();
  return arrow('!');
}
$262.evalScript('"use strict"; var strictTop = function () { return typeof this; }();');
var sloppyAfter = function () { return typeof this; }();
out('strictness', [twoDirectives(), lateString(), afterStrictInner(), arrowStrict(), strictOuter(), strictTop,
                   sloppyAfter].join(' | '));

// Functions in parameter lists, in the heads of arrows the parse tries
// (and in what it parses again when the head was none), in computed keys
// and in classes.
var k = 'key';
var headTried = (a, b = function () { return a + 1; }) => b();
var notAHead = (k, function () { return 'sequence ' + k; })();
var computed = {
  [function () { return 'computed'; }()]: function () { return 'value'; },
  [(function () { return 'method'; })()]() { function inner() { return 'in method ' + typeof this; } return inner(); },
  get [(function () { return 'getter'; })()]() { return function () { return 'got'; }(); },
};
class Holder {
  static field = function () { return typeof this; }();
  run() { return function named() { return typeof this + ' ' + typeof named; }(); }
}
function defaults(a, f = function () { return function () { return a * 2; }; }) { return f()(); }
out('places', [headTried(1), notAHead, computed.computed(), computed.method(), computed.getter, Holder.field,
               new Holder().run(), defaults(21)].join(' | '));

// Early errors: a syntax error after a function with an early error is the
// one reported; of two early errors the whole analysis reports its own
// first; nothing of a refused script runs or is declared.
var early = [
  'var ranEarly = 1; function bad() { let a; let a; } var x = ;',
  'var ranEarly = 1; function one() { let b; var b; } function two() { "use strict"; var eval; }',
  'var ranEarly = 1; var f = (a, b = function () { let c; let c; }) => a;',
  'var ranEarly = 1; var o = { [function () { let d; let d; }]: 1 };',
  'var ranEarly = 1; function outer() { function inner() { "use strict"; with ({}) {} } }',
];
for (var i = 0; i < early.length; i++) {
  try { $262.evalScript(early[i]); out('early ' + i, 'ran'); } catch (e) {
    out('early ' + i, e.name + ': ' + e.message + ' ' + typeof ranEarly);
  }
}

// Text and length of functions closed inside a tried head and a sequence,
// never called.
var texts = (0, function spaced ( a,b ) { /* kept */ return a; });
out('text', texts.toString() + ' ' + texts.length + ' ' + headTried.toString());
