// Map and Map.groupBy: duplicate and equal keys on every path, iteration
// across clear, forEach while the Map changes, a replaced adder, and the
// error messages.
function show(label, f) {
  try { print(label + ': ' + f()); } catch (e) { print(label + ': ' + e.name + ': ' + e.message); }
}
// An iterable that is no array, for the constructors' general path.
function iter(list) {
  var o = {};
  o[Symbol.iterator] = function () {
    var i = 0;
    return { next: function () { return i < list.length ? { value: list[i++], done: false } : { done: true }; } };
  };
  return o;
}

show('pairs with a duplicate key', () => { var m = new Map([[1, 'a'], [1, 'b']]); return m.size + ' ' + m.get(1); });
show('iterable with a duplicate key', () => { var m = new Map(iter([[1, 'a'], [1, 'b']])); return m.size + ' ' + m.get(1); });
show('-0 is stored as +0', () => { var m = new Map(); m.set(-0, 'z'); return m.get(0) + ' ' + (1 / m.keys().next().value); });
var a = 0.1 * 3, b = 0.1 * 3;
show('0.1 * 3 twice: set', () => { var m = new Map(); m.set(a, 1); m.set(b, 2); return m.size + ' ' + m.get(0.30000000000000004); });
show('0.1 * 3 twice: constructor', () => { var m = new Map([[a, 1], [b, 2]]); return m.size + ' ' + m.get(b); });
show('0.1 * 3 twice: groupBy', () => { var g = Map.groupBy(iter([1, 2]), function (x) { return x === 1 ? a : b; }); return g.size + ' ' + g.get(a).length; });
show('groupBy -0 and +0', () => {
  var g = Map.groupBy(iter([1, 2, 3]), function (x) { return x % 2 ? 0 : -0; });
  var v = g.get(0);
  return g.size + ' ' + v[0] + v[1] + v[2] + ' ' + (1 / g.keys().next().value);
});
show('groupBy passes the index', () => { var g = Map.groupBy(iter(['x', 'y', 'z']), function (v, k) { return k % 2; }); return g.size + ' ' + g.get(0)[1] + g.get(1)[0]; });
show('NaN is one key', () => { var m = new Map([[NaN, 1]]); m.set(0 / 0, 2); return m.size + ' ' + m.get(NaN); });
show('objects are keys by identity', () => { var o = {}; var m = new Map([[o, 1], [{}, 2]]); return m.size + ' ' + m.get(o) + ' ' + m.get({}); });
show('strings built two ways', () => { var m = new Map([['a long key text', 1]]); return m.get('a long ' + 'key text'); });
show('iterator across clear', () => {
  var m = new Map([[1, 1]]); var it = m.keys(); m.clear(); m.set(2, 2);
  var first = it.next().value; var done = it.next().done; m.set(3, 3);
  return first + ' ' + done + ' ' + it.next().done;
});
show('iterator after deleting every entry', () => {
  var m = new Map([[1, 1], [2, 2]]); var it = m.values(); m.delete(1); m.delete(2); m.set(3, 'c');
  return it.next().value + ' ' + m.size;
});
show('forEach deletes the next and adds', () => {
  var m = new Map([[1, 1], [2, 2], [3, 3]]); var seen = '';
  m.forEach(function (v, k) { seen += k; if (k === 1) m.delete(2); if (k === 3) m.set(4, 4); });
  return seen;
});
show('forEach this and arguments', () => {
  var m = new Map([['k', 'v']]); var t = {}; var r;
  m.forEach(function (v, k, map) { r = (this === t) + ' ' + v + k + ' ' + (map === m); }, t);
  return r;
});
show('entries and Symbol.iterator', () => {
  var m = new Map([[1, 'a']]); var e = m.entries().next().value;
  return e[0] + e[1] + ' ' + (Map.prototype[Symbol.iterator] === Map.prototype.entries);
});
show('delete answers', () => { var m = new Map([[1, 1]]); return m.delete(1) + ' ' + m.delete(1) + ' ' + m.size; });
show('set answers the map', () => { var m = new Map(); return m.set(1, 1) === m; });
show('a replaced set is called per entry', () => {
  var saved = Map.prototype.set; var calls = '';
  Map.prototype.set = function (k, v) { calls += k + v; return saved.call(this, k, v); };
  try { var m = new Map(iter([[1, 'a'], [2, 'b']])); return calls + ' ' + m.size; } finally { Map.prototype.set = saved; }
});
show('a replaced set on an array of pairs', () => {
  var saved = Map.prototype.set; var calls = '';
  Map.prototype.set = function (k, v) { calls += k + v; return saved.call(this, k, v); };
  try { var m = new Map([[1, 'a'], [2, 'b']]); return calls + ' ' + m.size; } finally { Map.prototype.set = saved; }
});
show('a hole and short or long entries', () => {
  var m = new Map([[1, 2, 3], [4]]);
  var r = m.get(1) + ' ' + m.has(4) + ' ' + m.get(4);
  try { new Map([[1, 1], , [2, 2]]); } catch (e) { r += ' ' + e.name + ': ' + e.message; }
  return r;
});
show('groupBy of an array', () => { var g = Map.groupBy([1, 2, 3], function (x) { return x % 2 ? 0 : -0; }); return g.size + ' ' + g.get(0).length; });
show('a subclass', () => {
  class M extends Map { constructor(x) { super(x); this.tag = 't'; } }
  var m = new M([[1, 2]]);
  return m.get(1) + ' ' + m.tag + ' ' + (m instanceof Map) + ' ' + (Object.getPrototypeOf(m) === M.prototype);
});
show('object keys after collections', () => {
  var ks = []; for (var i = 0; i < 20; i++) ks[i] = {};
  var m = new Map(); for (var i = 0; i < 20; i++) m.set(ks[i], i);
  for (var j = 0; j < 200000; j++) ({ j: j });
  var found = 0; for (var i = 0; i < 20; i++) if (m.get(ks[i]) === i && m.has(ks[i])) found++;
  m.set(ks[3], 'x'); var deleted = m.delete(ks[4]);
  return found + ' ' + m.size + ' ' + m.get(ks[3]) + ' ' + deleted;
});
show('groupBy object keys while collecting', () => {
  var x = {}, y = {};
  var g = Map.groupBy(iter([1, 2, 3, 4, 5, 6]), function (v) { for (var j = 0; j < 50000; j++) ({ j: j }); return v % 2 ? x : y; });
  return g.size + ' ' + g.get(x).length + ' ' + g.get(y).length;
});
show('churn', () => { var m = new Map(); for (var i = 0; i < 100000; i++) { m.set(i, i); m.delete(i); } return m.size; });

show('without new', () => Map());
show('get on a WeakMap', () => Map.prototype.get.call(new WeakMap(), 1));
show('size of a Set', () => Object.getOwnPropertyDescriptor(Map.prototype, 'size').get.call(new Set()));
show('next of a Set iterator', () => new Map().keys().next.call(new Set().values()));
show('forEach without a function', () => new Map().forEach(1));
show('an entry that is no object', () => new Map(iter([1])));
show('set not callable', () => { var saved = Map.prototype.set; Map.prototype.set = 1; try { return new Map([]); } finally { Map.prototype.set = saved; } });
show('groupBy of null', () => Map.groupBy(null, function () {}));
show('groupBy without a function', () => Map.groupBy(iter([]), {}));
show('groupBy callback throws', () => Map.groupBy(iter([1]), function () { throw new RangeError('cb'); }));
