// Arrows analysed apart from the code around them and compiled at their
// first call: the this, arguments and new.target they take from the
// function around them, through nested arrows; strictness; their text when
// never called; names they write; direct eval beside and inside them; and
// the arrows that stay with their code (default parameters, class code,
// super and new.target).
function out(label, value) { print(label + ': ' + value); }

// this and arguments through nested arrows, and new.target, which keeps
// its arrow with the function.
function Outer(a, b) {
  this.tag = 'outer';
  var direct = () => this.tag;
  var nested = () => () => () => this.tag + ':' + arguments.length + ':' + arguments[1];
  var target = () => () => new.target === Outer;
  var mixed = () => [typeof new.target, (() => this.tag)()];
  this.results = [direct(), nested()()(), target()(), mixed().join()];
}
out('construct', new Outer(1, 'two').results.join(' '));
var called = {};
Outer.call(called, 'x');
out('call', called.results.join(' '));
function onlyArrowArguments() { return [1, 2].map((x) => arguments[x - 1]).join(); }
var holder = { v: 5, get: function () { return (() => (() => this.v)())(); } };
out('arguments', onlyArrowArguments('p', 'q') + ' ' + holder.get() + ' ' + holder.get.call({ v: 6 }));
out('top level', (() => this === globalThis)() + ' ' + (() => typeof arguments)());

// Strictness from the code around and from the arrow's own directive.
function sloppyThis() { return (() => typeof this)(); }
function strictThis() { 'use strict'; return (() => typeof this)(); }
var ownDirective = () => { 'use strict'; return (function () { return typeof this; })(); };
function strictWrite() {
  'use strict';
  var write = (x) => { undeclaredStrictName = x; };
  try { write(1); return 'no error'; } catch (e) { return e.name; }
}
var sloppyWrite = (x) => { undeclaredSloppyName = x; };
sloppyWrite(3);
out('strict', [sloppyThis(), strictThis(), ownDirective(), strictWrite(), undeclaredSloppyName].join(' '));

// Never called: their text, length and name stay.
var never1 = (a, b) => a + /* kept */ b;
var never2 = x => ({ x });
var never3 = async (x) => await x;
var never4 = () => {
  return arguments;
};
out('toString', [never1, never2, never3, never4].map((f) => f.toString().replace(/\n/g, '\\n') + ' ' + f.length + ' ' + f.name).join(' | '));

// Names written from arrows: let, a closure per iteration, const and a
// global.
let count = 0;
const bump = () => count++;
const setCount = (v) => { count = v; };
bump(); bump(); setCount(count * 10); bump();
var perIteration = [];
for (let i = 0; i < 3; i++) perIteration.push(() => i);
var fromInit = [];
for (let i = 0, f = () => i; i < 2; i++) fromInit.push(f());
const fixed = 1;
var writeConst = () => { fixed = 2; };
var constError;
try { writeConst(); } catch (e) { constError = e.name; }
out('writes', [count, perIteration.map((f) => f()).join(), fromInit.join(), constError, fixed].join(' '));

// Expression bodies of every shape inside a function itself compiled at
// its first call, and `in` inside and after them.
function shapes(c) {
  var pick = c ? x => x + 1 : x => x - 1
  var seq = (x => x * 2, y => y * 3)
  var tpl = `${(z => z + '!')('t')}`
  var obj = (k => ({ k, [k]: k => k * k }))('n')
  var chain = [3, 1, 2].map(v => v * 2).filter(v => v > 2).sort((a, b) => a - b)
  var re = s => /a+/.test(s)
  var has = o => 'k' in o
  for (var inHead = (o => 'k' in o); false;);
  return [pick(10), seq(5), tpl, obj.k, obj.n(4), chain.join(), re('caa'), has({ k: 1 }), inHead({})].join(' ')
}
out('shapes', shapes(true) + ' / ' + shapes(false));

// Arrows in methods and getters, arguments written from an arrow, and
// arrows called where they stand (kept whole), one inside the other.
function writesArguments() { var f = () => { arguments = 5; }; f(); return arguments; }
var methods = { x: 4, m() { return [1].map(() => this.x)[0]; }, get g() { return (() => this.x * 2)(); } };
var iife = (() => { var inner = (() => this === globalThis)(); var later = () => inner; return later(); })();
out('methods', [writesArguments(1), methods.m(), methods.g, iife].join(' '));

// Direct eval beside and inside arrows.
function evalBeside() {
  var hidden = 'h';
  var viaEval = () => eval('hidden');
  var reads = () => hidden;
  eval('var added = "added"');
  var readsAdded = () => added;
  var writes = () => { hidden = 'w'; };
  writes();
  var thisAndArguments = () => eval('this.k + arguments[0]');
  return [viaEval(), reads(), readsAdded(), thisAndArguments()].join();
}
out('eval', evalBeside.call({ k: 1 }, 2));

// Arrows that stay with their code: default parameters, class fields and
// methods, super in a method and in a derived constructor, generators and
// async functions around arrows.
function withDefault(a, f = () => a * 2, g = (x) => arguments.length) { return f() + ':' + g(); }
class Fields {
  v = 3;
  getV = () => this.v;
  static self = () => this.name;
  m() { return [1].map((x) => this.v + x)[0]; }
}
class Derived extends Fields {
  constructor() {
    var early = () => this;
    var caught;
    try { early(); } catch (e) { caught = e.name; }
    super();
    this.caught = caught;
    this.viaSuper = (() => super.m())();
  }
}
var derived = new Derived();
var base = { hi() { return 'base'; } };
var child = { __proto__: base, hi() { return (() => super.hi())() + '+child'; } };
function* gen() { var k = 2; yield [1, 2].map((x) => x * k).join(); }
out('kept', [withDefault(4), new Fields().getV(), Fields.self(), new Fields().m(), derived.caught, derived.viaSuper,
             child.hi(), [...gen()].join()].join(' '));
async function asyncArrows() { var t = this; return [1].map(() => this === t && arguments.length)[0]; }
asyncArrows.call({}, 'a', 'b').then((v) => out('async', v));

// Early errors in arrows never run stop the whole script before it runs.
var early = [
  'var ranFirst = 1; var f = () => { let a; let a; };',
  'var ranFirst = 1; var f = x => { "use strict"; with (x) {} };',
  'var ranFirst = 1; var f = () => x => { break; };',
  '"use strict"; var ranFirst = 1; var f = y => { eval = y; };',
  'var ranFirst = 1; var f = () => new.target;',
  'var ranFirst = 1; var f = (a, a) => 1;',
  '"use strict"; var ranFirst = 1; var f = () => 010;',
  'var ranFirst = 1; var f = () => () => super.x;',
];
for (var n = 0; n < early.length; n++) {
  try { $262.evalScript(early[n]); out('early ' + n, 'ran'); } catch (e) {
    out('early ' + n, e.name + ' ' + typeof ranFirst);
  }
}
