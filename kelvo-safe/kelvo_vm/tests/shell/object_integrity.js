// Object.preventExtensions, freeze and seal over objects, arrays, functions
// and proxies, with the order of the proxy traps they run.
function show(label, f) {
  try { print(label + ': ' + f()); } catch (e) { print(label + ': ' + e.name + ': ' + e.message); }
}

show('primitives', function () {
  return Object.freeze(1) + ' ' + Object.seal('s') + ' ' + Object.preventExtensions(true) + ' ' +
         Object.isFrozen(1) + ' ' + Object.isSealed('s');
});
show('empty object', function () {
  var o = {};
  var before = Object.isFrozen(o) + ' ' + Object.isSealed(o);
  Object.preventExtensions(o);
  return before + ' / ' + Object.isFrozen(o) + ' ' + Object.isSealed(o) + ' ' + Object.isExtensible(o);
});
show('frozen object', function () {
  var o = Object.freeze({a: 1});
  o.a = 2;
  o.b = 3;
  var d = Object.getOwnPropertyDescriptor(o, 'a');
  return Object.isFrozen(o) + ' ' + o.a + ' ' + o.b + ' ' + d.writable + ' ' + d.configurable;
});
show('sealed, not frozen', function () {
  var o = Object.seal({a: 1});
  o.a = 2;
  return Object.isSealed(o) + ' ' + Object.isFrozen(o) + ' ' + o.a;
});
show('frozen accessor', function () {
  var o = Object.freeze({get x() { return 7; }, set x(v) {}});
  var d = Object.getOwnPropertyDescriptor(o, 'x');
  return o.x + ' ' + typeof d.get + ' ' + typeof d.set + ' ' + d.configurable + ' ' + ('writable' in d);
});
show('array and function', function () {
  var a = Object.freeze([1, 2]);
  a[0] = 9;
  a[2] = 3;
  var f = Object.preventExtensions(function () {});
  f.x = 1;
  return a[0] + ' ' + a.length + ' ' + Object.isFrozen(a) + ' ' + Object.isExtensible(f) + ' ' + f.x;
});
show('strict add to non-extensible', function () {
  'use strict';
  var o = Object.preventExtensions({});
  o.x = 1;
  return 'added';
});

var log = '';
function tracing(target, overrides) {
  return new Proxy(target, {
    preventExtensions: function (t) {
      log += 'preventExtensions ';
      if (overrides && overrides.preventExtensions) return overrides.preventExtensions(t);
      Object.preventExtensions(t);
      return true;
    },
    ownKeys: function (t) { log += 'ownKeys '; return Object.getOwnPropertyNames(t); },
    getOwnPropertyDescriptor: function (t, k) {
      log += 'gopd:' + k + ' ';
      return Object.getOwnPropertyDescriptor(t, k);
    },
    defineProperty: function (t, k, d) {
      log += 'define:' + k + ' ';
      if (overrides && overrides.defineProperty) return false;
      Object.defineProperty(t, k, d);
      return true;
    }
  });
}
show('freeze proxy', function () {
  log = '';
  Object.freeze(tracing({a: 1, b: 2}));
  return log;
});
show('seal proxy', function () {
  log = '';
  Object.seal(tracing({a: 1}));
  return log;
});
show('freeze proxy refusing preventExtensions', function () {
  log = '';
  try { Object.freeze(tracing({a: 1}, {preventExtensions: function () { return false; }})); } catch (e) {
    log += e.message;
  }
  return log;
});
show('seal proxy refusing defineProperty', function () {
  log = '';
  try { Object.seal(tracing({k: 1}, {defineProperty: true})); } catch (e) { log += e.name + ': ' + e.message; }
  return log;
});
show('preventExtensions trap lying', function () {
  return Object.preventExtensions(new Proxy({}, {preventExtensions: function () { return true; }}));
});
show('preventExtensions trap false', function () {
  return Object.preventExtensions(new Proxy({}, {preventExtensions: function () { return false; }}));
});
show('preventExtensions without trap', function () {
  var t = {};
  Object.preventExtensions(new Proxy(t, {}));
  return Object.isExtensible(t);
});
show('preventExtensions trap not callable', function () {
  return Object.preventExtensions(new Proxy({}, {preventExtensions: 1}));
});
show('defineProperty over-defined', function () {
  return Object.defineProperty({}, 'x', {get: undefined, writable: true});
});
show('defineProperty getter field', function () {
  var d = {};
  Object.defineProperty(d, 'value', {get: function () { return 42; }, enumerable: true});
  return Object.defineProperty({}, 'x', d).x;
});
