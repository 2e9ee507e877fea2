// Object.keys, values, entries, fromEntries, assign and groupBy.
function show(label, f) {
  try { print(label + ': ' + f()); } catch (e) { print(label + ': ' + e.name + ': ' + e.message); }
}
function list(a) {
  var out = '';
  for (var i = 0; i < a.length; i++) out += (i ? ',' : '') + (typeof a[i] === 'object' && a[i] !== null ? '[' + list(a[i]) + ']' : String(a[i]));
  return out;
}
function keys(o) { return list(Object.getOwnPropertyNames(o)); }
// An iterable over the elements of an array, without Array.prototype's iterator.
function iter(a) {
  var it = {};
  it[Symbol.iterator] = function () {
    var i = 0;
    return {next: function () { return i < a.length ? {value: a[i++], done: false} : {value: undefined, done: true}; }};
  };
  return it;
}

// keys, values, entries
show('keys order', function () { var k = Object.keys({b: 1, 2: 1, a: 1, 1: 1}); return k[0] + k[1] + k[2] + k[3]; });
show('keys of string', function () { return list(Object.keys('ab')); });
show('keys of array', function () { return list(Object.keys([5, 6])); });
show('keys skip symbols', function () { var o = {a: 1}; o[Symbol('s')] = 2; return list(Object.keys(o)) + ' ' + list(Object.values(o)); });
show('keys of null', function () { return Object.keys(null); });
show('values with getter', function () {
  var log = '';
  var o = {a: 1, get b() { log += 'b'; delete this.c; return 2; }, c: 3, d: 4};
  return list(Object.values(o)) + ' ' + log;
});
show('values of proxy', function () {
  var log = '';
  var p = new Proxy({x: 1, y: 2}, {get: function (t, k) { log += k; return t[k] * 10; }});
  return list(Object.values(p)) + ' ' + log;
});
show('entries order', function () { var o = {}; o.b = 2; o[1] = 1; return list(Object.entries(o)); });
show('entries non-enumerable', function () {
  var o = Object.defineProperty({a: 1}, 'h', {value: 2, enumerable: false});
  return list(Object.entries(o));
});

// fromEntries
show('fromEntries pairs', function () { var o = Object.fromEntries([['a', 1], ['b', 2]]); return keys(o) + ' ' + o.a + o.b; });
show('fromEntries duplicate', function () {
  var o = Object.fromEntries([['a', 1], ['b', 2], ['a', 3]]);
  return keys(o) + ' ' + o.a;
});
show('fromEntries iterator path', function () {
  var k = {toString: function () { return 'kk'; }};
  var o = Object.fromEntries(iter([[k, 1], ['x', 2, 3], {0: 'y', 1: 4}, ['kk', 5]]));
  return keys(o) + ' ' + o.kk + o.x + o.y;
});
show('fromEntries replaced array iterator', function () {
  var saved = Array.prototype[Symbol.iterator];
  Array.prototype[Symbol.iterator] = function () { return iter([['r', 1]])[Symbol.iterator](); };
  var o = Object.fromEntries([['a', 1]]);
  Array.prototype[Symbol.iterator] = saved;
  return keys(o);
});
show('fromEntries undefined', function () { return Object.fromEntries(undefined); });
show('fromEntries number', function () { return Object.fromEntries(5); });
show('fromEntries closes', function () {
  var log = '';
  var it = {};
  it[Symbol.iterator] = function () {
    return {next: function () { return {value: 7, done: false}; }, return: function () { log += 'closed'; return {}; }};
  };
  try { Object.fromEntries(it); } catch (e) { log += ' ' + e.message; }
  return log;
});

// assign
show('assign order', function () { return keys(Object.assign({}, {b: 1, 2: 1, a: 1, 1: 1})); });
show('assign onto filled', function () {
  var t = {z: 0};
  Object.assign(t, {b: 1, 2: 1, a: 1, 1: 1});
  return keys(t);
});
show('assign number', function () { return typeof Object.assign(1); });
show('assign null target', function () { return Object.assign(null, {}); });
show('assign skips null sources', function () { var t = {}; return Object.assign(t, null, undefined) === t; });
show('assign string source', function () { var t = Object.assign({}, 'xy'); return keys(t) + ' ' + t[0] + t[1]; });
show('assign setter on prototype', function () {
  var seen = '';
  Object.defineProperty(Object.prototype, 'x', {set: function (v) { seen = 'set ' + v; }, configurable: true});
  var t = Object.assign({}, {x: 5});
  delete Object.prototype.x;
  return seen + ' ' + Object.prototype.hasOwnProperty.call(t, 'x');
});
show('assign read-only on prototype', function () {
  var proto = Object.defineProperty({}, 'x', {value: 1, writable: false});
  return Object.assign(Object.create(proto), {x: 2});
});
show('assign frozen target', function () { return Object.assign(Object.freeze({}), {a: 1}); });
show('assign getter once', function () {
  var n = 0;
  var t = Object.assign({}, {get g() { n++; return 'v'; }});
  return t.g + n;
});
show('assign symbols', function () {
  var s = Symbol('s'), h = Symbol('h');
  var src = {};
  src[s] = 1;
  Object.defineProperty(src, h, {value: 2, enumerable: false});
  var t = Object.assign({}, src);
  return t[s] + ' ' + t[h];
});

// groupBy
show('groupBy odd/even', function () {
  var g = Object.groupBy(iter([1, 2, 3, 4, 5]), function (v) { return v % 2 ? 'odd' : 'even'; });
  return Object.getPrototypeOf(g) + ' ' + keys(g) + ' ' + list(g.odd) + ' ' + list(g.even);
});
show('groupBy numeric keys', function () {
  var g = Object.groupBy(iter([1, 1.0, 0, -0, 3, 'b', 'a', 10]), function (v) { return v; });
  return keys(g) + ' ' + g[1].length + ' ' + g[0].length;
});
show('groupBy arguments', function () {
  var seen = '';
  Object.groupBy(iter(['a', 'b']), function (v, k) { 'use strict'; seen += v + k + typeof this; return 'x'; });
  return seen;
});
show('groupBy empty', function () { var g = Object.groupBy(iter([]), function () {}); return keys(g) + Object.getPrototypeOf(g); });
show('groupBy null items', function () { return Object.groupBy(null, 1); });
show('groupBy bad callback', function () { return Object.groupBy([], 1); });
show('groupBy number', function () { return Object.groupBy(1, function () {}); });
show('groupBy proxy callback', function () { return JSON.stringify(Object.groupBy([1], new Proxy(function () { return 'k'; }, {}))); });
show('groupBy proxy of an object', function () { return Object.groupBy([], new Proxy({}, {})); });
show('groupBy throwing callback', function () {
  var log = '';
  var it = {};
  it[Symbol.iterator] = function () {
    var i = 0;
    return {next: function () { return {value: i++, done: false}; }, return: function () { log += 'closed '; return {}; }};
  };
  try { Object.groupBy(it, function (v) { if (v === 2) throw new Error('third'); return 'k'; }); } catch (e) {
    log += e.message;
  }
  return log;
});
show('groupBy object key', function () {
  var n = 0;
  var k = {toString: function () { n++; return 'obj'; }};
  var g = Object.groupBy(iter([1, 2]), function () { return k; });
  return keys(g) + ' ' + g.obj.length + ' ' + n;
});
show('groupBy symbol key', function () {
  var s = Symbol('g');
  var g = Object.groupBy(iter([1]), function () { return s; });
  return g[s].length;
});
