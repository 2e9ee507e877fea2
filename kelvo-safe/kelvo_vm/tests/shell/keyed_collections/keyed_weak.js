// WeakMap and WeakSet: object keys, primitives refused or answered, the
// WeakSet array shortcut with a bad element, a replaced adder, and the
// error messages.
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

show('WeakMap set, get, has, delete', () => {
  var k = {}, f = function () {}; var m = new WeakMap(iter([[k, 1]]));
  var r = m.set(f, 2) === m;
  return r + ' ' + m.get(k) + m.get(f) + ' ' + m.has(k) + ' ' + m.delete(k) + m.delete(k) + ' ' + m.has(k) + ' ' + m.get({});
});
show('WeakMap primitives answer', () => { var m = new WeakMap(); return m.get(1) + ' ' + m.has('s') + ' ' + m.delete(null); });
show('WeakMap set of 5', () => new WeakMap().set(5, 1));
show('WeakMap set of a string', () => new WeakMap().set('text', 1));
show('WeakMap set of undefined', () => new WeakMap().set());
show('WeakSet add, has, delete', () => {
  var a = {}, b = []; var s = new WeakSet([a, b]);
  return s.has(a) + ' ' + s.has(b) + ' ' + s.delete(a) + s.delete(a) + ' ' + s.has(a) + ' ' + (s.add(a) === s) + ' ' + s.has(a);
});
show('WeakSet primitives answer', () => { var s = new WeakSet(); return s.has(1) + ' ' + s.delete('x'); });
show('WeakSet add of true', () => new WeakSet().add(true));
show('WeakSet array with a string third', () => new WeakSet([{}, {}, 's']));
show('WeakSet array with a hole', () => new WeakSet([{}, , {}]));
show('a replaced add gets every array element', () => {
  var saved = WeakSet.prototype.add; var n = 0;
  WeakSet.prototype.add = function (v) { n++; return this; };
  try { new WeakSet([{}, 1, 's']); return n; } finally { WeakSet.prototype.add = saved; }
});
show('a replaced add gets every element', () => {
  var saved = WeakSet.prototype.add; var n = 0;
  WeakSet.prototype.add = function (v) { n++; return this; };
  try { new WeakSet(iter([{}, 1, 's'])); return n; } finally { WeakSet.prototype.add = saved; }
});
show('WeakMap iterable item not an object', () => new WeakMap(iter([1])));

show('WeakMap without new', () => WeakMap());
show('WeakSet without new', () => WeakSet());
show('WeakMap get on a Map', () => WeakMap.prototype.get.call(new Map(), {}));
show('WeakSet has on a Set', () => WeakSet.prototype.has.call(new Set(), {}));
show('WeakMap set not callable', () => { var saved = WeakMap.prototype.set; WeakMap.prototype.set = 1; try { return new WeakMap([]); } finally { WeakMap.prototype.set = saved; } });
show('WeakSet add not callable', () => { var saved = WeakSet.prototype.add; WeakSet.prototype.add = 1; try { return new WeakSet([]); } finally { WeakSet.prototype.add = saved; } });
