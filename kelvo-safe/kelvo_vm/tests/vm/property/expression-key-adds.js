// expect: Return: "alphabetagammadelta2,alphabetagammadelta2,alphabetagammadelta2,alphabetagammadelta2,alphabetagammadelta2|alphabetagamma:1,alphabetagamma:1,alphagamma:undefined,alphagamma:ro,alphabetagamma:1,alphabetagamma:1|set1|{\"alpha\":5}|false|TypeError|1 2 b a 01 -0 4294967295|22122|2|alphabetagamma|0|70:14975:k7k14k28k35k49|160000"
// Adds by expression keys: objects of one layout taking the same keys in
// turn (the add memo of the key's cache), beside the writes that must not
// add: a setter or a read-only property put on the prototype while the
// loop runs, a prototype's writable default shadowed, an object that is
// not extensible, index keys, a setter put on Object.prototype, a proxy on the chain, and maps of
// many keys with deletes.
var out = [];
var names = ['alpha', 'beta', 'gamma', 'delta'];
function fill(o, n) { for (var i = 0; i < n; i++) o[names[i]] = i; return o; }
var sums = [];
for (var r = 0; r < 5; r++) { var o = fill({}, 4); sums.push(Object.keys(o).join('') + o.gamma); }
out.push(sums.join(','));
function P() {}
var log = [];
var made = [];
for (var r = 0; r < 6; r++) {
  if (r === 2) Object.defineProperty(P.prototype, 'beta', { set: function (v) { log.push('set' + v); }, configurable: true });
  if (r === 3) Object.defineProperty(P.prototype, 'beta', { value: 'ro', writable: false, configurable: true });
  if (r === 4) delete P.prototype.beta;
  if (r === 5) P.prototype.beta = 'default';
  var p = new P();
  fill(p, 3);
  made.push(Object.keys(p).join('') + ':' + p.beta);
}
out.push(made.join(','), log.join(','));
var q = Object.preventExtensions({ alpha: 1 });
q[names[0]] = 5; q[names[1]] = 6;
out.push(JSON.stringify(q), 'beta' in q);
(function () {
  'use strict';
  var s = Object.preventExtensions({});
  try { s[names[2]] = 1; out.push('added'); } catch (e) { out.push(e.constructor.name); }
})();
var idx = {};
var keys = ['b', '2', 'a', '1', '01', '-0', '4294967295'];
for (var i = 0; i < keys.length; i++) idx[keys[i]] = i;
out.push(Object.keys(idx).join(' '));
var zk = 'zeta', zlog = [], zs = [];
for (var r = 0; r < 5; r++) {
  if (r === 2) Object.defineProperty(Object.prototype, 'zeta', { set: function (v) { zlog.push(v); }, configurable: true });
  if (r === 3) delete Object.prototype.zeta;
  var z = {}; z[names[0]] = r; z[zk] = r;
  zs.push(Object.keys(z).length);
}
out.push(zs.join(''), zlog.join(''));
var trapped = [];
var proxied = Object.create(new Proxy({}, { set: function (t, k, v, rcv) { trapped.push(k); return true; } }));
for (var i = 0; i < 3; i++) proxied[names[i]] = i;
out.push(trapped.join(''), Object.keys(proxied).length);
var map = {};
for (var i = 0; i < 300; i++) map['k' + (i * 7 % 100)] = i;
for (var i = 0; i < 100; i += 3) delete map['k' + i];
for (var i = 0; i < 10; i++) map['k' + i] = -i;
var total = 0, mk = Object.keys(map);
for (var i = 0; i < mk.length; i++) total += map[mk[i]];
out.push(mk.length + ':' + total + ':' + mk.slice(0, 5).join(''));
var many = [];
for (var i = 0; i < 400; i++) { var m = {}; m['u' + i] = i; m['v' + i] = i + 1; many.push(m['u' + i] + m['v' + i]); }
out.push(many.reduce(function (a, b) { return a + b; }, 0));
return out.join('|');
