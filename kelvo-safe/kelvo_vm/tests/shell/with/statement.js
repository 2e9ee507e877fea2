// with statements in sloppy code: the object's names first (minus those its
// @@unscopables marks), reads, writes, calls with the object as this, typeof
// and delete through it, var declarations, closures, eval, nesting, control
// flow and completion values. Expected output recorded from node 20, except
// "proxy traps" and the three "after delete" lines: there node asks HasProperty
// once where GetBindingValue and SetMutableBinding ask it again, and writes
// past a binding deleted meanwhile; those lines hold what ECMA-262 gives.
function t(name, fn) {
  try { print(name, String(fn())); } catch (e) { print(name, 'threw', e.name); }
}
var a = 'outer a';
var o = { a: 'o.a', f: function () { return this === o; } };
t('read', function () { with (o) return a; });
t('call this', function () { with (o) return f(); });
t('call this from nested function', function () { with (o) return (function () { return f(); })(); });
function outerThis() { return this === globalThis; }
t('call of outer name', function () { with (o) return outerThis(); });
t('write', function () { var p = { b: 1 }; with (p) { b = 2; b += 3; b++; } return p.b; });
t('write misses', function () { var p = {}; var m = 0; with (p) { m = 5; } return m + ',' + ('m' in p); });
t('implicit global', function () { with ({}) { implicitGlobal = 7; } return typeof implicitGlobal + implicitGlobal; });
t('typeof', function () { with ({ s: 'x' }) return [typeof s, typeof nowhere, typeof a].join(); });
t('delete', function () { var p = { d: 1 }; var r; with (p) { r = delete d; } return r + ',' + ('d' in p); });
t('delete var', function () { var keep = 1; with ({}) return delete keep; });
t('setter', function () { var r = []; with ({ set s(v) { r.push('set ' + v); }, get g() { return 'got'; } }) { s = 1; r.push(g); } return r.join(); });
t('primitive', function () { with ('abc') return length + charAt(1); });
t('null', function () { with (null) return 1; });
t('undefined', function () { with (undefined) return 1; });
t('deleted during body', function () { var p = { a: 'p.a' }; var r = []; with (p) { r.push(a); delete p.a; r.push(a); } return r.join(); });
t('added during body', function () { var p = {}; var r = []; with (p) { r.push(a); p.a = 'late'; r.push(a); } return r.join(); });
t('prototype chain', function () { var p = Object.create({ inherited: 'i' }); with (p) return inherited; });

// Symbol.unscopables
t('unscopables', function () {
  var p = { a: 'p.a', b: 'p.b' };
  p[Symbol.unscopables] = { a: true, b: 0 };
  with (p) return a + ',' + b;
});
t('unscopables array', function () { var values = 'mine'; with ([1, 2]) return values + ',' + length; });
t('unscopables inherited', function () {
  var p = Object.create({ [Symbol.unscopables]: { a: 1 } });
  p.a = 'p.a';
  with (p) return a;
});
t('unscopables getter', function () {
  var r = [];
  var p = { a: 'p.a', get [Symbol.unscopables]() { r.push('get unscopables'); return { a: false }; } };
  with (p) r.push(a);
  return r.join();
});
t('unscopables not an object', function () { var p = { a: 'p.a' }; p[Symbol.unscopables] = 'a'; with (p) return a; });
t('proxy traps', function () {
  var r = [];
  var target = { x: 1 };
  var p = new Proxy(target, {
    has: function (t, k) { r.push('has ' + String(k)); return k in t; },
    get: function (t, k) { r.push('get ' + String(k)); return t[k]; },
    set: function (t, k, v) { r.push('set ' + String(k)); t[k] = v; return true; },
  });
  with (p) { x; x = 2; y = 3; typeof x; }
  return r.join('; ');
});

