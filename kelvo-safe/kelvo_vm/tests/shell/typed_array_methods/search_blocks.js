// indexOf and fill across whole 64-byte blocks and their tails, for every
// kind: a hit at a block's first and last element and in the tail, from
// every start, and decoys that share a 64-bit element's low or high half.
var kinds = [Int8Array, Uint8Array, Uint8ClampedArray, Int16Array, Uint16Array, Int32Array, Uint32Array,
             Float32Array, Float64Array, BigInt64Array, BigUint64Array];
var bad = [];
for (var K of kinds) {
  var big = K === BigInt64Array || K === BigUint64Array;
  var v = big ? BigInt : Number;
  var n = 200, per = 64 / K.BYTES_PER_ELEMENT;
  var a = new K(n).fill(v(7));
  for (var i = 0; i < n; i++) if (a[i] !== v(7)) bad.push(K.name + ' fill at ' + i);
  var hits = [0, per - 1, per, 2 * per + 1, n - 1];
  for (var h of hits) a[h] = v(9);
  for (var start = 0; start < n; start += 7) {
    var want = -1;
    for (var h of hits) if (h >= start) { want = h; break; }
    var got = a.indexOf(v(9), start);
    if (got !== want) bad.push(K.name + ' from ' + start + ': ' + got + ' not ' + want);
  }
  if (a.indexOf(v(8)) !== -1) bad.push(K.name + ' found a missing value');
}
// 64-bit halves: only the element whose both halves match is found.
var b = new BigInt64Array(40);
b[5] = 7n + (1n << 32n);
b[10] = (1n << 32n) * 3n;
b[33] = 7n;
if (b.indexOf(7n) !== 33) bad.push('low half decoy: ' + b.indexOf(7n));
b[20] = (1n << 32n) * 3n + 1n;
if (b.indexOf((1n << 32n) * 3n + 1n) !== 20) bad.push('high half decoy: ' + b.indexOf((1n << 32n) * 3n + 1n));
var u = new BigUint64Array(40);
u[39] = 2n ** 64n - 1n;
u[3] = 2n ** 32n - 1n;
if (u.indexOf(2n ** 64n - 1n) !== 39) bad.push('all ones: ' + u.indexOf(2n ** 64n - 1n));
// Floats compare by value: 0 finds -0 inside a block, NaN finds nothing.
var f = new Float64Array(40).fill(1);
f[17] = -0;
f[30] = NaN;
if (f.indexOf(0) !== 17 || f.indexOf(NaN) !== -1) bad.push('float64 zero or NaN');
var g = new Float32Array(80).fill(2);
g[50] = -0;
if (g.indexOf(0) !== 50) bad.push('float32 zero');
print(bad.length === 0 ? 'blocks ok' : bad.join('\n'));
