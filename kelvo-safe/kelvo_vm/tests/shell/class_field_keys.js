// Computed field keys convert once, when the class is defined, in element
// order with the method keys; instances reuse the converted key.
const log = [];
const key = (name) => ({ toString() { log.push(name); return name; } });
class C {
  [key('a')] = 1;
  [key('m')]() {}
  static [key('s')] = 2;
  [key('b')];
}
print(log.join(','));
new C();
new C();
print([log.join(','), Object.keys(new C()).join(','), C.s].join(' '));

// A conversion that throws ends the definition; no instance is needed.
try {
  class D { [{ toString() { throw new RangeError('key'); } }] = 1; }
  print('defined');
} catch (e) {
  print(`${e.constructor.name} ${e.message}`);
}
for (const bad of [{ [Symbol.toPrimitive]: 1 }, { [Symbol.toPrimitive]() { return {}; } }]) {
  try {
    class E { [bad]; }
    print('defined');
  } catch (e) {
    print(e.constructor.name);
  }
}

// A symbol from the primitive hook stays a symbol; numbers become their text.
const sym = Symbol('k');
class F { [{ [Symbol.toPrimitive](hint) { log.push(hint); return sym; } }] = 'sym'; [1.50] = 'n'; [2 ** 53] = 'big'; }
const f = new F();
print([f[sym], f['1.5'], f['9007199254740992'], log[log.length - 1]].join(' '));
