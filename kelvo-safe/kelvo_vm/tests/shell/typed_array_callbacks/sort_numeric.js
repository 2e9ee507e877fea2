// sort() and toSorted() without a comparator: the numeric order per kind.
var s = new Float64Array([NaN, 1, -0, 0, -Infinity]).sort();
print(s.join() + ' ' + 1 / s[1] + ' ' + 1 / s[2]);
print(new Uint8Array([255, 1]).sort().join() + ' ' + new Int8Array([-1, 1]).sort().join() + ' ' +
      new BigUint64Array([18446744073709551615n, 0n]).sort().join() + ' ' + new BigInt64Array([1n, -1n]).sort().join());
print(new Uint8ClampedArray([200, 3, 0, 255, 3]).sort().join() + ' ' + new Int16Array([300, -300, 0, -1]).sort().join());
print(new Uint16Array([65535, 1, 0]).sort().join() + ' ' + new Int32Array([2147483647, -2147483648, 0]).sort().join() + ' ' +
      new Uint32Array([4294967295, 7, 0]).sort().join());
print(new Float32Array([3.5, -0, Infinity, NaN, -2.5, 0, -Infinity]).sort().join());

// NaNs of several bit patterns end last in their input order, bits kept.
var f = new Float64Array(5);
var words = new Uint32Array(f.buffer);
words[1] = 0xFFF80000; words[0] = 1;      // negative NaN, payload 1
f[1] = 2;
words[5] = 0x7FF00000; words[4] = 5;      // signalling NaN, payload 5
f[3] = -2;
words[9] = 0x7FF80000; words[8] = 9;      // quiet NaN, payload 9
f.sort();
print(f[0] + ' ' + f[1] + ' ' + [words[5], words[4], words[7], words[6], words[9], words[8]].map(function (w) { return w.toString(16); }).join());
var g = new Float32Array(4);
var gw = new Uint32Array(g.buffer);
gw[0] = 0xFFC00003; gw[1] = 0x3F800000; gw[2] = 0x7FC00002; gw[3] = 0x80000000;
g.sort();
print(Array.prototype.map.call(gw, function (w) { return w.toString(16); }).join());

// Larger inputs against a plain sort of the same values.
var seed = 7;
function next() { seed = (seed * 1103515245 + 12345) % 2147483648; return seed; }
var kinds = [Int8Array, Uint8Array, Int16Array, Uint16Array, Int32Array, Uint32Array, Float32Array, Float64Array];
var agree = kinds.map(function (K) {
  var t = new K(1000);
  for (var i = 0; i < t.length; i++) t[i] = (next() - 1073741824) / 1000;
  var expected = Array.prototype.slice.call(t).sort(function (a, b) { return a - b; }).join();
  return K.name + ':' + (t.sort().join() === expected);
});
print(agree.join(' '));

// toSorted copies; the source keeps its order. A view sorts only its range.
var src = new Int8Array([3, 1, 2]);
var sorted = src.toSorted();
print(sorted.join() + ' ' + src.join() + ' ' + (sorted !== src) + ' ' + (sorted.constructor === Int8Array));
var whole = new Int8Array([9, 8, 7, 6, 5, 4]);
new Int8Array(whole.buffer, 1, 3).sort();
print(whole.join());
var e = new Int8Array(0);
print((e.sort() === e) + ' ' + e.toSorted().length);

// The comparator is tested before this; the receiver after it.
try { Int8Array.prototype.sort.call({}, null); } catch (err) { print(err.name + ': ' + err.message); }
try { Int8Array.prototype.toSorted.call(1, 123); } catch (err) { print(err.name + ': ' + err.message); }
try { Int8Array.prototype.sort.call({}); } catch (err) { print(err.name + ': ' + err.message); }
var gone = new Int8Array(2);
$262.detachArrayBuffer(gone.buffer);
try { gone.toSorted(); } catch (err) { print(err.name + ': ' + err.message); }
