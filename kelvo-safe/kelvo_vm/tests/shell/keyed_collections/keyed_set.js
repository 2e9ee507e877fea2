// Set: duplicates, equal values, iteration, forEach, a replaced adder and
// the error messages.
function show(label, f) {
  try { print(label + ': ' + f()); } catch (e) { print(label + ': ' + e.name + ': ' + e.message); }
}
function iter(list) {
  var o = {};
  o[Symbol.iterator] = function () {
    var i = 0;
    return { next: function () { return i < list.length ? { value: list[i++], done: false } : { done: true }; } };
  };
  return o;
}
function values(s) { var out = ''; s.forEach(function (v) { out += (out ? ',' : '') + v; }); return out; }

show('1, 1, 2', () => { var s = new Set([1, 1, 2]); return s.size + ' ' + values(s); });
show('an iterable', () => { var s = new Set(iter(['a', 'b', 'a'])); return s.size + ' ' + values(s); });
show('keys, values and Symbol.iterator', () =>
  (Set.prototype.keys === Set.prototype.values) + ' ' + (Set.prototype[Symbol.iterator] === Set.prototype.values));
show('entries are pairs of one value', () => { var e = new Set(['v']).entries().next().value; return e.length + e[0] + e[1]; });
show('-0 is stored as +0', () => { var s = new Set([-0]); return s.has(0) + ' ' + (1 / s.values().next().value); });
show('0.1 * 3 twice', () => { var s = new Set([0.1 * 3]); s.add(0.1 * 3); return s.size; });
show('a finished iterator stays done', () => {
  var s = new Set([1]); var it = s.values(); it.next(); var d = it.next().done; s.add(2);
  return d + ' ' + it.next().done;
});
show('add, has, delete, clear', () => {
  var s = new Set(); var r = s.add('x') === s;
  var before = s.has('x'); var del = s.delete('x'); var again = s.delete('x');
  s.add(1); s.add(2); s.clear(); s.add(3);
  return r + ' ' + before + ' ' + del + ' ' + again + ' ' + s.size + ' ' + values(s);
});
show('forEach while the set changes', () => {
  var s = new Set([1, 2, 3]); var seen = '';
  s.forEach(function (v, k, set) { seen += v + '' + k; if (v === 1) s.delete(2); if (v === 3) set.add(4); });
  return seen;
});
show('forEach churn in the callback', () => {
  var s = new Set([1, 2]); var seen = '';
  s.forEach(function (v) { seen += v; if (v === 1) { for (var i = 10; i < 100010; i++) { s.add(i); s.delete(i); } } });
  s.add(5);
  return seen + ' ' + values(s);
});
show('a replaced add is called per value', () => {
  var saved = Set.prototype.add; var calls = '';
  Set.prototype.add = function (v) { calls += v; return saved.call(this, v); };
  try { var s = new Set(iter([1, 2, 1])); return calls + ' ' + s.size; } finally { Set.prototype.add = saved; }
});
show('a hole is undefined', () => { var s = new Set([1, , 3]); return s.size + ' ' + s.has(undefined); });
show('a replaced add on an array', () => {
  var saved = Set.prototype.add; var n = 0;
  Set.prototype.add = function (v) { n++; return saved.call(this, v); };
  try { new Set([1, 1, 2]); return n; } finally { Set.prototype.add = saved; }
});
show('a subclass', () => { class S extends Set {} var s = new S([1]); return s.has(1) + ' ' + (s instanceof S); });

show('without new', () => Set());
show('has on a Map', () => Set.prototype.has.call(new Map(), 1));
show('next of a Map iterator', () => new Set().values().next.call(new Map().keys()));
show('forEach without a function', () => new Set().forEach());
show('add not callable', () => { var saved = Set.prototype.add; Set.prototype.add = 0; try { return new Set([]); } finally { Set.prototype.add = saved; } });
show('a throwing iterator step', () => new Set({ [Symbol.iterator]: function () { return { next: function () { throw new RangeError('step'); } }; } }));
