// Functions, methods and accessors inside a function compiled at its first
// call, with parameters of every kind: the code around them reads only
// their length of them, and each reads its own when it is called in turn.
function out(label, value) { print(label + ': ' + value); }
var outer = 'outer';
function library(seed) {
  function none() { return 'none ' + seed; }
  function plain(a, b, c) { return [a, b, c, seed].join(); }
  function defaults(a, b = a + seed, c) { return [a, b, c].join(); }
  function patterns({ x, y: [first, ...others] = [7, 8] }, [p = 'p', , q] = [], ...rest) {
    return [x, first, others.join('+'), p, q, rest.length].join();
  }
  function rest(a, ...more) { return a + ':' + more.join('+'); }
  function inParams(f = function () { return 'param fn ' + outer + seed; }, g = () => seed) {
    return f() + ' ' + g();
  }
  function sameNames(seed, outer) { return seed + ' ' + outer; }
  var expression = function named(a, b = 2) { return typeof named + a + b; };
  var lit = {
    method(a, { b } = { b: 'b default' }, ...more) { return a + ' ' + b + ' ' + more.length; },
    get value() { return seed * 2; },
    set value([a, b]) { this.seen = a + b + seed; },
  };
  class Klass {
    method(x = this.dflt, { y = 2 } = {}) { return x + y; }
    get dflt() { return 40; }
    static make(...parts) { return parts.join('-'); }
  }
  return { none, plain, defaults, patterns, rest, inParams, sameNames, expression, lit, Klass };
}
var lib = library(1);
var fns = [lib.none, lib.plain, lib.defaults, lib.patterns, lib.rest, lib.inParams, lib.sameNames, lib.expression,
           lib.lit.method, lib.Klass.prototype.method, lib.Klass.make];
out('length', fns.map(function (f) { return f.length; }).join(' '));
out('accessor length', ['get', 'set'].map(function (k) {
  return Object.getOwnPropertyDescriptor(lib.lit, 'value')[k].length;
}).join(' '));
out('text', [lib.defaults, lib.patterns, lib.expression, lib.lit.method].map(String).join(' | '));
out('calls', [lib.none(), lib.plain('a', 'b'), lib.defaults(1), lib.defaults(1, 5, 'c'), lib.patterns({ x: 'x' }),
              lib.patterns({ x: 1, y: [2, 3, 4] }, ['P', 0, 'Q'], 'r1', 'r2'), lib.rest(0, 1, 2), lib.inParams(),
              lib.sameNames('s', 'o'), lib.expression(1)].join(' | '));
lib.lit.value = ['a', 'b'];
out('methods', [lib.lit.method('m'), lib.lit.method('m', { b: 'B' }, 1, 2), lib.lit.value, lib.lit.seen,
                new lib.Klass().method(), new lib.Klass().method(1, { y: 1 }), lib.Klass.make(1, 2, 3)].join(' | '));
