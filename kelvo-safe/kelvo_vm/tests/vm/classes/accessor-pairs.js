// expect: Return: "4,5,true,false,7,9"
// Private getters and setters declared apart form one pair in either order;
// static private methods and fields sit on the constructor.
class A {
  get #p() { return this.v; }
  set #p(v) { this.v = v; }
  t() { this.#p = 4; return this.#p; }
}
class B {
  set #p(v) { this.v = v; }
  get #p() { return this.v + 1; }
  t() { this.#p = 4; return this.#p; }
  static #s = 3;
  static #m() { return B.#s + 4; }
  static has(o) { return #p in o; }
  static m() { return B.#m(); }
  static set #q(v) { B.w = v; }
  static get #q() { return B.w + 1; }
  static q() { B.#q = 8; return B.#q; }
}
return new A().t() + "," + new B().t() + "," + B.has(new B()) + "," + B.has({}) + "," + B.m() + "," + B.q();
