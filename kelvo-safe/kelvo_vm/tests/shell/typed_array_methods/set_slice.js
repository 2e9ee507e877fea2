function J(a) { return Array.prototype.join.call(a); }
function msg(f) { try { f(); return 'no error'; } catch (e) { return e.name + ': ' + e.message; } }

// set: the this check comes before the offset converts, the offset before
// the target's bounds, the target length before the source length.
var seen = [];
var probe = { valueOf() { seen.push('offset'); return 0; } };
print(msg(function () { Int8Array.prototype.set.call([], [1], probe); }) + ' ' + seen.length);
var det = new Int8Array(2);
$262.detachArrayBuffer(det.buffer);
print(msg(function () { det.set([1], { valueOf() { seen.push('offset'); return 0; } }); }) + ' ' + seen.join());
print(msg(function () { new Int8Array(2).set([1], -1); }));
var lengthRead = false;
print(msg(function () { new Int8Array(1).set({ get length() { lengthRead = true; return 0; } }, Infinity); }) + ' ' + lengthRead);
var fit = new Int8Array(3);
fit.set([7, 8], 1);
print(J(fit) + ' | ' + msg(function () { fit.set([1, 2], 2); }) + ' | ' + msg(function () { new Int8Array(2).set([1, 2, 3]); }));
print(msg(function () { new BigInt64Array(1).set(new Float64Array(1)); }));
print(msg(function () { new Int8Array(1).set([1], Infinity); }));

// BigInt targets convert each element; an error keeps earlier writes.
var big = new BigInt64Array(3);
print(msg(function () { big.set([1n, 2n, 3]); }) + ' ' + J(big));
var big2 = new BigInt64Array(2);
print(msg(function () { big2.set([5n, 1]); }) + ' ' + J(big2));

// A getter that detaches the target: the later writes are dropped.
var tgt = new Int8Array(3);
var src = { length: 3, 0: 1, get 1() { $262.detachArrayBuffer(tgt.buffer); return 2; }, 2: 3 };
print(msg(function () { tgt.set(src); }) + ' ' + tgt.length);
// Overlapping sources read the elements as they were before the copy.
var o = new Int8Array([1, 2, 3, 4, 5, 6, 7, 8]);
o.set(new Int16Array(o.buffer, 0, 2), 3);
var o2 = new Uint8Array([1, 2, 3, 4]);
o2.set(new Uint8Array(o2.buffer, 1, 3));
print(J(o) + ' ' + J(o2));
var none = false;
new Int8Array(1).set({ length: 0, get 0() { none = true; return 1; } });
print(none);

// slice on both paths, with start >= end and negative start.
class Sp extends Int8Array {}
var plain = new Int8Array([1, 2, 3, 4, 5]);
var viaSpecies = new Sp([1, 2, 3, 4, 5]);
var direct = new Int8Array([1, 2, 3, 4, 5]);
direct.constructor = undefined;
for (var arr of [plain, viaSpecies, direct]) {
  print(arr.slice(3, 1).length + ' ' + J(arr.slice(-2)) + ' ' + J(arr.slice(1, -1)) + ' ' + arr.slice(0).constructor.name);
}
// A start that shrinks keeps the length with zeros, a detach throws unless
// the count is 0, on both paths.
function resizable() {
  var b = new ArrayBuffer(6, { maxByteLength: 6 });
  var a = new Uint8Array(b);
  for (var i = 0; i < 6; i++) a[i] = i + 1;
  return a;
}
for (var species of [false, true]) {
  var r = resizable();
  if (species) r.constructor = { [Symbol.species]: Uint8Array };
  var shrunk = r.slice({ valueOf() { r.buffer.resize(3); return 1; } });
  var d = resizable();
  if (species) d.constructor = { [Symbol.species]: Uint8Array };
  var detach = { valueOf() { $262.detachArrayBuffer(d.buffer); return 0; } };
  var e = resizable();
  if (species) e.constructor = { [Symbol.species]: Uint8Array };
  var empty = e.slice({ valueOf() { $262.detachArrayBuffer(e.buffer); return 0; } }, 0);
  print(shrunk.length + ' ' + J(shrunk) + ' | ' + msg(function () { d.slice(detach); }) + ' | ' + empty.length);
}
// Conversions through the species of the other kind.
class ToF extends Int8Array { static get [Symbol.species]() { return Float64Array; } }
class ToB extends Int8Array { static get [Symbol.species]() { return BigInt64Array; } }
var conv = new ToF([1, -2, 3]).slice();
print(conv.constructor.name + ' ' + J(conv) + ' | ' + msg(function () { new ToB(2).slice(); }));
var f64 = new Float64Array([1.5, -1.5, 300, NaN]);
f64.constructor = { [Symbol.species]: Int8Array };
var i8 = f64.slice();
f64.constructor = { [Symbol.species]: Uint8ClampedArray };
print(J(i8) + ' ' + J(f64.slice()));

// Within one buffer the copy sees the elements it already wrote.
var shared = new ArrayBuffer(8);
var sh = new Uint8Array(shared);
for (var i = 0; i < 8; i++) sh[i] = i + 1;
var overlapOffset = 2;
var result = sh.subarray(0, 6);
result.constructor = { [Symbol.species]: function (n) { return new Uint8Array(shared, overlapOffset, n); } };
result.slice();
print(J(sh));

// subarray: the length-tracking forms and a detached source.
var lb = new ArrayBuffer(8, { maxByteLength: 16 });
var view = new Uint8Array(lb);
var s1 = view.subarray(2), s2 = view.subarray(0, undefined), s3 = view.subarray(0, 2);
lb.resize(12);
print(s1.length + ' ' + s1.byteOffset + ' ' + s2.length + ' ' + s3.length);
var gone = new Int16Array(4);
$262.detachArrayBuffer(gone.buffer);
print(msg(function () { gone.subarray(0); }));
class SubB extends Int8Array { static get [Symbol.species]() { return BigInt64Array; } }
print(msg(function () { new SubB(8).subarray(0, 1); }));
print(J(new Int8Array([1, 2, 3, 4, 5]).subarray(-3, -1)) + ' ' + new Int8Array(5).subarray(4, 1).length);
