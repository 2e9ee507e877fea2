// Functions declared in blocks of sloppy eval code: a var binding of the name
// is made in the eval's variable environment (and set when the declaration
// is evaluated) unless a lexical binding of the name is in the way: one of
// the code around the eval, between its lexical and variable environments
// (a simple catch parameter is not), or one of the eval code itself.
// Expected output recorded from node 20.
function t(name, fn) { try { print(name, fn()); } catch (e) { print(name, 'threw', e.name); } }
var before, after; eval('before = typeof f0; { function f0() { return 1; } } after = typeof f0;'); print('global', before, after, typeof f0);
t('function', function () { var b, a; eval('b = typeof f; { function f() {} } a = typeof f;'); return [b, a, typeof f].join(); });
t('parameter', function (f) { var r = []; eval('r.push(typeof f); { function f() {} } r.push(typeof f);'); r.push(typeof f); return r.join(); });
t('let', function () { let f = 1; var r; eval('r = typeof f; { function f() {} } r += typeof f;'); return r + typeof f; });
t('const', function () { const f = 1; eval('{ function f() {} }'); return typeof f; });
t('class', function () { class f {} eval('{ function f() {} }'); return String(f).slice(0, 5); });
t('var', function () { var f = 1; eval('{ function f() {} }'); return typeof f; });
t('block let', function () { { let f = 1; eval('{ function f() {} }'); } return typeof f; });
t('eval let', function () { var r = eval('let f = 1; { function f() {} } typeof f'); return r + ',' + typeof f; });
t('eval inner let', function () { var r = eval('{ let f = 1; { function f() {} } } typeof f'); return r + ',' + typeof f; });
t('strict eval', function () { eval('"use strict"; { function f() {} }'); return typeof f; });
t('strict caller', function () { 'use strict'; eval('{ function f() {} }'); return typeof f; });
t('if', function () { eval('if (true) function f() {}'); return typeof f; });
t('if false', function () { eval('if (false) { function f() {} }'); return typeof f; });
t('switch', function () { eval('switch (1) { case 1: function f() {} }'); return typeof f; });
t('default', function () { eval('switch (1) { default: function f() {} }'); return typeof f; });
t('labelled', function () { eval('{ l: function f() {} }'); return typeof f; });
t('parameter expressions', function (a = 1) { eval('{ function f() {} }'); return typeof f; });
t('arrow', function () { var g = () => { eval('{ function f() {} }'); return typeof f; }; return g() + ',' + typeof f; });
t('two blocks', function () { eval('{ function f() { return 1; } } { function f() { return 2; } }'); return f(); });
t('async', function () { eval('{ async function f() {} }'); return typeof f; });
t('generator', function () { eval('{ function* f() {} }'); return typeof f; });
t('closure', function () { eval('var get = () => f; { function f() {} }'); return typeof get(); });
t('deletable', function () { eval('{ function f() {} }'); return delete f; });
let gl = 1; eval('{ function gl() {} }'); print('global let', typeof gl);
const gc = 1; eval('{ function gc() {} }'); print('global const', typeof gc);
eval('{ let gi = 1; { function gi() {} } }'); print('global inner let', typeof gi);
(0, eval)('{ function ie() {} }'); print('indirect', typeof ie, Object.getOwnPropertyDescriptor(globalThis, 'ie').configurable);
(function () { let il = 1; (0, eval)('{ function il() {} }'); print('indirect from let', typeof il, typeof globalThis.il); })();
eval('{ function ge() {} }'); print('descriptor', JSON.stringify(Object.getOwnPropertyDescriptor(globalThis, 'ge'), (k, v) => typeof v === 'function' ? 'fn' : v));
Object.defineProperty(globalThis, 'ro', { value: 1, writable: false, configurable: false });
eval('{ function ro() {} }'); print('read-only', typeof ro);
eval('{ function NaN() {} }'); print('NaN', typeof NaN);
t('unreached case', function () { eval('switch (1) { case 0: function f() {} }'); return typeof f; });
t('closure before', function () { return eval('var r = [], get = () => typeof f; { r.push(get()); function f() {} r.push(get()); } r.join()'); });
t('own at entry', function () { return eval('var r; { r = typeof f; function f() {} } r'); });
t('assignment in block', function () { eval('{ function f() {} f = 1; }'); return typeof f; });
t('closure over block f', function () { return eval('var g; { g = () => typeof f; function f() {} f = 2; } g() + "," + typeof f'); });
t('in block with f', function () { { function f() { return 1; } eval('{ function f() { return 2; } }'); var r = f(); } return r + ',' + f(); });
t('in catch', function () { try { throw 1; } catch (f) { eval('{ function f() { return 2; } }'); var inner = f; } return inner + ',' + typeof f; });
t('in catch reads', function () { try { throw 1; } catch (f) { var r = eval('{ function f() { return 2; } } typeof f'); } return r + ',' + typeof f; });
t('in block in catch', function () { try { throw 1; } catch (f) { { eval('{ function f() { return 2; } }'); } var inner = f; } return inner + ',' + typeof f; });
t('in catch pattern', function () { try { throw [1]; } catch ([f]) { eval('{ function f() { return 2; } }'); var inner = f; } return inner + ',' + typeof f; });
t('var in catch', function () { try { throw 1; } catch (f) { eval('var f = 3'); var inner = f; } return inner + ',' + f; });
t('function in catch', function () { try { throw 1; } catch (f) { eval('function f() { return 4; }'); var inner = f; } return inner + ',' + f(); });
t('deleted before', function () { eval('{ delete f; function f() {} }'); return typeof f; });
t('completion value', function () { return eval('1; { function f() {} }'); });
eval('switch (1) { case 0: function gu() {} }'); print('global unreached', typeof gu, 'gu' in globalThis);
try { throw 1; } catch (gk) { eval('{ function gk() {} }'); print('global catch inner', gk); } print('global catch after', typeof gk);
