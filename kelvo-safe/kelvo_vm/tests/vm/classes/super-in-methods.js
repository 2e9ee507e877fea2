// expect: Return: "a,b:B,true,ReferenceError"
// super property references in methods of classes and object literals reach
// the home object's prototype with this unchanged; delete through super is
// refused.
class A { m() { return "a"; } get n() { return "b:" + this.tag; } }
class B extends A {
  tag = "B";
  m() { return super.m(); }
  n2() { return super.n; }
  d() { try { delete super.m; } catch (e) { return e.name; } }
}
const o = { __proto__: { p: true }, q() { return super.p; } };
const b = new B();
return b.m() + "," + b.n2() + "," + o.q() + "," + b.d();
