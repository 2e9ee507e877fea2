// A proxy never holds private elements: reading, writing or calling one
// through it is the TypeError of an object without them, and `in` answers
// false; a base constructor that returns a proxy cannot have it stamped.
function show(label, f) { try { print(label + ': ' + f()); } catch (e) { print(label + ': ' + e.constructor.name); } }
class C { #x = 1; #m() { return 2; } get #g() { return 3; } static #s = 4;
  static read(o) { return o.#x; } static write(o) { o.#x = 5; return 'written'; } static call(o) { return o.#m(); }
  static getter(o) { return o.#g; } static has(o) { return #x in o; } static stat(o) { return o.#s; } }
var p = new Proxy(new C(), {});
show('read', () => C.read(p));
show('write', () => C.write(p));
show('method', () => C.call(p));
show('getter', () => C.getter(p));
show('static', () => C.stat(new Proxy(C, {})));
show('in', () => C.has(p));
class Base { constructor() { return new Proxy({}, {}); } }
class Stamped extends Base { #y = 1; }
show('install on a proxy', () => new Stamped());
