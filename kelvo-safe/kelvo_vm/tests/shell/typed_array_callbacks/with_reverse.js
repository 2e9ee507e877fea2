// reverse, toReversed and with.
var t = new Int8Array([1, 2, 3]);
var r = t.toReversed();
print(r.join() + ' ' + t.join() + ' ' + t.reverse().join() + ' ' + (t.reverse() === t));
var one = new Float32Array([5]);
var none = new Uint16Array(0);
print((one.reverse() === one) + ' ' + one.join() + ' ' + (none.reverse() === none) + ' ' + none.toReversed().length);
var kinds = [Int8Array, Uint8Array, Uint8ClampedArray, Int16Array, Uint16Array, Int32Array, Uint32Array, Float32Array, Float64Array];
print(kinds.map(function (K) { return new K([1, 2, 3, 4, 5]).reverse().join(''); }).join(' ') + ' ' +
      new BigInt64Array([1n, -2n, 3n]).reverse().join() + ' ' + new BigUint64Array([1n, 2n]).toReversed().join());
var part = new Int16Array([1, 2, 3, 4, 5, 6]);
new Int16Array(part.buffer, 2, 3).reverse();
print(part.join());

// toReversed keeps NaN payloads and -0 bit for bit.
var f = new Float64Array(3);
var fw = new Uint32Array(f.buffer);
fw[1] = 0x7FF00000; fw[0] = 3;
f[1] = -0;
f[2] = 1.5;
var fr = new Uint32Array(f.toReversed().buffer);
print([fr[0], fr[1], fr[2], fr[3], fr[4], fr[5]].map(function (x) { return x.toString(16); }).join());

// with: relative indices, conversions, errors.
var s = new Int8Array([1, 2, 3]);
print(s.with(-1, 9).join() + ' ' + s.join() + ' ' + s.with(1.9, 7).join() + ' ' + s.with('0', '4').join() + ' ' + s.with(0, 300).join());
[3, -4, Infinity, -Infinity].forEach(function (i) {
  try { s.with(i, 0); } catch (e) { print(i + ' ' + e.name + ': ' + e.message); }
});
var b = new BigInt64Array([1n, 2n]);
print(b.with(0, '5').join() + ' ' + b.with(1, true).join());
[1, undefined, null, Symbol()].forEach(function (v) {
  try { b.with(0, v); } catch (e) { print(e.name + ': ' + e.message); }
});
print(new Float64Array([1]).with(0, '2.5').join() + ' ' + new Float64Array([1]).with(0, undefined).join());
var order = [];
var st = new Int8Array(2);
st.with({ valueOf: function () { order.push('index'); return 0; } }, { valueOf: function () { order.push('value'); return 1; } });
print(order.join());

// A source shrunk by the index's valueOf: the NaN tail, zeros, or a TypeError.
function shrunk(K, value) {
  var rb = new ArrayBuffer(4 * K.BYTES_PER_ELEMENT, { maxByteLength: 4 * K.BYTES_PER_ELEMENT });
  var v = new K(rb);
  for (var i = 0; i < 4; i++) v[i] = K === BigInt64Array ? BigInt(i + 1) : i + 1;
  try {
    var out = v.with({ valueOf: function () { rb.resize(2 * K.BYTES_PER_ELEMENT); return 0; } }, value);
    return out.length + ':' + out.join();
  } catch (e) {
    return e.name + ': ' + e.message;
  }
}
print(shrunk(Float64Array, 9) + ' ' + shrunk(Int32Array, 9) + ' ' + shrunk(BigInt64Array, 9n));
// The index is checked on the current view.
var rb2 = new ArrayBuffer(4, { maxByteLength: 4 });
var v2 = new Uint8Array(rb2);
try { v2.with({ valueOf: function () { rb2.resize(1); return 2; } }, 0); } catch (e) { print(e.name + ': ' + e.message); }
var dv = new Uint8Array(2);
try { dv.with(0, { valueOf: function () { $262.detachArrayBuffer(dv.buffer); return 1; } }); } catch (e) { print(e.name + ': ' + e.message); }
try { Int8Array.prototype.with.call([1], 0, 0); } catch (e) { print(e.name + ': ' + e.message); }
