// Methods, getters and setters of object literals and classes analysed
// apart and compiled at their first call: their text and shape before any
// call, `super` through their home object, `this` in sloppy literals and
// strict classes, private names, direct eval, and early errors at load.
function out(label, value) { print(label + ': ' + value); }
function gc() { if (typeof $262 !== 'undefined') $262.gc(); }
var evalScript = typeof $262 !== 'undefined' ? $262.evalScript : (0, eval);

// Never called: their text, names, lengths and what they are not.
var lit = {
  plain(a, b) { return a + b; },
  get  /* getter */ value() { return 1; },
  set value(v) { this.seen = v; },
  'quoted key'(x) { return x; },
  42() { return 'forty-two'; },
};
class Shapes {
  constructor() { this.made = true; }
  method(a) { return a; }
  static   /* comment */ stat(x, y, z) { return x; }
  get g() { return 2; }
  static set s(v) {}
}
gc();
var getter = Object.getOwnPropertyDescriptor(lit, 'value').get;
var setter = Object.getOwnPropertyDescriptor(lit, 'value').set;
var staticSetter = Object.getOwnPropertyDescriptor(Shapes, 's').set;
var all = [lit.plain, getter, setter, lit['quoted key'], lit[42], Shapes.prototype.method, Shapes.stat,
           Object.getOwnPropertyDescriptor(Shapes.prototype, 'g').get, staticSetter];
out('text', all.map(String).join(' | '));
out('names', all.map(function (f) { return f.name + '/' + f.length; }).join(' '));
out('no prototype', all.map(function (f) { return f.hasOwnProperty('prototype'); }).join(' '));
out('not constructors', all.map(function (f) {
  try { new f(); return 'constructed'; } catch (e) { return e.constructor.name; }
}).join(' '));

// Called once collected: the first call compiles them.
gc();
out('calls', [lit.plain(1, 2), lit.value, lit['quoted key']('q'), lit[42](), new Shapes().method('m'),
              Shapes.stat('s'), new Shapes().g].join(' '));
lit.value = 'set';
out('setter', lit.seen);

// super through the home object: literal methods with a prototype, class
// methods, static methods, accessors, arrows inside, and super writes.
var base = { greet() { return 'base greet ' + this.who; }, get kind() { return 'base kind'; } };
var derived = {
  __proto__: base,
  who: 'derived',
  greet() { return 'derived > ' + super.greet(); },
  get kind() { return 'derived > ' + super.kind; },
  later() { return [1, 2].map((n) => super.greet() + n).join(', '); },
  write() { super.written = 'via super'; return this.hasOwnProperty('written') + ' ' + base.written; },
};
class Animal {
  speak() { return this.name + ' makes a sound'; }
  static create(n) { var a = new this(); a.name = n; return a; }
  get legs() { return 4; }
}
class Bird extends Animal {
  speak() { return super.speak() + ' and sings'; }
  static create(n) { return super.create(n + ' the bird'); }
  get legs() { return super.legs - 2; }
  borrowed() { return super.speak.call({ name: 'other' }); }
}
gc();
out('super literal', [derived.greet(), derived.kind, derived.later(), derived.write()].join(' | '));
var bird = Bird.create('Polly');
out('super class', [bird.speak(), bird.legs, bird.borrowed(), bird instanceof Bird].join(' | '));
// A method moved to another object keeps its home object.
var moved = { who: 'moved', greet: derived.greet };
out('home object', moved.greet());

// Computed keys: the method with a computed key and the methods beside it.
var counter = 0;
var computedName = 'dyn';
var comp = {
  [computedName + ++counter]() { return 'computed ' + counter; },
  after() { return 'after ' + counter; },
  get [Symbol.toStringTag]() { return 'Comp'; },
};
class WithComputed {
  [computedName + ++counter]() { return 'class computed'; }
  static [computedName + ++counter]() { return 'static computed'; }
  plain() { return 'plain ' + counter; }
}
out('computed', [comp.dyn1(), comp.after(), String(comp), new WithComputed().dyn2(), WithComputed.dyn3(),
                 new WithComputed().plain()].join(' | '));

// Sloppy literal methods against strict class code.
var sloppy = {
  thisOf() { return typeof this; },
  assignUndeclared() { undeclaredBySloppy = 1; return typeof undeclaredBySloppy; },
  args(a) { return arguments.length + ' ' + arguments[0]; },
  inner() { return (function () { return typeof this; })(); },
};
class Strict {
  thisOf() { return typeof this; }
  assignUndeclared() { undeclaredByStrict = 1; return 'assigned'; }
  args(a) { return arguments.length + ' ' + arguments[0]; }
  inner() { return (function () { return typeof this; })(); }
  static thisOf() { return typeof this; }
}
var strict = new Strict();
function tryIt(f) { try { return f(); } catch (e) { return e.constructor.name; } }
out('this', [sloppy.thisOf.call(undefined), sloppy.thisOf.call(5), strict.thisOf.call(undefined),
             strict.thisOf.call(5), Strict.thisOf()].join(' '));
