// map and filter through species constructors: conversions, longer
// results, results over other buffers, and the order of the steps.
function withSpecies(t, make) {
  t.constructor = {};
  t.constructor[Symbol.species] = make;
  return t;
}
function all() { return true; }
var clamped = withSpecies(new Int16Array([-5, 300, 7]), function (n) { return new Uint8ClampedArray(n); });
print('Int16 to Uint8Clamped ' + clamped.filter(all).join());
var floats = withSpecies(new Float32Array([2.5, 3.5]), function (n) { return new Uint8ClampedArray(n); });
print('Float32 to Uint8Clamped ' + floats.filter(all).join());
var longer = withSpecies(new Int8Array([1, 2]), function (n) { var a = new Int8Array(n + 2); a.fill(7); return a; });
print('longer filter ' + longer.filter(all).join() + ' map ' + longer.map(function (x) { return -x; }).join());
var big = new ArrayBuffer(16);
var atOffset = withSpecies(new Int8Array([1, 2, 3]), function (n) { return new Int8Array(big, 8, n); });
var r = atOffset.filter(all);
print('offset 8 ' + r.join() + ' ' + (r.buffer === big) + ' ' + new Int8Array(big).join());
var bits = withSpecies(new BigInt64Array([-1n, 2n]), function (n) { return new BigUint64Array(n); });
print('BigInt64 to BigUint64 ' + bits.filter(all).join());
// A same-kind fixed result at offset 0 of exactly the kept size takes the
// kept elements over: every other view of its buffer sees them.
var exact = new ArrayBuffer(2), other;
var taker = withSpecies(new Int8Array([4, 5, 6]), function (n) { other = new Uint8Array(exact); return new Int8Array(exact); });
r = taker.filter(function (x) { return x > 4; });
print('exact ' + r.join() + ' ' + other.join() + ' ' + exact.byteLength);
// The species result is O itself.
var self = new Int8Array([1, 2, 3]);
var me = withSpecies(self, function () { return self; });
print('self ' + (me.filter(function (x, k) { self[k + 1] = 50; return true; }) === self) + ' ' + self.join());
// A result of the other content type.
var wrong = withSpecies(new Int8Array([1]), function (n) { return new BigInt64Array(n); });
try { wrong.filter(all); } catch (e) { print(e.name + ': ' + e.message); }
// A throw at index 2: no further call and no species lookup.
var log = [];
var thrower = new Int8Array([1, 2, 3, 4]);
Object.defineProperty(thrower, 'constructor', { get: function () { log.push('constructor'); return Int8Array; } });
try { thrower.filter(function (x, k) { log.push(k); if (k === 2) throw 'stop'; return true; }); } catch (e) { log.push(e); }
print('throw ' + log.join());
// map creates its result first; a throw at k = 3 leaves k 0-2 stored.
var made;
var partial = withSpecies(new Int8Array([1, 2, 3, 4, 5]), function (n) { made = new Int8Array(n); return made; });
try { partial.map(function (x, k) { if (k === 3) throw 'k3'; return x * 10; }); } catch (e) { print('map throw ' + e + ' ' + made.join()); }
// A species result over O's own buffer, one byte on: each result lands
// on the element O reads next.
var own = new ArrayBuffer(8);
var shared = withSpecies(new Int8Array(own, 0, 4), function (n) { return new Int8Array(own, 1, n); });
shared.set([1, 2, 3, 4]);
print('map shared ' + shared.map(function (x) { return x + 10; }).join());
// Element values the callbacks get.
var got = [];
new BigUint64Array([2n ** 63n, 2n ** 55n - 1n]).map(function (x) { got.push(typeof x + ' ' + x); return x; });
new Float32Array([-0, 0]).map(function (x) { got.push(String(1 / x)); return x; });
new BigInt64Array([2n ** 60n]).filter(function (x) { got.push(String(x === 2n ** 60n)); return false; });
print(got.join(', '));
function never() { throw 'called'; }
print('empty ' + new Float64Array(0).filter(never).length + ' ' + new Float64Array(0).map(never).length + ' ' + new Int8Array([1, 2]).filter(function () { return 0; }).length);
// ToBoolean of the results.
var results = [0, -0, NaN, 0n, '', null, undefined, '0', {}, 1n, 'a', -1];
var pick = new Int8Array(results.length).map(function (x, k) { return k; });
print('kept ' + pick.filter(function (x, k) { return results[k]; }).join());