// Strictness of the reference: the body's binding removed before the write.
t('sloppy write after delete', function () { var p = { x: 1 }; with (p) { x = (delete p.x, 2); } return p.x; });
t('strict write after delete', function () {
  var p = { x: 1 };
  with (p) { (function () { 'use strict'; x = (delete p.x, 2); })(); }
  return p.x;
});
t('strict read after delete', function () {
  var p = { get x() { delete p.x; return 1; } };
  var q = { x: 'gone' };
  with (p) { return (function () { 'use strict'; return x + typeof x; })(); }
});
t('strict write to frozen', function () {
  var p = Object.freeze({ x: 1 });
  with (p) { (function () { 'use strict'; x = 2; })(); }
});
t('sloppy write to frozen', function () { var p = Object.freeze({ x: 1 }); with (p) { x = 2; } return p.x; });

// var declarations
t('var through object', function () {
  var p = { v: 'p.v' };
  with (p) { var v = 'assigned'; var w = 'w'; }
  return [v, p.v, w, 'w' in p].join();
});
t('var hoisted', function () { var r = typeof hoisted; with ({}) { var hoisted = 1; } return r + ',' + hoisted; });
t('var destructuring', function () { var p = { d1: 0 }; with (p) { var { d1, d2 } = { d1: 1, d2: 2 }; } return [p.d1, d1, d2].join(); });
t('for var', function () { var p = { k: 'p.k' }; with (p) { for (var k in { m: 1 }) {} } return p.k + ',' + k; });
t('for of var', function () { var p = { e: 0 }; with (p) { for (var e of [1, 2, 3]) {} } return p.e + ',' + e; });
t('let in body', function () { var p = { l: 'p.l' }; with (p) { let l = 'let'; p.r = l; } return p.l + ',' + p.r; });

t('block function', function () { var p = { g: 1 }; with (p) { function g() {} } return typeof g + ',' + p.g; });
t('var over catch parameter', function () {
  try { throw 1; } catch (e) { with ({ e: 'obj' }) { var e = 'assigned'; } return e; }
});
t('for in target', function () { var p = { k: 0 }; with (p) { for (k in { a: 1, b: 2 }); } return p.k + typeof k; });
t('updates', function () { var p = { n: 1 }; var r; with (p) { r = n++ + ++n; n -= 1; n **= 2; } return r + ',' + p.n; });
t('logical assignment', function () { var p = { a: null, b: 0 }; with (p) { a ??= 'x'; b ||= 'y'; } return p.a + p.b; });

// Names the code around resolves statically
t('parameter', function (arg) { with ({ arg: 'obj' }) return arg; });
t('local let', function () { let i = 'let'; var r = []; with ({ i: 'obj' }) { r.push(i); } r.push(i); return r.join(); });
t('local const', function () { const c = 'const'; with ({ c: 'obj' }) return c; });
t('captured var', function () { var cv = 'var'; function g() { with ({ cv: 'obj' }) return cv; } return g() + ',' + cv; });
t('function inside body', function () {
  var n = 'outer';
  with ({ n: 'obj' }) { var fn = function () { return n; }; var arrow = () => n; }
  return fn() + ',' + arrow() + ',' + n;
});
t('declared function inside body', function () { with ({ n: 'obj' }) { function inner() { return n; } } return inner(); });
t('deep closure', function () {
  var z = 'outer';
  with ({ z: 'obj' }) { return (function () { return (function () { return (() => z)(); })(); })(); }
});
t('closure sees later changes', function () {
  var p = { c: 1 };
  var get;
  with (p) { get = function () { return c; }; }
  p.c = 2;
  var first = get();
  delete p.c;
  var c = 'var';
  return first + ',' + get();
});
t('arguments on object', function () { with ({ arguments: 'obj' }) return arguments; });
t('arguments object', function (x) { with ({}) return arguments.length + ',' + arguments[0]; });
t('this unchanged', function () { var self = this; with ({ x: 1 }) return (this === self) + ',' + ((() => this)() === self); });
var globalLet = 'let';
t('global let', function () { with ({ globalLet: 'obj' }) return globalLet; });
t('global builtin', function () { with ({ Math: 'obj', undefined: 'u' }) return Math + ',' + undefined; });
t('class name inside', function () { with ({ K: 'obj' }) { class K { static who() { return typeof K; } } return K.who(); } });
t('named function expression', function () { with ({ nf: 'obj' }) return (function nf() { return typeof nf; })(); });

