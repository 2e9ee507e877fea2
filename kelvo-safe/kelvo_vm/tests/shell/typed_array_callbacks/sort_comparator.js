// sort(cmp) and toSorted(cmp): the calls made, stability, and what the
// comparator may do to the array meanwhile.
var log = '';
new Int8Array([3, 2, 1]).sort(function (a, b) { log += a + '' + b + ';'; return a - b; });
print(log);
function calls(t, cmp) {
  var n = 0;
  t.sort(function (a, b) { n++; return cmp(a, b); });
  return n;
}
var asc = new Int32Array(32);
for (var i = 0; i < 32; i++) asc[i] = i;
print(calls(asc, function (a, b) { return a - b; }) + ' ' + calls(new Int8Array(16), function () { return 0; }) + ' ' +
      calls(new Int8Array(17), function () { return 0; }) + ' ' + calls(new Int8Array(1), function () { return 1; }));
print(new Int32Array([20, 11, 21, 10]).sort(function (a, b) { return (a / 10 | 0) - (b / 10 | 0); }).join());

// Always positive reverses at every length; answers that are not positive keep the order.
var reversed = true;
for (var n = 0; n <= 40; n++) {
  var t = new Uint8Array(n);
  for (var j = 0; j < n; j++) t[j] = j;
  t.sort(function () { return 1; });
  for (var j = 0; j < n; j++) if (t[j] !== n - 1 - j) reversed = false;
}
print('reversed ' + reversed);
var answers = [-1, 0, -0, NaN, undefined, 'abc', null, { valueOf: function () { return -5; } }];
print(answers.map(function (r) {
  var t = new Int16Array([5, 3, 9, 1, 7, 2, 8, 4, 6, 0, 11, 13, 12, 15, 14, 10, 16, 19, 18, 17]);
  return t.sort(function () { return r; }).join() === '5,3,9,1,7,2,8,4,6,0,11,13,12,15,14,10,16,19,18,17';
}).join());

// The comparator receives each kind's values.
var seen = [];
new BigInt64Array([-(2n ** 63n), 2n ** 55n - 1n]).sort(function (a, b) { seen.push(typeof a + ':' + a, typeof b + ':' + b); return 0; });
new BigUint64Array([2n ** 64n - 1n, 0n]).sort(function (a, b) { seen.push(String(a), String(b)); return 0; });
new Float32Array([-0, NaN]).sort(function (a, b) { seen.push(Object.is(a, -0), b !== b); return 0; });
new Float64Array([0.1, -0]).sort(function (a, b) { seen.push(a, Object.is(b, -0)); return 0; });
print(seen.join(' '));

// Values in heap records (fractions, BigInts from 2^63) reach a comparator
// that allocates as its own elements, over insertion runs and merges.
var fractions = new Float64Array(100);
for (var i = 0; i < 100; i++) fractions[i] = ((i * 37) % 100) / 7 - 5;
var expected = Array.from(fractions).sort(function (a, b) { return a - b; }).join();
var kept = [];
fractions.sort(function (a, b) { kept.push([a, b, { a: a }]); return a - b; });
var wide = new BigUint64Array(40);
for (var i = 0; i < 40; i++) wide[i] = 2n ** 63n + BigInt((i * 7) % 40);
wide.sort(function (a, b) { kept.push([a, b]); return a < b ? -1 : a > b ? 1 : 0; });
print((fractions.join() === expected) + ' ' + wide[0] + ' ' + wide[39] + ' ' + kept[0][2].a);

// Throws: the array is unchanged and the value reaches the caller.
var t = new Int8Array([3, 1, 2]);
try { t.sort(function () { throw 7; }); } catch (e) { print(e + ' ' + t.join()); }
var big = new Int8Array([9, 8, 7, 6, 5, 4, 3, 2, 1, 0]);
var count = 0;
try { big.sort(function (a, b) { if (++count === 5) throw 'fifth'; return a - b; }); } catch (e) { print(e + ' ' + big.join()); }
try { t.sort(function () { return 1n; }); } catch (e) { print(e.name + ': ' + e.message + ' ' + t.join()); }
try { t.sort(function () { return Symbol(); }); } catch (e) { print(e.name + ' ' + t.join()); }
var src = new Int8Array([2, 1]);
try { src.toSorted(function () { throw 'x'; }); } catch (e) { print(e + ' ' + src.join()); }

// A detach at the first call: every call still made, nothing written.
var d = new Int8Array([3, 2, 1]);
var dcalls = 0;
var back = d.sort(function (a, b) { if (dcalls++ === 0) $262.detachArrayBuffer(d.buffer); return a - b; });
print(d.length + ' ' + dcalls + ' ' + (back === d));

// A length-tracking view shrunk to 3 keeps the first 3 sorted; grown, it keeps the rest.
var rb = new ArrayBuffer(6, { maxByteLength: 12 });
var lt = new Uint8Array(rb);
lt.set([6, 5, 4, 3, 2, 1]);
lt.sort(function (a, b) { if (rb.byteLength === 6) rb.resize(3); return a - b; });
print(lt.join());
var gb = new ArrayBuffer(4, { maxByteLength: 8 });
var gt = new Uint8Array(gb);
gt.set([4, 3, 2, 1]);
gt.sort(function (a, b) { if (gb.byteLength === 4) { gb.resize(6); gt[4] = 9; gt[5] = 8; } return a - b; });
print(gt.join());
// A fixed view shrunk below its end gets nothing.
var fb = new ArrayBuffer(8, { maxByteLength: 8 });
var fixed = new Uint8Array(fb, 0, 4);
fixed.set([4, 3, 2, 1]);
fixed.sort(function (a, b) { if (fb.byteLength === 8) fb.resize(2); return a - b; });
print(fixed.length + ' ' + new Uint8Array(fb).join());
// The comparator's own writes are overwritten by the sorted sequence.
var w = new Int8Array([3, 2, 1]);
w.sort(function (a, b) { w[0] = 99; w[2] = 99; return a - b; });
print(w.join());

// toSorted(cmp) sorts a copy.
var o = new Float64Array([0.5, -1, 2]);
var c = o.toSorted(function (a, b) { return b - a; });
print(c.join() + ' ' + o.join());
// A callable proxy is a comparator; a proxy of an object is not.
print(new Int8Array([1, 3, 2]).sort(new Proxy(function (a, b) { return b - a; }, {})).join());
try { new Int8Array(2).sort(new Proxy({}, {})); } catch (e) { print(e.name + ': ' + e.message); }
