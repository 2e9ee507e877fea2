// One line per method of the callback families.
var t = new Int8Array([1, 2, 3, 4]);
print(t.filter(function (x) { return x % 2 == 0; }).join() + ' ' + t.every(function (x) { return x > 0; }) + ' ' + t.some(function (x) { return x > 3; }));
var u = new Int8Array([5, 6, 7]);
print(u.findLast(function (x) { return x < 7; }) + ' ' + u.findLastIndex(function (x) { return x > 9; }));
print(u.find(function (x) { return x > 5; }) + ' ' + u.findIndex(function (x) { return x > 5; }));
print(new Int8Array([1, 2]).map(function (x) { return x * 200; }).join());
try { new BigInt64Array(1).map(function () { return 1; }) } catch (e) { print(e.message) }
print(new BigInt64Array([3n, -4n]).map(function (x) { return x * 2n; }).join());
print(new Int8Array([1, 2, 3]).reduceRight(function (a, x) { return a + '' + x; }));
print(new Int8Array([1, 2, 3]).reduce(function (a, x) { return a + '' + x; }));
print(new Int8Array([1, 2, 3]).reduce(function (a, x, k) { return a + '' + x + k; }, '>'));
print(new Float64Array([0, -0, 1]).lastIndexOf(0) + ' ' + new Int32Array([0]).lastIndexOf(-0) + ' ' + new Float32Array([NaN]).lastIndexOf(NaN));
// Arguments and this of the callbacks.
var seen = [];
var self = {};
new Uint8Array([9, 8]).forEach(function (x, k, o) { seen.push(x + ':' + k + ':' + (o instanceof Uint8Array) + ':' + (this === self)); }, self);
print(seen.join(' '));
seen = [];
new Int8Array([4, 5]).findLast(function (x, k) { seen.push(k); return false; });
print(seen.join(' '));
var calls = 0;
print(new Int8Array([1, 2, 3]).every(function (x) { calls++; return x < 2; }) + ' ' + calls);
calls = 0;
print(new Int8Array([1, 2, 3]).some(function (x) { calls++; return x == 2; }) + ' ' + calls);
var r = new Int8Array([1, 2, 3]).reduce(function (a, x, k, o) { 'use strict'; return a + (this === undefined ? 'u' : 'd'); }, '');
print(r);
