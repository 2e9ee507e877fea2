// GeneratorFunction, AsyncGeneratorFunction and AsyncFunction make functions
// from source text, with or without new; the generator kinds get their own
// "prototype" object (writable, neither enumerable nor configurable).
var GeneratorFunction = Object.getPrototypeOf(function* () {}).constructor;
var AsyncGeneratorFunction = Object.getPrototypeOf(async function* () {}).constructor;
var AsyncFunction = Object.getPrototypeOf(async function () {}).constructor;
print(GeneratorFunction.name + " " + AsyncGeneratorFunction.name + " " + AsyncFunction.name);

var g = GeneratorFunction("a", "b", "yield a; yield b; return a + b");
var it = g(1, 2);
var r1 = it.next(), r2 = it.next(), r3 = it.next(), r4 = it.next();
print(r1.value + " " + r2.value + " " + r3.value + " " + r3.done + " " + r4.value + " " + r4.done);
var empty = new GeneratorFunction();
var e = empty().next();
print("empty " + e.value + " " + e.done);

var p1 = g.prototype, p2 = GeneratorFunction("").prototype;
print("own prototypes " + (p1 !== p2) + " " + (Object.getPrototypeOf(it) === p1) + " " +
      (Object.getPrototypeOf(p1) === Object.getPrototypeOf(g).prototype));
print("prototype enumerable " + g.propertyIsEnumerable("prototype") + ", deleted " + delete g.prototype);
g.prototype = 1;
print("prototype written " + g.prototype);
var ag = AsyncGeneratorFunction("yield 1");
print("async generator prototype " + (Object.getPrototypeOf(ag.prototype) === Object.getPrototypeOf(ag).prototype));

var af = AsyncFunction("x", "return await x");
print("async function prototype " + af.hasOwnProperty("prototype"));
af(5).then(function (v) { print("async result " + v) });
new AsyncFunction()().then(function (v) { print("empty async " + v) });
try { GeneratorFunction("yield )") } catch (err) { print(err.name) }
