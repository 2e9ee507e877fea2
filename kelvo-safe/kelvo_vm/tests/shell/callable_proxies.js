// A proxy whose target is a function is callable wherever a builtin takes a
// callback, a method or an accessor: the call goes through its "apply" trap
// or to the target. A proxy of an object that is not a function is refused
// as before. A revoked proxy (callable, throwing when called) is tested in
// calls_test.cpp: scripts cannot revoke a proxy yet.
if (typeof print === 'undefined') globalThis.print = console.log;
function show(label, f) {
  try { print(label + ': ' + f()); } catch (e) { print(label + ': ' + e.constructor.name); }
}
var P = (f) => new Proxy(f, {});
var traps = 0;
var T = (f) => new Proxy(f, { apply(t, self, args) { traps++; return Reflect.apply(t, self, args); } });
var plain = new Proxy({}, {});
var twice = (x) => x * 2;
var cases = [
  ['typeof', () => typeof P(twice) + ' ' + typeof plain],
  ['map', () => [1, 2, 3].map(P(twice)).join()],
  ['map through the trap', () => [1, 2].map(T(twice)).join() + ' traps=' + traps],
  ['forEach', () => { var s = 0; [1, 2, 3].forEach(P((x) => { s += x; })); return s; }],
  ['filter', () => [1, 2, 3, 4].filter(P((x) => x % 2)).join()],
  ['some every', () => [1, 2].some(P((x) => x > 1)) + ' ' + [1, 2].every(P((x) => x > 1))],
  ['find findLastIndex', () => [1, 2, 3].find(P((x) => x > 1)) + ' ' + [1, 2, 3].findLastIndex(P((x) => x < 3))],
  ['reduce reduceRight', () => [1, 2, 3].reduce(P((a, b) => a + b)) + ' ' + ['a', 'b'].reduceRight(P((a, b) => a + b))],
  ['sort', () => [3, 1, 2].sort(P((a, b) => a - b)).join()],
  ['toSorted', () => [3, 1, 2].toSorted(P((a, b) => b - a)).join()],
  ['flatMap', () => [1, 2].flatMap(P((x) => [x, x])).join()],
  ['Array.from mapper', () => Array.from([1, 2], P(twice)).join()],
  ['Array.from iterator method', () => Array.from({ [Symbol.iterator]: P(function () { return [7, 8][Symbol.iterator](); }) }).join()],
  ['typed map filter', () => new Int8Array([1, 2, 3]).map(P(twice)).join() + ' ' + new Int8Array([1, 2, 3]).filter(P((x) => x > 1)).join()],
  ['typed sort reduce', () => new Int8Array([3, 1, 2]).sort(P((a, b) => b - a)).join() + ' ' + new Int8Array([1, 2]).reduce(P((a, b) => a + b))],
  ['typed from', () => Int8Array.from([1, 2], P(twice)).join()],
  ['Map forEach', () => { var out = []; new Map([[1, 'a']]).forEach(P((v, k) => out.push(k + v))); return out.join(); }],
  ['Set forEach', () => { var out = []; new Set([4, 5]).forEach(P((v) => out.push(v))); return out.join(); }],
  ['Map adder', () => {
    var seen = [];
    class M extends Map {}
    M.prototype.set = P(function (k, v) { seen.push(k); return Map.prototype.set.call(this, k, v); });
    return new M([[1, 2], [3, 4]]).size + ' ' + seen.join();
  }],
  ['Object.groupBy', () => JSON.stringify(Object.groupBy([1, 2, 3], P((x) => (x % 2 ? 'odd' : 'even'))))],
  ['Map.groupBy', () => Map.groupBy([1, 2, 3], P((x) => x % 2)).get(1).join()],
  ['Reflect.apply', () => Reflect.apply(P(Math.max), null, [1, 5, 3])],
  ['Function.prototype.call apply', () => Function.prototype.call.call(P(twice), null, 4) + ' ' + Function.prototype.apply.call(P(twice), null, [5])],
  ['Function.prototype.toString', () => /native code/.test(Function.prototype.toString.call(P(twice)))],
  ['JSON.parse reviver', () => JSON.stringify(JSON.parse('{"a":1,"b":[2]}', P((k, v) => (typeof v === 'number' ? v * 10 : v))))],
  ['JSON.stringify replacer', () => JSON.stringify({ a: 1, b: 'x' }, P((k, v) => (k === 'a' ? undefined : v)))],
  ['JSON.stringify toJSON', () => JSON.stringify({ toJSON: P(() => 'made') })],
  ['JSON.stringify of a callable proxy', () => JSON.stringify([P(twice), plain]) + ' ' + JSON.stringify(P(twice))],
  ['instanceof via Symbol.hasInstance', () => {
    var C = { [Symbol.hasInstance]: P((v) => v === 42) };
    return (42 instanceof C) + ' ' + (1 instanceof C);
  }],
  ['instanceof a callable proxy', () => {
    function F() {}
    return (new F() instanceof P(F)) + ' ' + ({} instanceof P(F));
  }],
  ['getter setter from a descriptor', () => {
    var o = {}, stored;
    Object.defineProperty(o, 'x', { get: P(() => 'got'), set: P((v) => { stored = v; }), configurable: true });
    o.x = 'put';
    return o.x + ' ' + stored + ' ' + (typeof Object.getOwnPropertyDescriptor(o, 'x').get);
  }],
  ['index getter and repeated reads', () => {
    var g = P(function () { return this.v; });
    var a = Object.defineProperty([1, 2], 0, { get: g });
    a.v = 'idx';
    var o = Object.defineProperty({ v: 3 }, 'x', { get: g }), s = 0;
    for (var i = 0; i < 50; i++) s += o.x;
    return a[0] + ' ' + (Object.getOwnPropertyDescriptor(a, 0).get === g) + ' ' + s;
  }],
  ['inherited setter', () => {
    var c = Object.create(Object.defineProperty({}, 'y', { set: P(function (v) { this.seen = v; }) }));
    for (var i = 0; i < 3; i++) c.y = i;
    return c.seen + ' ' + Object.keys(c);
  }],
  ['Object.defineProperties getter', () => Object.defineProperties({}, { y: { get: P(() => 9) } }).y],
  ['Object.create getter', () => Object.create(null, { z: { get: P(() => 'zz'), enumerable: true } }).z],
  ['String replace', () => 'abc'.replace('b', P((m) => m.toUpperCase())) + ' ' + 'a1b2'.replaceAll(/\d/g, P((d) => d * 3))],
  ['RegExp Symbol.replace', () => /(\w)x/.exec('zx') && RegExp.prototype[Symbol.replace].call(/x/, 'axb', P(() => '-'))],
  ['RegExp exec override', () => { var r = /q/; r.exec = P(() => null); return r.test('q'); }],
  ['String split search method', () => 'a,b'.split({ [Symbol.split]: P((s) => s.length) })],
  ['String match method', () => 'hay'.match({ [Symbol.match]: P((s) => 'matched ' + s) })],
  ['valueOf toString', () => ({ valueOf: P(() => 5) }) * 2 + ' ' + String({ toString: P(() => 'str') })],
  ['Symbol.toPrimitive', () => +{ [Symbol.toPrimitive]: P(() => 11) }],
  ['iterator next', () => {
    var it = { [Symbol.iterator]() { var n = 0; return { next: P(() => ({ done: n > 1, value: n++ })) }; } };
    return [...it].join() + ' ' + Array.from(it).join();
  }],
  ['iterator return on break', () => {
    var closed = false;
    var it = { [Symbol.iterator]() { return { next: () => ({ done: false, value: 1 }), return: P(() => { closed = true; return {}; }) }; } };
    for (var v of it) break;
    return closed;
  }],
  ['proxy trap given as a proxy', () => new Proxy({}, { get: P((t, k) => 'trap ' + String(k)) }).hello],
  ['apply trap given as a proxy', () => new Proxy(twice, { apply: P((t, self, args) => 'applied ' + args[0]) })(3)],
  ['Array.prototype.toString join', () => { var a = [1]; a.join = P(() => 'joined'); return String(a); }],
  ['non-callable: map', () => [1].map(plain)],
  ['non-callable: sort', () => [1].sort(plain)],
  ['non-callable: getter', () => Object.defineProperty({}, 'g', { get: plain })],
  ['non-callable: Reflect.apply', () => Reflect.apply(plain, null, [])],
  ['non-callable: call', () => Function.prototype.call.call(plain)],
  ['non-callable: replace', () => 'ab'.replace('a', plain)],
  ['non-callable: JSON reviver ignored', () => JSON.stringify(JSON.parse('[1]', plain))],
  ['non-callable: Promise executor', () => new Promise(plain)],
];
for (var [label, f] of cases) show(label, f);

// Promise callbacks run as jobs: then handlers, finally, thenables and the executor.
new Promise(P((resolve) => resolve(1))).then(P((v) => print('then: ' + v)));
Promise.reject(2).then(undefined, P((e) => print('then rejected: ' + e)));
Promise.reject(3).catch(P((e) => print('catch: ' + e)));
Promise.resolve(4).finally(P(() => print('finally'))).then((v) => print('after finally: ' + v));
Promise.resolve({ then: P((resolve) => resolve('thenable')) }).then((v) => print('thenable: ' + v));
Promise.resolve(5).then(plain).then((v) => print('non-callable handler passes: ' + v));
