// expect: Return: 1
// A throw out of a class body caught outside it leaves the class's private
// names: o.#x resolves to E's #x again.
class E {
  #x = 1;
  static t(o) {
    try { class C { #x; [(() => { throw 0; })()]() {} } } catch {}
    return o.#x;
  }
}
return E.t(new E());
