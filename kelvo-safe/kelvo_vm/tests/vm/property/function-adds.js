// expect: Return: ",,,,,,a,b,,a,b,fp,fp | 10programextradepthobjecttrue,14programextradepthobjecttrue,14programextradepthobjecttrue,18programextradepthobjecttrue,18programextradepthobjecttrue | 0 | TypeError | 012 | 0ro,0ro,0ro | 3 | 4 | count"
// Keys added to functions at one site over many closures (the write makes a
// pending "prototype" first, as the general write does), then the cases the
// add must leave to the general write: a non-extensible function (silent in
// sloppy code, a TypeError in strict code), a setter and a read-only key on
// Function.prototype, and a builtin function.
function wrap(i) {
  const prog = function (c) { return c + i; };
  prog.program = i;
  prog.depth = prog.extra = i & 1;
  return prog;
}
const made = [];
for (let i = 0; i < 5; i++) {
  const g = wrap(i);
  made.push(g.program + g.depth + g.extra + g(10) + Object.keys(g).join("") + typeof g.prototype +
            (g.prototype.constructor === g));
}
const frozen = Object.preventExtensions(function () {});
frozen.a = frozen.b = 1;
const strictFrozen = (function () {
  "use strict";
  try { frozen.c = 1; return "no throw"; } catch (e) { return e.constructor.name; }
})();
const log = [];
Object.defineProperty(Function.prototype, "hooked", { set(v) { log.push(v); }, configurable: true });
Object.defineProperty(Function.prototype, "fixed", { value: "ro", writable: false, configurable: true });
const hooks = [];
for (let i = 0; i < 3; i++) {
  const f = function () {};
  f.hooked = i;
  f.fixed = "w";
  hooks.push(Object.keys(f).length + f.fixed);
}
delete Function.prototype.hooked;
delete Function.prototype.fixed;
const b = Math.max;
for (let i = 0; i < 3; i++) b.tag = (b.tag | 0) + 1;
function Counter() {}
for (let i = 0; i < 4; i++) Counter.count = (Counter.count || 0) + 1;
// Functions that are prototypes: a class a subclass extends, a function an
// object inherits from, Function.prototype itself, each read before and
// after the add at one site.
class A {}
class B extends A {}
const child = Object.create(function base() {});
const base = Object.getPrototypeOf(child);
function readX(o) { return o.x; }
const inherited = [];
for (let i = 0; i < 2; i++) inherited.push(readX(B), readX(child), readX(Math.min));
A.x = "a";
base.x = "b";
inherited.push(readX(B), readX(child), readX(Math.min));
Function.prototype.x = "fp";
inherited.push(readX(B), readX(child), readX(Math.min), readX(function () {}));
delete Function.prototype.x;
return [inherited.join(","), made.join(","), Object.keys(frozen).length, strictFrozen, log.join(""), hooks.join(","), b.tag,
        Counter.count, Object.keys(Counter).join("")].join(" | ");
