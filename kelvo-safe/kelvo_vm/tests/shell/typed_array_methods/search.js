// includes and indexOf over one table: [array, search, fromIndex, includes, indexOf].
var cases = [
  [new Float64Array([1, NaN, -0]), NaN, undefined, true, -1],
  [new Float64Array([1, NaN, -0]), 0, undefined, true, 2],
  [new Int8Array([0, -0]), -0, undefined, true, 0],
  [new Float32Array([5, -0]), 0, undefined, true, 1],
  [new Int32Array(2), 1.5, undefined, false, -1],
  [new Int8Array([44]), 300, undefined, false, -1],
  [new Uint8Array([255]), -1, undefined, false, -1],
  [new Float32Array([Math.fround(0.1)]), 0.1, undefined, false, -1],
  [new Float32Array([Math.fround(0.1)]), Math.fround(0.1), undefined, true, 0],
  [new Int8Array([1]), 1n, undefined, false, -1],
  [new BigInt64Array([1n]), 1, undefined, false, -1],
  [new BigUint64Array([2n ** 64n - 1n]), 2n ** 64n - 1n, undefined, true, 0],
  [new BigInt64Array([-1n]), 2n ** 64n - 1n, undefined, false, -1],
  [new BigInt64Array([-1n]), -1n, undefined, true, 0],
  [new Int8Array([1, 2, 3]), 1, Infinity, false, -1],
  [new Int8Array([1, 2, 3]), 1, -Infinity, true, 0],
  [new Int8Array([1, 2, 3]), 1, -2, false, -1],
  [new Int8Array([1, 2, 3]), 3, -1, true, 2],
  [new Int8Array([1, 2, 3]), 2, 1.9, true, 1],
  [new Int8Array([1, 2, 3]), 1, -9e99, true, 0],
  [(function () { var a = new Int16Array(40); for (var i = 0; i < 40; i++) a[i] = i; return a; })(), 37, 0, true, 37],
];
var out = [];
for (var c of cases) {
  var inc = c[0].includes(c[1], c[2]), idx = c[0].indexOf(c[1], c[2]);
  if (inc !== c[3] || idx !== c[4]) out.push(c[0].constructor.name + '(' + String(c[1]) + ', ' + c[2] + '): ' + inc + ' ' + idx);
}
print(out.length === 0 ? 'table ok' : out.join('\n'));

// An empty array never converts fromIndex.
var converted = false;
var probe = { valueOf() { converted = true; return 0; } };
print(new Int8Array(0).includes(0, probe) + ' ' + new Int8Array(0).indexOf(0, probe) + ' ' + converted);

// A fromIndex that shrinks the buffer: includes sees undefined past the
// end, indexOf scans what is left.
function shrinking() {
  var b = new ArrayBuffer(4, { maxByteLength: 8 });
  var a = new Uint8Array(b);
  for (var i = 0; i < 4; i++) a[i] = i + 1;
  return [a, { valueOf() { b.resize(2); return 0; } }];
}
var s = shrinking();
print(s[0].includes(undefined, s[1]));
s = shrinking();
print(s[0].indexOf(2, s[1]) + ' ' + s[0].length);
s = shrinking();
print(s[0].indexOf(4, s[1]));
var d = new Int8Array([1, 2]);
print(d.indexOf(1, { valueOf() { $262.detachArrayBuffer(d.buffer); return 0; } }));
try { new Int8Array(1).indexOf(0, Symbol()); } catch (e) { print(e.name); }
try { new Int8Array(1).includes(0, 1n); } catch (e) { print(e.name); }
