function show(f) {
  try { print(f()); } catch (e) { print(e.name + ': ' + e.message); }
}
function list(t) { return Array.prototype.join.call(t, ','); }
// Lengths.
show(() => Int8Array(2));
show(() => new Int8Array().length);
show(() => [null, undefined, NaN, 2.9, '3'].map((v) => new Int8Array(v).length).join(' '));
show(() => new Uint8Array(-1));
show(() => new Uint8Array(Infinity));
show(() => new Uint8Array(2 ** 53));
show(() => new Uint8Array(2 ** 31 + 1));
show(() => new Float64Array(2 ** 28 + 1));
var called = false;
show(() => new Int8Array(4, {valueOf() { called = true; return 0; }}).length + ' ' + called);
show(() => new Int8Array(Symbol()));
// From typed arrays.
var a = new Int16Array(new Uint8Array([1, 255]));
print(a.length + ' ' + a[0] + ' ' + a[1] + ' ' + a.constructor.name);
show(() => new BigInt64Array(new Int8Array(1)));
show(() => new Int8Array(new BigInt64Array(1)));
var x = new BigInt64Array([2n ** 64n + 1n, -1n]);
var y = new BigUint64Array(x);
print(x[0] + ' ' + x[1] + ' ' + y[1]);
var f = new Float64Array([300.7, -1.5, NaN, 1e20]);
var i = new Int8Array(f);
print(i[0] + ' ' + i[1] + ' ' + i[2] + ' ' + new Int32Array(f)[3] + ' ' + new Float32Array([16777217])[0]);
print(list(new Uint8ClampedArray(new Float64Array([-1, 0.5, 1.5, 254.5, 255.5, 300]))));
print(list(new Int8Array(new Int32Array([200, -129, 384]))) + ' ' + new Float32Array(new Float64Array([0.1]))[0]);
var detached = new Int8Array(4);
var db = new ArrayBuffer(4);
var dv = new Int8Array(db);
$262.detachArrayBuffer(db);
show(() => new Int8Array(dv));
var rb = new ArrayBuffer(8, {maxByteLength: 8});
var fixedOver = new Int8Array(rb, 0, 8);
var tracking = new Int8Array(rb, 2);
rb.resize(6);
show(() => new Int8Array(fixedOver));
show(() => new Int8Array(tracking).length);
// Over buffers.
show(() => new Float64Array(new ArrayBuffer(16), 4));
show(() => new Float64Array(new ArrayBuffer(16), 8).length);
show(() => new Float64Array(new ArrayBuffer(12)));
show(() => new Float64Array(new ArrayBuffer(12), 0, 1).length);
show(() => new Int8Array(new ArrayBuffer(4), 5));
show(() => new Int8Array(new ArrayBuffer(4), 4).length);
show(() => new Int8Array(new ArrayBuffer(4), 2, 3));
show(() => new Int8Array(new ArrayBuffer(4, {maxByteLength: 8}), 5));
show(() => new Int8Array(new ArrayBuffer(4), -1));
show(() => new Int8Array(new ArrayBuffer(4), Infinity));
show(() => new Int8Array(new ArrayBuffer(4), undefined, undefined).length);
var b = new ArrayBuffer(4, {maxByteLength: 8});
var t = new Int8Array(b, 2);
var u = new Int8Array(b, 2, 2);
var l = t.length;
b.resize(8);
print(l + ' ' + t.length + ' ' + u.length);
var detaching = new ArrayBuffer(4);
show(() => new Int8Array(detaching, {valueOf() { $262.detachArrayBuffer(detaching); return 0; }}));
// Iterables and array-likes.
print(list(new Int8Array(new Set([1, 2, 3]))));
print(list(new Int8Array({length: 2, 0: 7, 1: 8})));
var reads = [];
var arrayLike = {length: 3};
Object.defineProperty(arrayLike, 0, {get() { reads.push(0); return 1; }});
Object.defineProperty(arrayLike, 1, {get() { reads.push(1); throw new Error('index 1'); }});
Object.defineProperty(arrayLike, 2, {get() { reads.push(2); return 3; }});
show(() => new Int8Array(arrayLike));
print(reads.join(','));
show(() => new Int8Array({length: 2 ** 40, get 0() { throw new Error('read'); }}));
show(() => new Int8Array({length: -5}).length + ' ' + new Int8Array({length: NaN}).length);
show(() => list(new BigInt64Array([1n, 2])));
show(() => list(new Int8Array({[Symbol.iterator]: null, length: 1, 0: 5})));
show(() => new Int8Array({[Symbol.iterator]: 1}));
var nextRead = 0;
show(() => new Int8Array({[Symbol.iterator]() { return {get next() { nextRead++; return 1; }}; }}));
print('next read ' + nextRead);
show(() => new Int8Array({[Symbol.iterator]() { return 1; }}));
// Prototypes.
class S extends Uint8Array {}
var s = new S(2);
print((s instanceof S) + ' ' + s.length + ' ' + (Object.getPrototypeOf(s) === S.prototype));
function P() {}
P.prototype = Array.prototype;
var r = Reflect.construct(Int8Array, [1], P);
print(Object.getPrototypeOf(r) === Array.prototype);
var throwingTarget = function () {}.bind();
Object.defineProperty(throwingTarget, 'prototype', {get() { throw new Error('prototype getter'); }});
show(() => Reflect.construct(Int8Array, [dv], throwingTarget));
show(() => Reflect.construct(Int8Array, [4], throwingTarget));