// Class elements, object literal methods and templates inside the body
t('class elements', function () {
  var r = [];
  with ({ a: 'obj', m: function () { return this.a; } }) {
    class C { f = a; static s = a; get g() { return a; } meth() { return m(); } static { r.push('block ' + a); } }
    var c = new C();
    r.push(c.f, C.s, c.g, c.meth());
  }
  return r.join();
});
t('literal methods', function () {
  with ({ a: 'obj' }) {
    var lit = { get x() { return a; }, y() { return a; }, [a]: 1 };
    var tag = function (s, v) { return v + s[0]; };
    return [lit.x, lit.y(), Object.keys(lit)[2], `${a}`, tag`t${a}`].join();
  }
});
t('parameter defaults', function () {
  function params(x = a, y = () => a) { with ({ a: 'p' }) return [x, y(), a].join('/'); }
  return params();
});

// eval
t('eval read', function () { with ({ ev: 'obj' }) return eval('ev'); });
t('eval var', function () { var p = { ev: 'p.ev' }; with (p) { eval('var ev = "set"; var fresh = 1'); } return [p.ev, typeof ev, fresh].join(); });
t('eval function', function () { with ({ q: 'obj' }) { eval('function evf() { return q; }'); } return evf(); });
t('eval with', function () { return eval('var local = "local"; with ({ local: "obj" }) local'); });
t('indirect eval', function () { with ({ a: 'obj' }) return (0, eval)('a'); });
t('Function', function () { return new Function('obj', 'with (obj) { return x + y; }')({ x: 1, y: 2 }); });

// The form template compilers give their output: a Function whose body
// reads the data's names through a with over its argument.
t('template function', function () {
  var render = Function('obj',
    "obj || (obj = {}); var __t, __p = '', __j = Array.prototype.join;\n" +
    "function print() { __p += __j.call(arguments, ''); }\n" +
    "with (obj) {\n__p += 'hello ' + ((__t = (user)) == null ? '' : __t) + '!';\n" +
    "each(items, function (item) { print('<li>', item, '</li>'); });\n}\nreturn __p");
  return render({ user: 'x', items: [1, 2], each: function (a, f) { a.forEach(f); } }) + ' ' +
    render({ user: 'y', items: [], each: function () {} });
});

// Nesting
t('nested', function () {
  var r = [];
  with ({ a: 'outer', b: 'outer b' }) { with ({ a: 'inner' }) { r.push(a, b); } r.push(a); }
  r.push(a);
  return r.join();
});
t('same object twice', function () { var p = { a: 1 }; with (p) with (p) { a = 2; } return p.a; });

// Generators, async functions
t('generator', function () {
  function* g(p) { with (p) { yield a; a = 'changed'; yield a; } yield typeof a; }
  var p = { a: 'first' };
  var it = g(p);
  var r = [it.next().value, it.next().value, it.next().value];
  return r.join() + ',' + p.a;
});
t('generator return', function () {
  function* g(p) { try { with (p) { yield 1; } } finally { p.done = typeof a; } }
  var p = { a: 1 };
  var it = g(p);
  it.next();
  it.return();
  return p.done;
});
var asyncLog = [];
(async function () {
  var p = { a: 'async' };
  with (p) {
    asyncLog.push(a);
    await null;
    asyncLog.push(a);
    a = 'after await';
  }
  asyncLog.push(p.a, typeof a);
})().then(function () { print('async', asyncLog.join()); });

