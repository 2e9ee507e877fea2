// Functions and methods with parameter patterns, initialisers and a rest
// parameter analysed apart and compiled at their first call: what the
// initialisers read and close over, functions inside the parameter list,
// their text and length (their early errors are with the methods').
function out(label, value) { print(label + ': ' + value); }
function gc() { if (typeof $262 !== 'undefined') $262.gc(); }

var outer = 'outer';
function defaults(a, b = a + 1, c = outer) { var outer = 'body'; return [a, b, c, outer].join(); }
function patterns({ x, y: [first, ...others] = [7, 8, 9] }, [p = 'p', , q] = [], ...rest) {
  return [x, first, others.join('+'), p, q, rest.length].join();
}
function inParams(f = function () { return 'param fn ' + outer; }, g = () => typeof this) {
  function inner() { return 'inner'; }
  return [f(), g.call(1), inner()].join();
}
function closes(get = () => value, value = 'later') { var value = 'shadow'; return get() + ' ' + value; }
function args(a = 1, b) { return arguments.length + ' ' + a + ' ' + b; }
var counter = 0;
function sideEffects(a = ++counter, b = ++counter) { return a + ',' + b + ',' + counter; }
var lit = {
  method(a, { b } = { b: 'b default' }, ...more) { return a + ' ' + b + ' ' + more.length; },
  __proto__: { base() { return 'base'; } },
  withSuper(f = () => super.base()) { return f(); },
  set pair([a, b]) { this.seen = a + b; },
};
class Klass {
  method(x = this.dflt, { y = 2 } = {}) { return x + y; }
  get dflt() { return 40; }
  static make(...parts) { return parts.join('-'); }
}
gc();
out('text', [defaults, patterns, inParams, lit.method, Klass.prototype.method, Klass.make].map(String).join(' | '));
out('length', [defaults, patterns, inParams, closes, args, lit.method, Klass.prototype.method, Klass.make]
  .map(function (f) { return f.length; }).join(' '));
out('defaults', defaults(1) + ' | ' + defaults(1, 5, 'given'));
out('patterns', patterns({ x: 'x' }) + ' | ' + patterns({ x: 1, y: [2, 3] }, ['P', 0, 'Q'], 'r1', 'r2'));
out('in params', inParams());
out('closes', closes());
out('arguments', args() + ' | ' + args(undefined, 2));
out('side effects', sideEffects() + ' ' + sideEffects(10));
lit.pair = ['a', 'b'];
out('methods', [lit.method('m'), lit.method('m', { b: 'B' }, 1, 2), lit.withSuper(), lit.seen,
                new Klass().method(), new Klass().method(1, { y: 1 }), Klass.make(1, 2, 3)].join(' | '));
function throwsInDefault(a = missingName) { return a; }
try { throwsInDefault(); } catch (e) { out('throws', e.constructor.name); }

