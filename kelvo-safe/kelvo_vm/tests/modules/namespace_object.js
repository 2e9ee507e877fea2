import * as ns from './lib/exports.js';
import * as self from './namespace_object.js';
const d = Object.getOwnPropertyDescriptor(ns, Symbol.toStringTag);
print(d.value + ' ' + d.writable + ' ' + d.enumerable + ' ' + d.configurable);
print(ns[0] + ' ' + (0 in ns) + ' ' + ('1' in ns));
print(Reflect.ownKeys(ns).map(String).join());
try { self.early; } catch (e) { print(e.constructor.name + ': ' + e.message); }
const define = (key, desc) => Reflect.defineProperty(ns, key, desc);
print([
  define('c', {value: 2}), define('c', {value: 3}), define('c', {writable: false}),
  define('c', {enumerable: false}), define('c', {configurable: true}), define('c', {get() {}}),
  define('nope', {}), define(Symbol.toStringTag, {value: 'Module'}), define(Symbol.toStringTag, {writable: true}),
  define(Symbol.iterator, {}),
].join());
print(Reflect.set(ns, 'c', 3) + ' ' + Reflect.deleteProperty(ns, 'c') + ' ' + Reflect.deleteProperty(ns, 'nope'));
print(Object.isExtensible(ns) + ' ' + Reflect.setPrototypeOf(ns, null) + ' ' + Reflect.setPrototypeOf(ns, {}));
export let early = 1;
