// One key read on objects of ever new shapes: an object gaining hundreds of
// keys, read by the same sites after every add, fills the key's cache chain
// to its bound; the shapes past it replace entries of others. Every answer must stay
// exact across the bound: own keys, absent keys that a prototype gains
// later, prototype methods replaced, a setter put on the prototype, deletes,
// and counting by hasOwnProperty over keys of many shapes.
var out = (typeof print === 'function') ? print : function (s) { console.log(s); };
var proto = { m: function () { return 'm1'; } };
function grow(n) {
  var o = Object.create(proto), seen = [];
  o.k = 'own';
  for (var i = 0; i < n; i++) {
    o['p' + i] = i;
    if (i % 50 === 0 || i === n - 1) seen.push(i + ':' + o.k + ',' + o.missing + ',' + o.m() + ',' + ('k' in o) + ',' + o.hasOwnProperty('missing'));
    else { o.k; o.missing; o.m; o.hasOwnProperty('k'); }
  }
  return { o: o, seen: seen };
}
var g = grow(300);
out('grown ' + g.seen.join(' '));
proto.missing = 'late';
proto.m = function () { return 'm2'; };
var late = [], objs = [];
for (var j = 0; j < 300; j += 7) {
  var o = Object.create(proto);
  for (var q = 0; q < j; q++) o['p' + q] = q;
  objs.push(o);
  late.push(o.missing + '/' + o.m());
}
out('after the prototype changed ' + g.o.missing + ' ' + g.o.m() + ' ' + late.slice(0, 3).join(' ') + ' ... ' + late.slice(-2).join(' '));
var log = [];
Object.defineProperty(proto, 'watched', { set: function (v) { log.push(v); }, get: function () { return 'g'; }, configurable: true });
for (var w = 0; w < objs.length; w += 5) objs[w].watched = w;
out('setter calls ' + log.join(',') + ' own ' + objs[5].hasOwnProperty('watched') + ' read ' + objs[40].watched);
delete proto.watched;
for (var w2 = 0; w2 < objs.length; w2 += 5) objs[w2].watched = 'own' + w2;
out('after delete ' + objs[0].watched + ' ' + objs[40].watched + ' ' + objs[40].hasOwnProperty('watched'));
delete g.o.k;
delete g.o.p150;
out('deleted ' + g.o.k + ' ' + ('p150' in g.o) + ' ' + g.o.p151 + ' ' + Object.keys(g.o).length);
var counts = {}, keys = [], words = ['a', 'b', 'c', 'd'];
for (var t = 0; t < 2000; t++) {
  var word = t % 3 === 0 ? 'n' + t : words[t % 4];
  if (counts.hasOwnProperty(word)) counts[word]++;
  else { counts[word] = 1; keys.push(word); }
}
out('counted ' + keys.length + ' a=' + counts.a + ' b=' + counts.b + ' n3=' + counts.n3 + ' n1998=' + counts.n1998);
// The same keys added in the same order again and again: the shared shapes
// come back, past the bound, and meet entries that others replaced.
var shared = { m: function () { return 's1'; } }, rounds = [];
for (var round = 0; round < 4; round++) {
  if (round === 2) { shared.m = function () { return 's2'; }; shared.extra = 'x'; }
  var so = Object.create(shared), hits = 0;
  for (var sk = 0; sk < 200; sk++) {
    so['q' + sk] = sk;
    if (so.m() === (round < 2 ? 's1' : 's2') && so.extra === (round < 2 ? undefined : 'x') && so['q' + (sk >> 1)] === sk >> 1) hits++;
  }
  rounds.push(round + ':' + hits);
}
out('shared shapes ' + rounds.join(' '));
