// Script functions called once from native code (Reflect.apply, call, getters
// read by built-ins, replace and JSON callbacks, promise reactions): the
// plain functions take the interpreter's one-call entry, the others the
// general call, with the same this values, arguments, errors and depth limit.
var out = typeof print === 'function' ? print : function (s) { console.log(s); };
var global = this;

// The this value by mode: sloppy code wraps primitives and takes the global
// object for undefined and null, strict code takes the value as is, an arrow
// keeps its own.
function sloppy() { return this === global ? 'global' : typeof this; }
function strict() { 'use strict'; return this === undefined ? 'undefined' : this === null ? 'null' : typeof this; }
var arrow = (function () { return () => this === global ? 'arrow-global' : typeof this; }).call('s');
var rows = [];
[undefined, null, 5, 's', {}].forEach(function (t) {
  rows.push([Reflect.apply(sloppy, t, []), strict.call(t), arrow.apply(t)].join('/'));
});
out(rows.join(' '));

// Fewer and more arguments than parameters; a body that reads `arguments`
// or new.target (the general call) next to one that does not.
function two(a, b) { return a + ':' + b; }
function counted(a) { return arguments.length + ':' + a; }
function target() { return new.target === undefined; }
out([Reflect.apply(two, null, [1]), two.call(null, 1, 2, 3), Reflect.apply(counted, null, [7, 8, 9]),
  counted.call(), Reflect.apply(target, null, [])].join(' '));

// Getters and setters reached through built-ins.
var seen = [];
var o = {
  get x() { return 'x' + typeof this; },
  set y(v) { seen.push('y=' + v); },
};
Object.defineProperty(Number.prototype, 'twice', { get: function () { return this * 2; }, configurable: true });
Reflect.set(o, 'y', 3);
Object.assign(o, { y: 4 });
out([Reflect.get(o, 'x'), JSON.stringify(o), (21).twice, Reflect.get(Number.prototype, 'twice', 4), seen.join()].join(' '));
delete Number.prototype.twice;

// Errors thrown by the callee reach the native caller and its catch.
var errors = [];
try { 'abc'.replace(/b/, function () { throw new TypeError('in replace'); }); } catch (e) { errors.push(e.message); }
try { JSON.parse('[1,2]', function (k, v) { if (k === '1') throw 'reviver ' + v; return v; }); } catch (e) { errors.push(e); }
try { JSON.stringify({ a: 1 }, function (k, v) { if (k === 'a') null.f(); return v; }); } catch (e) { errors.push(e.name); }
try { Reflect.apply(class A {}, null, []); } catch (e) { errors.push(e.name); }
out(errors.join(' | '));

// A call from inside another: each level takes its own interpreter state.
var nested = 'a-b-c'.replace(/[a-z]/g, function (m) {
  return JSON.parse('[' + m.charCodeAt(0) + ']', function (k, v) {
    return Array.isArray(v) ? v : Reflect.apply(two, null, [m, v + Reflect.apply(sloppy, 1, [])]);
  })[0];
});
out(nested);

// Deep recursion through native calls stops with the usual RangeError, and
// calls after it run as before.
var deep = { get d() { return Reflect.get(deep, 'd'); } };
var depth = 0;
function down() { depth++; return down.call(null); }
try { deep.d; } catch (e) { out('getter recursion: ' + e.name + ': ' + e.message); }
try { down(); } catch (e) { out('call recursion: ' + e.name + ' ' + (depth > 100)); }
out(Reflect.apply(two, null, ['after', 'overflow']));

// A callee with more parameters than a pooled stack holds, then small ones.
var names = [];
for (var i = 0; i < 1500; i++) names.push('p' + i);
var wide = Function(names.join(','), 'return p0 + p1499;');
var args = [];
for (var j = 0; j < 1500; j++) args.push(j);
out([Reflect.apply(wide, null, args), Reflect.apply(wide, null, [1]), Reflect.apply(two, null, [5, 6])].join(' '));

// Generators and async functions keep their own entry.
function* gen(a) { yield a; yield a + 1; }
var g = Reflect.apply(gen, null, [10]);
out([g.next().value, g.next().value, g.next().done].join(' '));

// A function of another realm: its sloppy this is that realm's global.
var other = $262.createRealm().global;
var foreign = other.eval('(function () { return this === globalThis && this !== undefined; })');
var foreignStrict = other.eval('(function () { "use strict"; return typeof this; })');
out([Reflect.apply(foreign, undefined, []), Reflect.apply(foreign, undefined, []) && other !== global,
  Reflect.apply(foreignStrict, 3, [])].join(' '));

// Promise reactions: values, throws, and settlements passed through a
// record with a handler on one side only.
var log = [];
var rejected = Promise.reject(new Error('no'));
rejected.then(function () { log.push('not run'); }).catch(function (e) { log.push('passed reject: ' + e.message); });
Promise.resolve(1).then(undefined, function () { log.push('not run'); }).then(function (v) { log.push('passed fulfil: ' + v); });
Promise.resolve(2).then(function (v) { throw v + 1; }).then(undefined, function (r) { log.push('thrown ' + r); return 'back'; })
  .then(function (v) { log.push(v + ' ' + sloppy()); });
var pending = new Promise(function (resolve, reject) { Promise.resolve().then(function () { reject('late'); }); });
pending.then(function () { log.push('not run'); }).then(undefined, function (r) { log.push('pending reject: ' + r); });
var later = new Promise(function (resolve) { Promise.resolve().then(function () { resolve('soon'); }); });
later.then(undefined, function () { log.push('not run'); }).then(function (v) { log.push('pending fulfil: ' + v); });
Promise.resolve().then(function () {}).then(function () {}).then(function () {}).then(function () {
  out(log.sort().join(' | '));
});
