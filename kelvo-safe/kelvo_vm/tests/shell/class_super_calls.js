function show(label, f) {
  try { print(label + ': ' + f()); } catch (e) { print(label + ': ' + e.constructor.name); }
}
// A base constructor that uses `arguments` is called by super() with the
// derived class's new object.
class Counted { constructor() { this.count = arguments.length; } }
class Sub extends Counted { constructor() { var own = arguments.length; super(1, 2); this.own = own; } }
show('arguments through super', () => { var s = new Sub(3); return s.own + ' ' + s.count + ' ' + (s instanceof Sub); });
class Sub2 extends Sub { constructor() { super(4); } }
show('two levels', () => { var s = new Sub2(); return s.own + ' ' + s.count; });
class Plain { constructor(a) { this.a = a; } }
class Sub3 extends Plain { constructor() { super(5); } }
show('plain base', () => new Sub3().a);
