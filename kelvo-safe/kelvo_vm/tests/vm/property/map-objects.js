// expect: Return: "53:k7,k14,k21,k35,k42,k49:k40,k48,k56:again8:undefined|40:17|30/20/3/true/29/true/21/true,28/undefined/3/true/29/false/21/true,26/undefined/ro/true/29/false/ro/true,30/20/3/true/29/true/21/true,29/20/3/true/undefined/true/21/true,30/20/3/true/29/true/21/true|t8s20t8s20o29|added29|TypeError|TypeError020|25:false|20:0|20:17|20:1:true|2 10 4294967294 q0 q1 q2 q4 q5 q6 q7 q8 q9 q10 q11 q12 q13 q14 q15 q16 q17 q18 q19 z -1 1.5 007 4294967295 y q3|n0 n7 n-1 n42 n999999 n-999999 n9999999 n-1000000 n10000000 n4294967295 n2147483648 n1e+21:0string 12string 9999999string 10000000string 4294967294string|35.10.17,35.10.17,35.10.17,35.10.17,35.undefined.17,undefined.new.17|35.10.17,35.10.17,35.10.17,35.10.17,35.10.undefined,35.10.1735.10.17,35.10.1735.10.17,35.10.1735.10.17,35.10.1735.10.17,undefined.10.17undefined.10.17|1835"
// Objects used as maps of many run-time keys: adds past the keys that get
// a lookup cache, deletes from large objects whose keys other sites cache,
// and the cases those paths must decline: a setter, a read-only property
// or a writable default put on the prototype while the loop runs, a proxy
// and an exotic object on the chain, a chain deeper than eight, a frozen
// map and one made non-extensible midway, integer-like keys, and the key
// order after deletes and re-adds.
var out = [];
function fillMap(m, n, tag) { for (var i = 0; i < n; i++) m[tag + (i * 7 % n)] = i; return m; }
var plain = fillMap({}, 60, 'k');
for (var i = 0; i < 60; i += 4) delete plain['k' + i];
for (var i = 0; i < 60; i += 8) plain['k' + i] = 'again' + i;
var pk = Object.keys(plain);
out.push(pk.length + ':' + pk.slice(0, 6).join(',') + ':' + pk.slice(-3).join(',') + ':' + plain.k8 + ':' + plain.k4);
var bare = fillMap(Object.create(null), 40, 'b');
out.push(Object.keys(bare).length + ':' + bare.b39);
function Proto() {}
var log = [], rows = [], kk26 = 'k' + 26, kk27 = 'k' + 27, kk28 = 'k' + 28;
for (var r = 0; r < 6; r++) {
  if (r === 1) Object.defineProperty(Proto.prototype, 'k20', { set: function (v) { log.push('s' + v); }, configurable: true });
  if (r === 1) Object.defineProperty(Proto.prototype, kk26, { set: function (v) { log.push('t' + v); }, configurable: true });
  if (r === 2) Object.defineProperty(Proto.prototype, 'k21', { value: 'ro', writable: false, configurable: true });
  if (r === 2) Object.defineProperty(Proto.prototype, kk27, { value: 'ro', writable: false, configurable: true });
  if (r === 3) { delete Proto.prototype.k20; delete Proto.prototype.k21; Proto.prototype.k22 = 'default'; }
  if (r === 3) { delete Proto.prototype[kk26]; delete Proto.prototype[kk27]; Proto.prototype[kk28] = 'default'; }
  if (r === 4) Object.defineProperty(Object.prototype, 'k23', { set: function (v) { log.push('o' + v); }, configurable: true });
  if (r === 5) delete Object.prototype.k23;
  var m = fillMap(new Proto(), 30, 'k');
  rows.push(Object.keys(m).length + '/' + m.k20 + '/' + m.k21 + '/' + m.hasOwnProperty('k22') + '/' + m.k23 + '/' +
            m.hasOwnProperty(kk26) + '/' + m[kk27] + '/' + m.hasOwnProperty(kk28));
}
out.push(rows.join(','), log.join(''));
(function () {
  'use strict';
  var ro = Object.create(Object.defineProperty({}, 'k25', { value: 1, writable: false }));
  try { fillMap(ro, 30, 'k'); out.push('added' + Object.keys(ro).length); } catch (e) { out.push(e.constructor.name + Object.keys(ro).length); }
  var frozen = Object.freeze(fillMap({}, 20, 'f'));
  try { frozen.f0 = 9; } catch (e) { out.push(e.constructor.name); }
  try { frozen['f' + 99] = 9; } catch (e) { out.push(e.constructor.name + frozen.f0 + Object.keys(frozen).length); }
})();
var half = {};
for (var i = 0; i < 40; i++) { if (i === 25) Object.preventExtensions(half); half['h' + i] = i; }
out.push(Object.keys(half).length + ':' + ('h30' in half));
var trapped = [];
var viaProxy = Object.create(new Proxy({}, { set: function (t, k, v, rcv) { trapped.push(k); return true; } }));
fillMap(viaProxy, 20, 'p');
out.push(trapped.length + ':' + Object.keys(viaProxy).length);
var viaArray = Object.create([]);
fillMap(viaArray, 20, 'a');
out.push(Object.keys(viaArray).length + ':' + viaArray.a19);
var deep = {};
for (var d = 0; d < 10; d++) deep = Object.create(deep);
Object.getPrototypeOf(Object.getPrototypeOf(Object.getPrototypeOf(deep))).d7 = 'low';
fillMap(deep, 20, 'd');
out.push(Object.keys(deep).length + ':' + deep.d7 + ':' + deep.hasOwnProperty('d7'));
var ints = {};
var ik = ['z', '10', '2', '-1', '1.5', '007', '4294967294', '4294967295', 'y'];
for (var r = 0; r < 3; r++) for (var i = 0; i < 20; i++) ints['q' + i] = i;
for (var i = 0; i < ik.length; i++) ints[ik[i]] = i;
delete ints['2']; delete ints.q3; ints.q3 = 'back'; ints['2'] = 'two';
out.push(Object.keys(ints).join(' '));
var texts = [0, 7, -1, 42, 999999, -999999, 9999999, -1000000, 10000000, 4294967295, -0, 2147483648, 1e21];
var named = {};
for (var i = 0; i < texts.length; i++) named['n' + texts[i]] = String(texts[i]).length;
var ordered = { 9999999: 1, 10000000: 2, 12: 3, 4294967294: 4, 0: 5 }, inKeys = [];
for (var key in ordered) inKeys.push(key + typeof key);
out.push(Object.keys(named).join(' ') + ':' + inKeys.join(' '));
// A large object whose keys dot-name sites cache, losing keys below them.
function readAll(o) { return o.c5 + '.' + o.c30 + '.' + o.c39; }
var big = fillMap({}, 40, 'c');
var reads = [];
for (var i = 0; i < 3; i++) reads.push(readAll(big));
delete big.c0; reads.push(readAll(big));
delete big.c30; reads.push(readAll(big));
big.c30 = 'new'; delete big.c5; reads.push(readAll(big));
out.push(reads.join(','));
// The same as a prototype (its slots read through the holder's entries)
// and as a function's own properties (an owner that is no plain object).
var heir = Object.create(fillMap({}, 40, 'c'));
var hr = [];
for (var i = 0; i < 3; i++) hr.push(readAll(heir));
delete Object.getPrototypeOf(heir).c1; hr.push(readAll(heir));
delete Object.getPrototypeOf(heir).c39; hr.push(readAll(heir));
function Holder() {}
fillMap(Holder, 40, 'c');
var fheir = Object.create(Holder);
for (var i = 0; i < 3; i++) hr.push(readAll(fheir) + readAll(Holder));
delete Holder.c2; hr.push(readAll(fheir) + readAll(Holder));
delete Holder.c5; hr.push(readAll(fheir) + readAll(Holder));
out.push(hr.join(','));
var sum = 0;
for (var r = 0; r < 5; r++) {
  var bag = {};
  for (var i = 0; i < 300; i++) bag['w' + (i * 7 % 100)] = i + r;
  for (var i = 0; i < 100; i += 3) delete bag['w' + i];
  var ks = Object.keys(bag);
  for (var i = 0; i < ks.length; i++) sum += bag[ks[i]] % 10;
  sum += ks.length;
}
out.push(sum);
return out.join('|');
