// keys, values, toLocaleString and [Symbol.toStringTag].
var it = new Int8Array([7, 8]).values();
it.next();
print(it.next().value + ' ' + it.next().done);
print(Array.from(new Uint16Array([5, 6, 7]).keys()).join() + ' ' + Array.from(new BigInt64Array([1n, 2n]).values()).join() + ' ' +
      (Int8Array.prototype.values === Int8Array.prototype[Symbol.iterator]));
var keys = new Int8Array(3).keys();
print(Object.getPrototypeOf(keys) === Object.getPrototypeOf([].keys()));
var gone = new Int8Array(2);
$262.detachArrayBuffer(gone.buffer);
['keys', 'values', 'toLocaleString', 'reverse', 'toReversed', 'with', 'sort'].forEach(function (m) {
  try { gone[m](); } catch (e) { print(m + ': ' + e.name + ': ' + e.message); }
});
print(gone[Symbol.toStringTag]);
try { Int8Array.prototype.keys.call([]); } catch (e) { print(e.name + ': ' + e.message); }

print(new Int8Array([1, 2, 3]).toLocaleString() + '|' + new Int8Array(0).toLocaleString() + '|' + new BigInt64Array([5n]).toLocaleString());
var saved = Number.prototype.toLocaleString;
var calls = 0;
Number.prototype.toLocaleString = function () { calls++; return '<' + this + '>'; };
print(new Float64Array([1.5, -0, NaN]).toLocaleString() + ' ' + calls);
// An element method that shrinks the buffer: later elements add only their separators.
var rb = new ArrayBuffer(4, { maxByteLength: 4 });
var lt = new Uint8Array(rb);
lt.set([1, 2, 3, 4]);
Number.prototype.toLocaleString = function () { rb.resize(1); return 'x'; };
print(lt.toLocaleString());
Number.prototype.toLocaleString = function () { throw 'thrown'; };
try { new Int8Array(1).toLocaleString(); } catch (e) { print(e); }
Number.prototype.toLocaleString = function () { return { toString: function () { return 'obj'; } }; };
print(new Int8Array(2).toLocaleString());
Number.prototype.toLocaleString = saved;

print(new Float32Array(1)[Symbol.toStringTag] + ' ' + typeof Int8Array.prototype[Symbol.toStringTag]);
var getter = Object.getOwnPropertyDescriptor(Object.getPrototypeOf(Int8Array.prototype), Symbol.toStringTag).get;
print([getter.call({}), getter.call(3), getter.call(new BigUint64Array(0)), getter.call(new Uint8ClampedArray(0))].join());