t('arrow body', function () {
  var self = this;
  var arrow = (p) => { with (p) { return [a, this === self, arguments.length].join(); } };
  return arrow({ a: 'obj' }, 2);
});

// Control flow
t('continue', function () { var r = []; for (var i = 0; i < 3; i++) { with ({ i: 'x' }) { if (i === 'x') continue; } r.push('no'); } return i + r.join(); });
t('labels', function () {
  var n = 0;
  outer: for (var j = 0; j < 3; j++) { with ({ j: 'obj' }) { inner: for (;;) { n++; if (n > 1) break outer; break inner; } } }
  return j + ',' + n;
});
t('while break', function () { var k = 0; while (true) { with ({ k: 5 }) { if (k === 5) break; } } return k; });
t('switch', function () { switch (1) { case 1: with ({ s: 'obj' }) { var r = s; break; } } return r + typeof s; });
t('return in finally', function () {
  var who = 'outer';
  function g() { try { with ({ who: 'obj' }) { return who; } } finally { seen = who; } }
  var seen;
  return g() + ',' + seen;
});
t('throw out of body', function () {
  var who = 'outer';
  try { with ({ who: 'obj' }) { throw who; } } catch (e) { return e + ',' + who; }
});
t('finally inside body', function () {
  var r = [];
  with ({ w: 'obj' }) { try { r.push(w); } finally { r.push(w); } }
  return r.join();
});
t('catch inside body', function () { with ({ e: 'obj' }) { try { throw 'thrown'; } catch (e) { return e; } } });

// Completion values
t('completion empty', function () { return eval('1; with ({}) {}'); });
t('completion value', function () { return eval('1; with ({ v: 2 }) { v; }'); });
t('completion break', function () { return eval('3; do { 4; with ({}) { break; } } while (false)'); });
t('completion if', function () { return eval('5; with ({}) if (false) 6;'); });

// Strict code keeps its early error
t('strict eval', function () { return eval('"use strict"; with ({}) {}'); });
t('strict Function', function () { return Function('"use strict"; with ({}) {}'); });
t('strict function body', function () { return eval('(function () { "use strict"; with ({}) {} })'); });
t('class body', function () { return eval('(class { m() { with ({}) {} } })'); });
t('module-like strict', function () { return eval('"use strict"; 1;'); });

// Objects of many shapes through one site, in a function and at the top level
var shapes = [{ a: 1 }, { b: 2, a: 3 }, { c: 1 }, Object.create({ a: 4 }), [], { a: 5 }, 'str'];
t('shapes', function () {
  var s = [];
  for (var k = 0; k < 3; k++) for (var i = 0; i < shapes.length; i++) with (shapes[i]) s.push(a);
  return s.join('|');
});
var topShapes = [];
for (var k = 0; k < 3; k++) for (var i = 0; i < shapes.length; i++) with (shapes[i]) topShapes.push(a);
print('top shapes', topShapes.join('|'));

// Top-level code: global var, let, const and built-in names behind the object
var top = [];
var ga = 'global a';
let gl = 'global let';
const gc = 'global const';
var go = { ga: 'o.ga', gl: 'o.gl', gc: 'o.gc', Math: 'o.Math' };
with (go) {
  top.push(ga, gl, gc, Math);
  top.push(eval('ga'), eval('gl'));
  ga = 'set';
  var gv = 'gv';
  var ga = 'via var';
  function declared() { return ga; }
  top.push(declared());
}
top.push(ga, go.ga, typeof gv, typeof declared);
for (var n = 0; n < 3; n++) { with ({ n: 10 }) { n++; } }
top.push(n);
with ({}) { var topVar = 1; }
top.push(globalThis.topVar, delete topVar);
with ({ x: 1 }) eval('var evalVar = x + 1');
top.push(evalVar);
top.push(eval('with ({ q: 4 }) { q * 2 }'));
print('top', top.join());
