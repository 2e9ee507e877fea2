// lastIndexOf over one table: [array, search, fromIndex (absent when the
// row has three entries), expected].
var cases = [
  [new Float64Array([0, -0, 1]), 0, 1],
  [new Float64Array([-0, 5]), 0, 0],
  [new Int32Array([0, 7]), -0, 0],
  [new Float32Array([NaN]), NaN, -1],
  [new Float32Array([1.5, 2]), 1.5, 0],
  [new Float32Array([Math.fround(0.1)]), 0.1, -1],
  [new Float32Array([Math.fround(0.1)]), Math.fround(0.1), 0],
  [new BigInt64Array([1n, 2n]), 1n, 0],
  [new BigInt64Array([1n, 2n]), 1, -1],
  [new Int8Array([1]), 1n, -1],
  [new BigUint64Array([2n ** 64n - 1n]), 2n ** 64n - 1n, 0],
  [new BigInt64Array([-1n]), 2n ** 64n - 1n, -1],
  [new Uint8ClampedArray([255]), 300, -1],
  [new Uint8Array([255]), -1, -1],
  [new Int8Array([1, 2]), '1', -1],
  [new Int8Array([1, 2, 1, 2]), 1, 2],
  [new Int8Array([1, 2, 1, 2]), 1, -Infinity, -1],
  [new Int8Array([1, 2, 1, 2]), 1, Infinity, 2],
  [new Int8Array([1, 2, 1, 2]), 2, undefined, -1],
  [new Int8Array([1, 2, 1, 2]), 1, undefined, 0],
  [new Int8Array([1, 2, 1, 2]), 1, 1, 0],
  [new Int8Array([1, 2, 1, 2]), 2, -1, 3],
  [new Int8Array([1, 2, 1, 2]), 2, -2, 1],
  [new Int8Array([1, 2, 1, 2]), 1, -4, 0],
  [new Int8Array([1, 2, 1, 2]), 1, -5, -1],
  [new Int8Array([1, 2, 1, 2]), 2, 2.9, 1],
  [new Int8Array([1, 2, 1, 2]), 1, -9e99, -1],
  [new Int8Array(0), 0, { valueOf: function () { throw 'never'; } }, -1],
];
var out = [];
for (var c of cases) {
  var got = c.length === 3 ? c[0].lastIndexOf(c[1]) : c[0].lastIndexOf(c[1], c[2]);
  var want = c[c.length - 1];
  if (got !== want) out.push(c[0].constructor.name + '(' + String(c[1]) + (c.length === 4 ? ', ' + String(c[2]) : '') + '): ' + got);
}
print(out.length === 0 ? 'table ok' : out.join('\n'));
var d = new Int8Array([1, 2]);
print(d.lastIndexOf(1, { valueOf: function () { $262.detachArrayBuffer(d.buffer); return 1; } }));
print(Int8Array.prototype.lastIndexOf.length + ' ' + Int8Array.prototype.map.length + ' ' + Int8Array.prototype.reduce.length);
