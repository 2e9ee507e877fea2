// Objects of the built-in kinds answer the prototype of the realm that made
// them, whichever realm reads them.
const other = $262.createRealm().global;
const makers = [
  ['Array literal', 'Array', () => other.eval('[1, 2]')],
  ['Array()', 'Array', () => new other.Array(3)],
  ['Array.of', 'Array', () => other.Array.of(1)],
  ['array map', 'Array', () => other.eval('[1]').map((x) => x)],
  ['array split', 'Array', () => other.eval('"a,b".split(",")')],
  ['Map', 'Map', () => new other.Map()],
  ['Set', 'Set', () => new other.Set([1])],
  ['WeakMap', 'WeakMap', () => new other.WeakMap()],
  ['WeakSet', 'WeakSet', () => new other.WeakSet()],
  ['WeakRef', 'WeakRef', () => new other.WeakRef({})],
  ['FinalizationRegistry', 'FinalizationRegistry', () => new other.FinalizationRegistry(() => {})],
  ['Date', 'Date', () => new other.Date(0)],
  ['RegExp', 'RegExp', () => new other.RegExp('a')],
  ['RegExp literal', 'RegExp', () => other.eval('/a/g')],
  ['Promise', 'Promise', () => new other.Promise(() => {})],
  ['Promise.resolve', 'Promise', () => other.Promise.resolve(1)],
  ['Promise.reject', 'Promise', () => { const p = other.Promise.reject(1); p.catch(() => {}); return p; }],
  ['promise then', 'Promise', () => other.Promise.resolve(1).then()],
  ['async call', 'Promise', () => other.eval('(async () => 1)()')],
  ['ArrayBuffer', 'ArrayBuffer', () => new other.ArrayBuffer(8)],
  ['DataView', 'DataView', () => new other.DataView(new other.ArrayBuffer(8))],
  ['Uint8Array', 'Uint8Array', () => new other.Uint8Array(4)],
  ['Float64Array', 'Float64Array', () => new other.Float64Array([1])],
  ['typed subarray', 'Int16Array', () => new other.Int16Array(4).subarray(1)],
  ['Number wrapper', 'Number', () => new other.Number(1)],
  ['String wrapper', 'String', () => new other.String('ab')],
  ['Boolean wrapper', 'Boolean', () => new other.Boolean(true)],
  ['Object(1n)', 'BigInt', () => other.Object(1n)],
  ['Object(symbol)', 'Symbol', () => other.Object(Symbol())],
  ['promise resolver', 'Function', () => { let r; new other.Promise((res) => { r = res; }); return r; }],
  ['bound function', 'Function', () => other.eval('(function () {}).bind(null)')],
  ['finally function', 'Function', () => {
    let f;
    other.Promise.prototype.finally.call({ then(a) { f = a; }, constructor: other.Promise }, () => {});
    return f;
  }],
  ['Math.abs', 'Function', () => other.Math.abs],
];
for (const [name, ctor, make] of makers) {
  const o = make();
  const proto = Object.getPrototypeOf(o);
  print(`${name}: ${proto === other[ctor].prototype} ${o.constructor === other[ctor]} ` +
        `${o instanceof other[ctor]} ${o instanceof globalThis[ctor]}`);
}
const iterators = [
  ['array values', () => other.eval('[1]').values(), '[][Symbol.iterator]()'],
  ['array keys', () => other.Array.prototype.keys.call([1]), '[].keys()'],
  ['map entries', () => new other.Map().entries(), 'new Map().entries()'],
  ['set values', () => new other.Set().values(), 'new Set().values()'],
  ['string iterator', () => other.String.prototype[Symbol.iterator].call('ab'), '""[Symbol.iterator]()'],
  ['matchAll', () => other.eval('"ab".matchAll(/a/g)'), '"".matchAll(/a/g)'],
  // A generator function whose "prototype" is no object: its realm's default.
  ['generator', () => other.eval('(() => { function* g() {} g.prototype = 1; return g(); })()'),
   '(function* () {}).prototype'],
  ['async generator', () => other.eval('(() => { async function* g() {} g.prototype = 1; return g(); })()'),
   '(async function* () {}).prototype'],
];
for (const [name, make, source] of iterators) {
  const o = make();
  const theirs = other.eval(`Object.getPrototypeOf(${source})`);
  const ours = Object.getPrototypeOf(eval(source));
  print(`${name}: ${Object.getPrototypeOf(o) === theirs} ${Object.getPrototypeOf(o) === ours}`);
}
// This realm's objects read from the other realm's code.
const protoOf = other.eval('(o) => Object.getPrototypeOf(o)');
const ownIterator = Object.getPrototypeOf([].values());
print(`own: ${protoOf([]) === Array.prototype} ${protoOf(new Map()) === Map.prototype} ` +
      `${protoOf(Promise.resolve()) === Promise.prototype} ${protoOf([].values()) === ownIterator}`);
// Setting the prototype to the default of either realm.
const a = other.eval('[]');
Object.setPrototypeOf(a, Array.prototype);
print(`set here: ${Object.getPrototypeOf(a) === Array.prototype} ${a instanceof Array}`);
Object.setPrototypeOf(a, other.Array.prototype);
print(`set back: ${Object.getPrototypeOf(a) === other.Array.prototype}`);
const b = [];
Object.setPrototypeOf(b, other.Array.prototype);
print(`own set there: ${b instanceof other.Array} ${b instanceof Array}`);
