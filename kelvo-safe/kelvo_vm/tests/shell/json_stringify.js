// JSON.stringify: skipped values, numbers, BigInt, cycles, gaps, replacer
// functions and property lists, toJSON, string escapes and deep nesting.
function show(label, f) {
  try { print(label + ': ' + f()); } catch (e) { print(label + ': ' + e.name + ': ' + e.message); }
}
function repeat(s, n) { var r = ''; for (var i = 0; i < n; i++) r += s; return r; }
var sym = Symbol.iterator;

// Values that are skipped at the top, in arrays and in objects
show('top undefined', function () { return JSON.stringify(undefined); });
show('top function', function () { return JSON.stringify(function () {}); });
show('top symbol', function () { return JSON.stringify(sym); });
show('no argument', function () { return JSON.stringify(); });
show('skipped', function () { return JSON.stringify({a: [1, undefined, function () {}, sym], b: undefined, c: -0, d: NaN, e: sym, f: function () {}}); });
show('numbers', function () { return JSON.stringify([-0, NaN, Infinity, -Infinity, 1.5, -2e-7, 1e21, 123456789012345680000, 0.1, -5]); });
show('literals', function () { return JSON.stringify([null, true, false, 'x', {}, []]); });
show('bigint', function () { return JSON.stringify(1n); });
show('bigint member', function () { return JSON.stringify({a: 1n}); });
show('bigint toJSON', function () {
  BigInt.prototype.toJSON = function () { 'use strict'; return this + '!'; };
  try { return JSON.stringify({a: 12n, b: [3n]}); } finally { delete BigInt.prototype.toJSON; }
});

// Cycles and shared objects
var c = {}; c.self = c;
show('object cycle', function () { return JSON.stringify(c); });
var ca = [1]; ca[1] = [ca];
show('array cycle', function () { return JSON.stringify(ca); });
var shared = {x: 1};
show('shared twice', function () { return JSON.stringify([shared, shared, {s: shared}]); });
show('cycle then reuse', function () { try { JSON.stringify(c); } catch (e) {} return JSON.stringify({a: shared}); });

// Gaps
var sample = {a: [1, {b: 2}], c: 'd'};
show('gap 20', function () { return JSON.stringify(sample, null, 20); });
show('gap 0', function () { return JSON.stringify(sample, null, 0); });
show('gap -5', function () { return JSON.stringify(sample, null, -5); });
show('gap NaN', function () { return JSON.stringify(sample, null, NaN); });
show('gap 2.9', function () { return JSON.stringify([1], null, 2.9); });
show('gap string 12', function () { return JSON.stringify([1], null, 'abcdefghijkl'); });
show('gap non-ASCII 12', function () { return JSON.stringify([1], null, '\u00e9\u00e9\u00e9\u00e9\u00e9\u00e9\u00e9\u00e9\u00e9\u00e9\u00e9\u00e9'); });
show('gap pair cut', function () { return JSON.stringify([1], null, '123456789\u{1F600}') === '[\n123456789\ud83d1\n]'; });
show('gap object', function () { return JSON.stringify([1], null, {}); });
show('gap true', function () { return JSON.stringify([1], null, true); });
show('empty containers with gap', function () { return JSON.stringify({a: {}, b: [], c: {x: undefined}}, null, 2); });
show('all skipped', function () { return JSON.stringify({a: undefined, b: sym}, null, 2); });
show('done-when length', function () { return JSON.stringify({a: [1]}, null, 'abcdefghijkl').length + ' ' + (JSON.stringify('\ud800') === '"\\ud800"'); });

// Replacers
show('replacer function', function () {
  var seen = '';
  var r = JSON.stringify({a: 1, b: [2, 3], c: 'x'}, function (k, v) { seen += '|' + typeof k + ':' + k; return typeof v === 'number' ? v * 10 : v; });
  return r + ' ' + seen;
});
show('replacer this', function () {
  var o = {a: {b: 1}};
  return JSON.stringify(o, function (k, v) { return k === '' ? (this[''] === o) + '' : v; });
});
show('replacer drops', function () { return JSON.stringify({a: 1, b: 2}, function (k, v) { return k === 'a' ? undefined : v; }); });
show('property list', function () { return JSON.stringify({b: 1, a: 2, 1: 3, c: 4}, ['a', 'a', 1, 'b', '1', {}, true, null]); });
show('property list numbers', function () { return JSON.stringify({'1.5': 1, '2': 2, '-0': 3, '0': 4}, [1.5, 2, -0]); });
show('property list wrapper', function () {
  var w = Object('b'); Object.setPrototypeOf(w, {toString: function () { return 'b'; }});
  return JSON.stringify({b: 1, a: 2}, [w, 'a']);
});
show('property list nested', function () { return JSON.stringify({a: {a: 1, b: 2}, b: 3}, ['a']); });
show('property list on arrays', function () { return JSON.stringify([{a: 1, b: 2}], ['b']); });
show('non-array replacer', function () { return JSON.stringify({a: 1}, {a: 0}); });

// toJSON
show('toJSON', function () { return JSON.stringify({a: {toJSON: function (k) { return 'key ' + k; }}, b: [{toJSON: function (k) { return typeof k + k; }}]}); });
show('toJSON not callable', function () { return JSON.stringify({a: {toJSON: 1, v: 2}}); });
show('toJSON then replacer', function () { return JSON.stringify({a: {toJSON: function () { return 5; }}}, function (k, v) { return k === 'a' ? v + 1 : v; }); });
show('getter throws', function () { return JSON.stringify({get a() { throw new TypeError('from getter'); }}); });
show('getter order', function () {
  var log = '';
  JSON.stringify({get a() { log += 'a'; return 1; }, get b() { log += 'b'; return 2; }});
  return log;
});

// Strings
show('escapes', function () { return JSON.stringify('\b\t\n\f\r"\\/\u0000\u001f\u007f'); });
show('lone surrogates', function () { return JSON.stringify(['\ud800', '\udfff', 'a\udc00b', '\ud83d\ude00', '\ud7ff\ue000']); });
show('line separators', function () { return JSON.stringify('\u2028\u2029') === '"\u2028\u2029"'; });
show('keys escaped', function () { var o = {}; o['a"\n'] = 1; o['\ud800'] = 2; return JSON.stringify(o); });
show('integer keys', function () { var o = {b: 1}; o[2] = 2; o[-1] = 3; o[10] = 4; return JSON.stringify(o); });

// Deep nesting exhausts the native stack before the output limit
show('deep', function () { var a = []; for (var i = 0; i < 100000; i++) a = [a]; return JSON.stringify(a); });
show('deep objects', function () { var o = {}; for (var i = 0; i < 100000; i++) o = {o: o}; return JSON.stringify(o); });
show('nested 1000', function () { var a = 1; for (var i = 0; i < 1000; i++) a = [a]; return JSON.stringify(a).length; });
