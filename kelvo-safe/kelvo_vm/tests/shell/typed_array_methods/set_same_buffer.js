// set from a view of the target's own buffer: every target element comes
// from the source as it was before the first write, whatever the overlap.
// Each case is checked byte for byte against a copy of the buffer taken
// before the call (NaN payloads included), for every kind and for pairs of
// kinds whose elements are copied as bytes.
function msg(f) { try { f(); return 'no error'; } catch (e) { return e.name + ': ' + e.message; } }
function fill(buffer) {
  var u = new Uint8Array(buffer);
  for (var i = 0; i < u.length; i++) u[i] = (i * 37 + 11) & 255;
}
// Sets a view of `len` elements from element `from` into element `to` of a
// view over the whole buffer; the number of wrong bytes.
function check(T, S, n, from, len, to) {
  var size = T.BYTES_PER_ELEMENT;
  var buffer = new ArrayBuffer(n * size);
  fill(buffer);
  var before = Array.from(new Uint8Array(buffer));
  var expected = before.slice();
  for (var i = 0; i < len * size; i++) expected[to * size + i] = before[from * size + i];
  new T(buffer).set(new S(buffer, from * size, len), to);
  var now = new Uint8Array(buffer), wrong = 0;
  for (var i = 0; i < now.length; i++) if (now[i] !== expected[i]) wrong++;
  return wrong;
}
var kinds = [Int8Array, Uint8Array, Uint8ClampedArray, Int16Array, Uint16Array, Int32Array, Uint32Array,
             Float32Array, Float64Array, BigInt64Array, BigUint64Array];
// [elements, from, length, to]: forward and backward by one element, the
// source or the target at either end, a partial overlap each way, disjoint
// ranges, in place, empty at the end, and long moves.
var cases = [[67, 0, 66, 1], [67, 1, 66, 0], [67, 0, 40, 27], [67, 27, 40, 0], [67, 10, 20, 15],
             [67, 15, 20, 10], [67, 0, 30, 37], [67, 37, 30, 0], [67, 0, 67, 0], [67, 5, 0, 67],
             [67, 66, 1, 0], [67, 0, 1, 66], [3000, 0, 2999, 1], [3000, 1, 2999, 0], [3000, 0, 2000, 1000],
             [3000, 1000, 2000, 0]];
var lines = [];
kinds.forEach(function (T) {
  var wrong = cases.map(function (c) { return check(T, T, c[0], c[1], c[2], c[3]); });
  lines.push(T.name + ' ' + wrong.join(''));
});
print(lines.join('\n'));
var pairs = [[Int8Array, Uint8Array], [Uint8Array, Int8Array], [Uint8ClampedArray, Uint8Array], [Int16Array, Uint16Array],
             [Uint32Array, Int32Array], [BigInt64Array, BigUint64Array], [BigUint64Array, BigInt64Array]];
pairs.forEach(function (p) {
  var wrong = cases.map(function (c) { return check(p[0], p[1], c[0], c[1], c[2], c[3]); });
  print(p[0].name + ' from ' + p[1].name + ' ' + wrong.join(''));
});

// Length-tracking views of a resizable buffer: the lengths are those after
// the offset converts; a source out of bounds or a detached buffer throws
// before anything moves.
var rab = new ArrayBuffer(64, { maxByteLength: 128 });
var whole = new Int32Array(rab), tail = new Int32Array(rab, 8);
for (var i = 0; i < whole.length; i++) whole[i] = i + 1;
whole.set(tail);
print(Array.prototype.join.call(whole));
for (var i = 0; i < whole.length; i++) whole[i] = i + 1;
whole.set(tail, { valueOf() { rab.resize(40); return 1; } });
print(whole.length + ' ' + tail.length + ' ' + Array.prototype.join.call(whole));
rab.resize(80);
whole.set(whole.subarray(0, 12), 8);
print(whole.length + ' ' + Array.prototype.join.call(whole));
rab.resize(4);
print(msg(function () { whole.set(tail); }) + ' ' + whole[0]);
print(msg(function () { whole.set(tail, { valueOf() { $262.detachArrayBuffer(rab); return 0; } }); }));
