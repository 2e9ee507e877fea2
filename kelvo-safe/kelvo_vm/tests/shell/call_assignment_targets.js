// A call as the target of an assignment, an update or a for-in/of head: in
// sloppy code the call runs, then a ReferenceError is thrown (before the
// right-hand side runs); destructuring and logical assignments, and strict
// code, refuse it early. Expected output recorded from node 20, except for
// strict code (marked *), where ECMA-262 keeps the early SyntaxError.
function f() { print('call'); return {}; }
function g() { print('rhs'); return 1; }
function t(src) { try { (0, eval)(src); print(src, 'ok'); } catch (e) { print(src, e.name); } }
t('f() = g()');
t('f() += g()');
t('f() **= g()');
t('f()++');
t('--f()');
t('(f()) = 1');
t('for (f() in {a: 1, b: 2}) {}');
t('for (f() in {}) {}');
t('for (f() of [1]) {}');
t('if (false) f() = 1');
t('var o = { m() { print("method"); return this; } }; o.m() = 1');
t('[f()] = [1]');
t('({a: f()} = {a: 1})');
t('f() &&= 1');
t('f() ||= 1');
t('f() ??= 1');
t('f()?.x = 1');
t('new f() = 1');
t('f`x` = 1');
t('"use strict"; f() = 1 /* * */');
t('"use strict"; f()++ /* * */');
t('"use strict"; for (f() in {}) {} /* * */');
t('function s() { "use strict"; f() = 1; } /* * */');
t('class C { m() { f() = 1; } } /* * */');
try { f() = g(); } catch (e) { print('message:', e.message); }
