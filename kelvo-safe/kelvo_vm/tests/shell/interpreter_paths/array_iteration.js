// Spreads, for-of and array patterns over arrays: dense, holed, frozen,
// with element getters, grown and cut while walked, subclasses, proxies, an
// own or replaced Symbol.iterator and a replaced %ArrayIteratorPrototype%.next.
function show(label, f) {
  try { print(label + ': ' + f()); } catch (e) { print(label + ': ' + e.name); }
}
function list() { return Array.prototype.slice.call(arguments).map(String).join(','); }
function walk(a) { var out = []; for (var x of a) out.push(String(x)); return out.join(','); }
function run(label, make) {
  show(label + ' spread', () => list(...make()));
  show(label + ' push', () => { var d = [0]; d.push(...make()); return d.join(','); });
  show(label + ' for-of', () => walk(make()));
  show(label + ' pattern', () => { var [p, q, ...r] = make(); return [p, q, r.length].join(','); });
}
run('dense', () => [1, 'b', null, undefined]);
run('holes', () => [1, , 3, , ]);
run('frozen', () => Object.freeze([4, 5, 6]));
run('getter element', () => { var a = [1, 2, 3]; Object.defineProperty(a, 1, { get() { return 'g'; } }); return a; });
run('prototype index', () => { var a = [7, , 9]; Object.setPrototypeOf(a, Object.assign(Object.create(Array.prototype), { 1: 'p' })); return a; });
class Sub extends Array {}
run('subclass', () => Sub.from([1, 2, 3]));
run('proxy', () => new Proxy([1, 2, 3], {}));
run('own iterator', () => { var a = [1, 2]; a[Symbol.iterator] = function* () { yield 'own'; }; return a; });
show('grown while walked', () => { var a = [1, 2], n = 0; for (var x of a) if (++n < 5) a.push(x * 10); return a.join(','); });
show('cut while walked', () => { var a = [1, 2, 3, 4], seen = []; for (var x of a) { seen.push(x); a.length = 2; } return seen.join(','); });
var saved = Array.prototype[Symbol.iterator];
Array.prototype[Symbol.iterator] = function* () { yield 'replaced'; };
run('replaced Symbol.iterator', () => [1, 2]);
Array.prototype[Symbol.iterator] = saved;
run('restored Symbol.iterator', () => [1, 2]);
var iteratorPrototype = Object.getPrototypeOf([][Symbol.iterator]());
var next = iteratorPrototype.next;
iteratorPrototype.next = function () { var r = next.call(this); if (!r.done) r.value = '<' + r.value + '>'; return r; };
run('replaced next', () => [1, 2]);
iteratorPrototype.next = next;
Object.defineProperty(Array.prototype, Symbol.iterator, { get() { return function* () { yield 'getter'; }; }, configurable: true });
run('getter Symbol.iterator', () => [1, 2]);
Object.defineProperty(Array.prototype, Symbol.iterator, { value: saved, writable: true, configurable: true });
run('defined back', () => [3, 4]);
delete Array.prototype[Symbol.iterator];
show('deleted Symbol.iterator', () => list(...[1, 2]));
Array.prototype[Symbol.iterator] = saved;
show('many', () => { var big = []; for (var i = 0; i < 300; i++) big.push(i); return Math.max(...big) + ' ' + list(...big).length; });
// Accessors whose getters are the intrinsic functions themselves.
Object.defineProperty(Array.prototype, Symbol.iterator, { get: saved, configurable: true });
show('getter is values', () => list(...[1, 2]));
Object.defineProperty(Array.prototype, Symbol.iterator, { value: saved, writable: true, configurable: true });
Object.defineProperty(iteratorPrototype, 'next', { get() { return next; }, configurable: true });
run('getter returns next', () => [5, 6]);
Object.defineProperty(iteratorPrototype, 'next', { get() { return function () { return { done: true }; }; }, configurable: true });
run('getter returns a done next', () => [5, 6]);
Object.defineProperty(iteratorPrototype, 'next', { value: next, writable: true, configurable: true });
run('next restored', () => [7, 8]);
