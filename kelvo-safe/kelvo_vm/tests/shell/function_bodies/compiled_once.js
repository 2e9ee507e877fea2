// Each function's body is given back once its code is made: what the
// functions do, their source text and their error places stay as they were,
// however deep they sit and however often the code around them is compiled.
var log = [];
function out(label, value) { log.push(label + ": " + value); }

// Closures over the names of every enclosing function, called only after
// the whole script is compiled.
function level1(a) {
  var one = a + 1;
  function level2(b) {
    let two = b + one;
    return function level3(c) {
      const three = c + two;
      return (d) => () => [a, one, b, two, c, three, d].join(",");
    };
  }
  return level2;
}
var deep = level1(1)(2)(3)(4);

// Never called: the source text comes from the source's range.
function never(x, y = x + 1) { /* kept */ return x + y; }
var arrow = (p, q) => p * q;
var concise = async x => await x;
out("toString", never.toString());
out("toString", arrow.toString());
out("toString", concise.toString());
out("toString", (function* gen() { yield 1; }).toString());

// A finally block is compiled once for every way out of its try: the
// functions inside it run from each copy.
function finallies(stop) {
  var seen = [];
  for (var i = 0; i < 4; i++) {
    try {
      if (i === stop) break;
      if (i === 1) continue;
      if (i === 3) return seen.join(" ") + " returned";
    } finally {
      seen.push((function (j) { return "f" + j; })(i));
      var late = () => i * 10;
      seen.push(late());
    }
  }
  return seen.join(" ");
}
out("finally", finallies(2));
out("finally", finallies(9));
try {
  (function () {
    try { throw new Error("thrown"); } finally { out("finally", (() => "on the throw")()); }
  })();
} catch (e) {
  out("finally", e.message);
}

// Functions in loop heads, conditions and updates.
var made = [];
for (var n = 0; (function (m) { return m < 3; })(n); n = ((k) => k + 1)(n)) {
  made.push(() => n);
}
out("loop", made.map(function (f) { return f(); }).join(","));
for (let m of [1, 2]) made.push(function () { return m; });
out("loop", made[3]() + made[4]());

// Classes: methods, accessors, static blocks, fields with arrows, and a
// derived constructor whose fields run after super.
class Base {
  #secret = 5;
  static count = 0;
  static { Base.count = (() => 1)(); }
  constructor(v) { this.v = v; }
  get doubled() { return this.v * 2; }
  set doubled(x) { this.v = x / 2; }
  method() { return [1, 2].map((k) => k + this.#secret).join("+"); }
  static make(v) { return new this(v); }
}
class Derived extends Base {
  field = () => this.v + 100;
  constructor(v) {
    super(v);
    this.after = (function () { return "after super"; })();
  }
  method() { return "derived " + super.method(); }
}
var d = new Derived(3);
out("class", [d.doubled, d.method(), d.field(), d.after, Base.count, Base.make(7).v].join(" | "));
d.doubled = 20;
out("class", d.v);

// Generators and async functions with functions inside.
function* counter(limit) {
  var step = function (x) { return x + 1; };
  for (var i = 0; i < limit; i = step(i)) yield (() => i)();
}
out("generator", [...counter(3)].join(","));
async function later(x) {
  var add = async (y) => y + (await x);
  return add(1);
}
later(Promise.resolve(41)).then(function (v) { out("async", v); print(log.join("\n")); });

// Default parameters with closures, arguments, direct eval, with and the
// Function constructor.
function defaults(a, f = () => a, g = function () { return arguments.length; }) {
  var a = 2;
  return [a, f(), g(1, 2, 3)].join(",");
}
out("defaults", defaults(1));
function argumentsOf() { return (function () { return arguments.length + arguments[1]; })(1, 2, 3); }
out("arguments", argumentsOf());
function viaEval(x) {
  var local = x * 3;
  return eval("(function inEval(y) { return local + y + (() => x)(); })")(1);
}
out("eval", viaEval(2));
function withBody(o) {
  with (o) { return (function () { return p + q; })(); }
}
out("with", withBody({ p: 1, q: 2 }));
var made2 = new Function("a", "return (function (b) { return a + b; })(2);");
out("Function", made2(40));
out("Function", made2.toString().replace(/\n/g, " "));

// Object literals and templates.
var obj = {
  m() { return "m"; },
  get g() { return (() => "g")(); },
  ["k" + (() => 1)()]: function () { return "k1"; },
};
out("object", obj.m() + obj.g + obj.k1() + `${(() => "t")()}`);

// A function made while its enclosing one ran, thrown from after both
// trees are gone.
function thrower() {
  return function inner() {
    null.property;
  };
}
try {
  thrower()();
} catch (e) {
  out("thrown", e.message);
}
out("deep", deep());
