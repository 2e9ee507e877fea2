// expect: Return: "1,2,3,D,0,true"
// A derived class without a constructor passes its arguments on and then
// initializes its own fields, public and private, on the new instance.
class Base { constructor(a) { this.a = a; } }
class D extends Base {
  b = this.a + 1;
  #c = this.b + 1;
  c() { return this.#c; }
}
const d = new D(1);
return d.a + "," + d.b + "," + d.c() + "," + D.name + "," + D.length + "," + (D.prototype.constructor === D);
