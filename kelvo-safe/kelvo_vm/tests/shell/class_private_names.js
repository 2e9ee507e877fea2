// A private method's function is named by its private name, '#' included,
// whatever its kind; a generator's "name" is its only one.
class C {
  #m() {} *#g() {} async #a() {} async *#ag() {} get #x() { return 1; } set #x(v) {}
  static #s() {} static *#sg() {}
  #f = function () {};
  static names(o) {
    return [o.#m, o.#g, o.#a, o.#ag, C.#s, C.#sg, o.#f].map((f) => f.name).join(',');
  }
  static generatorKeys(o) { return Object.getOwnPropertyNames(o.#g).join(','); }
}
print(C.names(new C()));
print(C.generatorKeys(new C()));
