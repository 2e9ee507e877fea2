// A list-processing interpreter (cons cells, environments, a tail-calling evaluator, builtins
// reading `arguments`, instanceof tests) and a continuation-passing unifier; prints a checksum.
function Cell(car, cdr) { this.car = car; this.cdr = cdr; }
function list() { var r = null; for (var i = arguments.length - 1; i >= 0; i--) r = new Cell(arguments[i], r); return r; }
function Sym(name) { this.name = name; }
var syms = {};
function sym(n) { return syms[n] || (syms[n] = new Sym(n)); }
var S_IF = sym('if'), S_LAMBDA = sym('lambda'), S_QUOTE = sym('quote'), S_DEFINE = sym('define');
function Env(vars, vals, outer) { this.vars = vars; this.vals = vals; this.outer = outer; }
Env.prototype.lookup = function (s) {
  var e = this;
  while (e) {
    var v = e.vars, w = e.vals;
    while (v) { if (v.car === s) return w; v = v.cdr; w = w.cdr; }
    e = e.outer;
  }
  throw new Error('unbound ' + s.name);
};
function Lambda(params, body, env) { this.params = params; this.body = body; this.env = env; }
function evaluate(x, env) {
  for (;;) {
    if (x instanceof Sym) return env.lookup(x).car;
    if (!(x instanceof Cell)) return x;
    var op = x.car;
    if (op === S_QUOTE) return x.cdr.car;
    if (op === S_IF) { x = evaluate(x.cdr.car, env) !== false ? x.cdr.cdr.car : x.cdr.cdr.cdr.car; continue; }
    if (op === S_LAMBDA) return new Lambda(x.cdr.car, x.cdr.cdr.car, env);
    if (op === S_DEFINE) { env.vars = new Cell(x.cdr.car, env.vars); env.vals = new Cell(evaluate(x.cdr.cdr.car, env), env.vals); return null; }
    var f = evaluate(op, env);
    var args = null, tail = null;
    for (var a = x.cdr; a; a = a.cdr) { var c = new Cell(evaluate(a.car, env), null); if (tail) tail.cdr = c; else args = c; tail = c; }
    if (typeof f === 'function') return f.apply(null, toArray(args));
    x = f.body; env = new Env(f.params, args, f.env);
  }
}
function toArray(l) { var r = []; while (l) { r.push(l.car); l = l.cdr; } return r; }
var global = new Env(null, null, null);
function def(n, f) { global.vars = new Cell(sym(n), global.vars); global.vals = new Cell(f, global.vals); }
def('+', function () { var s = 0; for (var i = 0; i < arguments.length; i++) s += arguments[i]; return s; });
def('-', function (a, b) { return arguments.length === 1 ? -a : a - b; });
def('<', function (a, b) { return a < b; });
def('=', function (a, b) { return a === b; });
def('cons', function (a, b) { return new Cell(a, b); });
def('car', function (a) { return a.car; });
def('cdr', function (a) { return a.cdr; });
def('null?', function (a) { return a === null; });
// closures in JS: continuation-passing helpers, a theorem-prover-like unifier
function walk(t, subst) { while (t instanceof Sym && t.name.charCodeAt(0) === 63) { var b = assoc(t, subst); if (!b) return t; t = b.cdr; } return t; }
function assoc(k, l) { while (l) { if (l.car.car === k) return l.car; l = l.cdr; } return null; }
function unify(a, b, subst, k) {
  a = walk(a, subst); b = walk(b, subst);
  if (a === b) return k(subst);
  if (a instanceof Sym && a.name.charCodeAt(0) === 63) return k(new Cell(new Cell(a, b), subst));
  if (b instanceof Sym && b.name.charCodeAt(0) === 63) return k(new Cell(new Cell(b, a), subst));
  if (a instanceof Cell && b instanceof Cell) return unify(a.car, b.car, subst, function (s) { return s === null && false ? null : unify(a.cdr, b.cdr, s, k); });
  return false;
}
var P = (function () {
  var src = list(S_DEFINE, sym('fib'), list(S_LAMBDA, list(sym('n')), list(S_IF, list(sym('<'), sym('n'), 2), sym('n'),
    list(sym('+'), list(sym('fib'), list(sym('-'), sym('n'), 1)), list(sym('fib'), list(sym('-'), sym('n'), 2))))));
  evaluate(src, global);
  var src2 = list(S_DEFINE, sym('len'), list(S_LAMBDA, list(sym('l')), list(S_IF, list(sym('null?'), sym('l')), 0, list(sym('+'), 1, list(sym('len'), list(sym('cdr'), sym('l')))))));
  evaluate(src2, global);
  return 1;
})();
var total = 0;
for (var r = 0; r < 4; r++) total += evaluate(list(sym('fib'), 19), global);
var big = null; for (var i = 0; i < 2000; i++) big = new Cell(i, big);
for (var r = 0; r < 40; r++) total += evaluate(list(sym('len'), list(S_QUOTE, big)), global);
function term(d) { return d === 0 ? sym('?x' + (total % 7)) : list(sym('f'), term(d - 1), sym('a'), term(d - 1)); }
function ground(d) { return d === 0 ? sym('b') : list(sym('f'), ground(d - 1), sym('a'), ground(d - 1)); }
var t1 = term(7), t2 = ground(7), ok = 0;
for (var r = 0; r < 200; r++) if (unify(t1, t2, null, function (s) { return s !== null; })) ok++;
print(total, ok);
