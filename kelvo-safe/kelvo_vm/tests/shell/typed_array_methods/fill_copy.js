function J(a) { return Array.prototype.join.call(a); }
// fill conversions, one row per kind: [array, value, element 0 after].
var rows = [
  [new Int8Array(2), 300, 44],
  [new Uint8Array(2), -1, 255],
  [new Uint8ClampedArray(2), 2.5, 2],
  [new Uint8ClampedArray(2), 3.5, 4],
  [new Uint8ClampedArray(2), -7, 0],
  [new Int16Array(2), NaN, 0],
  [new Uint32Array(2), -1, 4294967295],
  [new Float32Array(2), 1e40, Infinity],
  [new Float64Array(2), -0, -0],
  [new BigInt64Array(2), 2n ** 64n + 5n, 5n],
  [new BigUint64Array(2), -1n, 2n ** 64n - 1n],
  [new BigInt64Array(2), '7', 7n],
  [new Int32Array(2), '12', 12],
];
var bad = [];
for (var r of rows) {
  r[0].fill(r[1]);
  if (!Object.is(r[0][0], r[2]) || !Object.is(r[0][1], r[2])) bad.push(r[0].constructor.name + ' ' + String(r[1]) + ' -> ' + r[0][0]);
}
print(bad.length === 0 ? 'fill table ok' : bad.join('\n'));
print(J(new Int8Array(5).fill(1, 1, -1)) + ' ' + J(new Int16Array(5).fill(9, -2)) + ' ' + J(new Int8Array(3).fill(1, 5)));
try { new BigInt64Array(2).fill(1) } catch (e) { print(e.message) }

// The value is converted even when nothing is written, before start and end.
var order = [];
function obs(name, v) { return { valueOf() { order.push(name); return v; } }; }
new Int8Array(4).fill(obs('value', 1), obs('start', 3), obs('end', 1));
print(order.join());

// A conversion that detaches: the out-of-bounds error even for a count of 0.
for (var args of [[0, 0], [0, 1]]) {
  var t = new Int8Array(4);
  try {
    t.fill({ valueOf() { $262.detachArrayBuffer(t.buffer); return 1; } }, args[0], args[1]);
    print('no error');
  } catch (e) { print(e.name + ': ' + e.message); }
}
var c = new Int8Array(4);
try { c.copyWithin(0, { valueOf() { $262.detachArrayBuffer(c.buffer); return 0; } }, 0); } catch (e) { print(e.name + ': ' + e.message); }

// copyWithin: [args, result] over [1, 2, 3, 4, 5].
var moves = [
  [[1, 0], '1,1,2,3,4'],
  [[0, 3], '4,5,3,4,5'],
  [[0, 3, 4], '4,2,3,4,5'],
  [[-2, -3, -1], '1,2,3,3,4'],
  [[0, 1, -Infinity], '1,2,3,4,5'],
  [[5, 0], '1,2,3,4,5'],
  [[Infinity, 0], '1,2,3,4,5'],
  [['1', 0, '2'], '1,1,2,4,5'],
];
var wrong = [];
for (var m of moves) {
  var got = J(new Int8Array([1, 2, 3, 4, 5]).copyWithin(m[0][0], m[0][1], m[0][2]));
  var w = new Int8Array([1, 2, 3, 4, 5]);
  var want = J(w.copyWithin.apply(w, m[0]));
  if (got !== m[1] || want !== m[1]) wrong.push(m[0].join(' ') + ': ' + got + ' / ' + want);
}
print(wrong.length === 0 ? 'copyWithin table ok' : wrong.join('\n'));

// The bytes move unchanged: NaN payloads and -0 survive.
var f = new Float64Array([-0, 1, 2, 3]);
var bits = new Uint32Array(f.buffer);
bits[2] = 0x12345; bits[3] = 0x7ff80007;
f.copyWithin(2, 0);
print(Object.is(f[2], -0) + ' ' + bits[6].toString(16) + ' ' + bits[7].toString(16));

// A shrink during the conversions clamps the count to what is left.
var rb = new ArrayBuffer(6, { maxByteLength: 6 });
var ra = new Uint8Array(rb);
for (var i = 0; i < 6; i++) ra[i] = i + 1;
ra.copyWithin(0, { valueOf() { rb.resize(4); return 2; } });
print(J(ra));
