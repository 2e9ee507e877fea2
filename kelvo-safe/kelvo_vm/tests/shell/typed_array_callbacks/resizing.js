// Callbacks that shrink, detach or write the buffer: len is never read
// again and lost elements read as undefined.
function tracking(n, ctor) {
  var rab = new ArrayBuffer(n * ctor.BYTES_PER_ELEMENT, { maxByteLength: 64 });
  var t = new ctor(rab);
  for (var i = 0; i < n; i++) t[i] = ctor === BigInt64Array ? BigInt(i + 1) : i + 1;
  return t;
}
function shrinkAt(t, at, bytes) {
  return function (x, k) { if (k === at) t.buffer.resize(bytes); return true; };
}
var methods = ['every', 'forEach', 'some', 'find', 'findIndex', 'findLast', 'findLastIndex', 'map', 'filter'];
for (var m of methods) {
  var t = tracking(4, Int8Array), seen = [];
  t[m](function (x, k) { seen.push(String(x)); if (k === 0 || k === 3) t.buffer.resize(2); return m === 'some' || m.indexOf('find') === 0 ? false : true; });
  print(m + ' ' + seen.join(','));
}
// Detaching: every and forEach keep calling; find reports undefined as
// found, findIndex the index.
var d = new Int8Array([1, 2, 3]), seen = [];
d.forEach(function (x) { seen.push(String(x)); $262.detachArrayBuffer(d.buffer); });
print('forEach detach ' + seen.join(','));
d = new Int8Array([1, 2, 3]);
print('find detach ' + d.find(function (x, k) { if (k === 0) $262.detachArrayBuffer(d.buffer); return k === 1; }));
d = new Int8Array([1, 2, 3]);
print('findIndex detach ' + d.findIndex(function (x, k) { if (k === 0) $262.detachArrayBuffer(d.buffer); return x === undefined; }));
d = new Int8Array([1, 2, 3]);
print('reduce detach ' + d.reduce(function (a, x, k) { $262.detachArrayBuffer(d.buffer); return a + ',' + x; }));
// filter keeps 0, NaN or 0n for a lost element it selects.
var f = tracking(5, Float64Array);
print('filter Float64 ' + f.filter(shrinkAt(f, 2, 16)).join());
var i8 = tracking(5, Int8Array);
print('filter Int8 ' + i8.filter(shrinkAt(i8, 2, 2)).join());
var b = tracking(5, BigInt64Array);
print('filter BigInt64 ' + b.filter(shrinkAt(b, 2, 16)).join());
// A fixed view shrunk below its end loses every later element; growing
// adds no index beyond len.
var rab = new ArrayBuffer(8, { maxByteLength: 16 });
var fixed = new Int8Array(rab, 0, 8);
fixed.set([1, 2, 3, 4, 5, 6, 7, 8]);
seen = [];
print('map fixed ' + fixed.map(function (x, k) { seen.push(String(x)); if (k === 0) rab.resize(0); return 1; }).length + ' ' + seen.join(','));
var grow = tracking(2, Int8Array), calls = 0;
grow.forEach(function () { calls++; grow.buffer.resize(8); });
print('grow calls ' + calls);
// A callback writing the next element: the next call sees it, and filter
// keeps the value read for its call.
var w = new Int8Array([1, 2, 3]);
print('filter write ' + w.filter(function (x, k) { if (k < 2) w[k + 1] = 10 * x; w[k] = 99; return true; }).join());
// lastIndexOf: a fromIndex valueOf that shrinks limits the scan.
var l = tracking(4, Int8Array);
l[3] = 1;
print('lastIndexOf shrink ' + l.lastIndexOf(1, { valueOf: function () { l.buffer.resize(2); return 3; } }));