out('undeclared', tryIt(function () { return sloppy.assignUndeclared(); }) + ' ' +
                  tryIt(function () { return strict.assignUndeclared(); }));
out('arguments', sloppy.args('given', 2) + ' ' + strict.args('given'));
out('inner functions', sloppy.inner() + ' ' + strict.inner());

// Private names, and methods beside them that use none.
class Counter {
  #count = 0;
  static #made = 0;
  constructor() { Counter.#made++; }
  #bump(by) { this.#count += by; return this; }
  get #doubled() { return this.#count * 2; }
  add(by) { return this.#bump(by); }
  get value() { return this.#count + '/' + this.#doubled; }
  static isCounter(o) { return #count in o; }
  static made() { return Counter.#made; }
  describe() { return 'a counter'; }
}
gc();
var c = new Counter().add(2).add(3);
out('private', [c.value, Counter.isCounter(c), Counter.isCounter({}), Counter.made(), c.describe()].join(' '));
class Secretive extends Counter {
  #secret = 'outer secret';
  reveal(o) { try { return o.#secret; } catch (e) { return e.constructor.name; } }
  nested() {
    class Inner { #secret = 'inner'; read(o) { return o.#secret; } }
    return new Inner().read(new Inner()) + ' ' + this.#secret + ' ' + tryIt(() => new Inner().read(this));
  }
  arrow() { return [1].map(() => this.#secret + ' ' + super.describe() + ' ' + (#secret in this)).join(); }
  static check(o) { return tryIt(() => #secret in o); }
}
gc();
var secretive = new Secretive();
out('private apart', [secretive.reveal(secretive), secretive.reveal({}), secretive.nested(), secretive.arrow(),
                      Secretive.check(5), Secretive.check(secretive)].join(' | '));

// Direct eval inside a method reads its parameters, its this and super.
var withEval = {
  __proto__: base,
  who: 'eval',
  run(code, x) { return eval(code); },
};
class EvalClass extends Animal {
  run(code, x) { return eval(code); }
}
var ev = new EvalClass();
ev.name = 'evaluated';
out('eval', [withEval.run('x + 1', 1), withEval.run('this.who', 0), withEval.run('super.greet()', 0),
             ev.run('super.speak()', 0), ev.run('typeof this', 0),
             tryIt(function () { return ev.run('evalUndeclared = 1', 0); })].join(' | '));

// Closures over the code around the method, read and written.
function makeStore() {
  var items = [];
  var total = 0;
  function note(n) { total += n; }
  return {
    add(n) { items.push(n); note(n); return this; },
    get size() { return items.length; },
    set last(n) { items[items.length - 1] = n; total = -1; },
    report() { return items.join(',') + ' total ' + total; },
  };
}
var store = makeStore();
gc();
store.add(1).add(2);
out('closures', store.size + ' ' + store.report());
store.last = 9;
out('closures written', store.report());

// Early errors in methods are reported when their script loads, before any
// of it runs.
var early = [
  'var ran = 1; var o = { m() { super(); } };',
  'var ran = 1; class A { m() { super(); } }',
  'var ran = 1; class A extends Object { m() { super(); } }',
  'var ran = 1; class A { #x; #x; m() {} }',
  'var ran = 1; class A { m() { return this.#missing; } }',
  'var ran = 1; class A { #x; m() { delete this.#x; } }',
  'var ran = 1; class A extends Object { #x; m() { return super.#x; } }',
  'var ran = 1; class A { #x; m() { return () => #y in this; } }',
  'var ran = 1; class A { m() { var let = 1; } }',
  'var ran = 1; var o = { m() { "use strict"; with ({}) {} } };',
  'var ran = 1; class A { m() { with ({}) {} } }',
  'var ran = 1; class A { m(a, a) {} }',
  'var ran = 1; var o = { m(a, a) {} };',
  'var ran = 1; var o = { get g(a) {} };',
  'var ran = 1; class A { m() { let x; var x; } }',
  'var ran = 1; class A { static m() { return 010; } }',
  // Parameter lists that are not simple.
  'var ran = 1; function f(a = 1) { "use strict"; }',
  'var ran = 1; var o = { m({ a }) { "use strict"; } };',
  'var ran = 1; function f(a, [a]) {}',
  'var ran = 1; function f(...a) { let a; }',
  'var ran = 1; function f(a = super.x) {}',
  'var ran = 1; class A { m(a = 1, a) {} }',
];
out('early', early.map(function (text) {
  try { evalScript(text); return 'loaded'; } catch (e) { return e.constructor.name; }
}).join(' '));
out('nothing ran', typeof ran);
// Sloppy code in literal methods loads where class code would not.
evalScript('var sloppyLoaded = { m() { var let = 1; return 010 + let; } }.m();');
out('sloppy loads', sloppyLoaded);
