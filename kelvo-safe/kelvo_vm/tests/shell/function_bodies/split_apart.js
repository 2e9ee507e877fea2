// Plain functions analysed apart from the code around them: what they read
// and write of the enclosing scopes, their own names, arguments and this,
// with and eval around and inside them, and functions never called.
var log = [];
function out(label, value) { print(label + ': ' + value); }

// Reads and writes of enclosing names; siblings that read the name in a
// loop (an arrow and a generator, compiled with the code around them) see
// every write.
function counter() {
  var count = 0, step = 2;
  function bump() { count += step; }
  function total(n) { var s = 0; for (var i = 0; i < n; i++) { s += count; bump(); } return s; }
  var arrowTotal = (n) => { var s = 0; for (var i = 0; i < n; i++) { s += count; bump(); } return s; };
  function* counts(n) { for (var i = 0; i < n; i++) { yield count; bump(); } }
  bump();
  return [total(3), arrowTotal(3), [...counts(2)].join('+'), count];
}
out('closures', counter());

// Parameters and names of enclosing functions four levels out.
function level1(a) {
  var b = a + 1;
  return function level2(c) {
    let d = c * 2;
    return function level3() {
      const e = 10;
      return function level4(f) { return [a, b, c, d, e, f].join('/'); };
    };
  };
}
out('deep', level1(1)(2)()(3));

// Own names: a declaration calling itself (its name held by the enclosing
// function), a named expression, and a declaration read before its block.
function names() {
  function fact(n) { return n <= 1 ? 1 : n * fact(n - 1); }
  var fib = function f(n) { return n < 2 ? n : f(n - 1) + f(n - 2); };
  var early = hoisted();
  function hoisted() { return typeof hoisted; }
  return [fact(5), fib(10), early];
}
out('names', names());

// arguments and this are the function's own.
function args() {
  function inner() { return arguments.length + ':' + (this === holder) + ':' + typeof this; }
  var holder = { inner: inner };
  return [inner(1, 2, 3), holder.inner(), arguments.length].join(' ');
}
out('arguments', args('x'));

// with around and inside.
function withs(o) {
  var local = 'local';
  with (o) {
    var read = function () { return [k, local].join(); };
  }
  function inside(p) { with (p) { return k + '-' + local; } }
  return read() + ' ' + inside({ k: 'inner' }) + ' ' + inside({ local: 'shadow', k: 1 });
}
out('with', withs({ k: 'outer' }));

// A direct eval inside keeps the function whole; one around reads the
// enclosing names a split function writes.
function evals() {
  var x = 1;
  function setX(v) { x = v; }
  function evalInside(s) { var y = 5; return eval(s); }
  setX(7);
  return [eval('x'), evalInside('y + x'), evalInside('typeof setX')].join();
}
out('eval', evals());

// Block functions, lexical bindings read before their initialisation and
// global bindings of both kinds.
let globalLet = 'let';
var globalVar = 'var';
function blocks() {
  { function inBlock() { return 'block ' + globalLet + ' ' + globalVar; } }
  function readsLater() { return later; }
  var before;
  try { readsLater(); } catch (e) { before = e.name; }
  let later = 'init';
  return [inBlock(), before, readsLater()].join(', ');
}
out('blocks', blocks());

// Strictness from the context and from the function's own directive.
function strictness() {
  'use strict';
  function assignsUndeclared() { undeclaredStrict = 1; }
  try { assignsUndeclared(); } catch (e) { return e.name + ' ' + (function () { return this; })(); }
}
function sloppyOwn() { function own() { 'use strict'; return this; } return own(); }
out('strict', strictness() + ' ' + sloppyOwn());

// Plain functions inside generators, async functions, arrows, methods and
// classes, and inside a default parameter.
function* gen() { var g = 3; function add(n) { return n + g; } yield add(1); yield add(2); }
var obj = {
  base: 100,
  method() { var self = this; function helper() { return self.base + 1; } return helper(); },
  get getter() { function h() { return 'got'; } return h(); },
};
class Klass { run() { function helper(x) { return x * 3; } return helper(this.v); } constructor() { this.v = 4; } }
var arrow = (p) => { function inner() { return p + 1; } return inner(); };
function defaults(a = function () { return 'default'; }) { return a(); }
async function asyncFn() { function helper() { return 'async'; } return helper(); }
out('kinds', [...gen()].join() + ' ' + obj.method() + ' ' + obj.getter + ' ' + new Klass().run() + ' ' +
             arrow(9) + ' ' + defaults());
asyncFn().then((v) => out('async', v));

// Functions never called: their text and length stay.
function neverCalled(a, b, c) { /* body */ return undefinedName + a; }
var neverExpr = function named(x) {
  return x;
};
out('toString', neverCalled.toString() + ' | ' + neverExpr.toString().replace(/\n/g, '\\n') + ' | ' +
                neverCalled.length + ' ' + neverExpr.name);

// Error places inside a split function.
function thrower() {
  function deeper() {
    null.property;
  }
  deeper();
}
try { thrower(); } catch (e) { out('thrown', e.message); }

// Early errors in bodies never run stop the whole script before any of it
// runs, with the message the whole analysis gives; a script whose functions
// are all sound defines them.
var early = [
  'var ranFirst = 1; function never() { let a; let a; }',
  'var ranFirst = 1; function never() { "use strict"; with ({}) {} }',
  '"use strict"; var ranFirst = 1; function never() { var eval = 1; }',
  'var ranFirst = 1; function outer() { function never() { label: { break nolabel; } } }',
  'var ranFirst = 1; function never() { super.x; }',
  '"use strict"; var ranFirst = 1; function never() { return 010; }',
  'var ranFirst = 1; function never() { function inner(a, a) { "use strict"; } }',
  'var ranFirst = 1; var o = { m() { function never() { new.target; return super.x; } } };',
  'let twice = 1; function fine() { return 1; } let twice = 2;',
];
for (var i = 0; i < early.length; i++) {
  try { $262.evalScript(early[i]); out('early ' + i, 'ran'); } catch (e) {
    out('early ' + i, e.name + ': ' + e.message + ' ' + typeof ranFirst);
  }
}
$262.evalScript('function defined(a) { return helperVar + a; } var helperVar = 40;');
out('evalScript', defined(2) + ' ' + defined.toString());

// A split function's own nested bodies belong to its new parse: compiling
// them gives back nothing of the script's tree, where a large body not yet
// compiled (the script's second, where the arrow is the new parse's second)
// still lies.
var items = [];
for (var n = 0; n < 3000; n++) items.push(n);
$262.evalScript('var first = function* () {};\n' +
                'var second = function* () { yield [' + items.join(', ') + ']; };\n' +
                'function splitLater() { var a = () => 1; return a(); }\n' +
                'var largeResult = splitLater() + " " + [...second()][0].length;');
out('regions', largeResult);
