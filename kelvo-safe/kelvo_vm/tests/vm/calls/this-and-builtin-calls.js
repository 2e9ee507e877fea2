// expect: Return: "11,true,object,5,undefined,object,true,ReferenceError,2,2,3,true,3,a+b,1,8,TypeError,TypeError,312"
// `this` in each kind of code (a method, sloppy and strict callees, an arrow, a
// derived constructor before and after super), and builtins that take the
// general call: stored, through call, throwing, and a generator's next.
const out = [];
const o = { v: 1, m() { return this.v + (this === o ? 10 : 0); }, self() { return this; } };
out.push(o.m());
out.push(o.self() === o);
function sloppy() { return typeof this; }
function strict() { "use strict"; return this; }
out.push(sloppy.call(5), strict.call(5), String(strict()));
out.push(typeof (function () { return this; })());
const arrow = { f() { return (() => this)(); } };
out.push(arrow.f() === arrow);
class A { constructor() { this.k = 2; } }
class B extends A {
  constructor(early) {
    if (early) {
      try { this; } catch (e) { out.push(e.constructor.name); }
    }
    super();
    out.push(this.k);
  }
}
new B(true);
new B(false);
function P(x) { this.x = x; return this; }
out.push(new P(3).x);
const get = Object.getPrototypeOf;
out.push(get(o) === Object.prototype, Object.keys(o).length);
const ks = Object.keys;
out.push(ks({ a: 1, b: 2 }).join("+"));
function* g() { const r = yield 1; yield r * 2; }
const it = g(), next = it.next;
out.push(it.next().value, next.call(it, 4).value);
try { get(); } catch (e) { out.push(e.constructor.name); }
try { Object.defineProperty(1, "x", {}); } catch (e) { out.push(e.constructor.name); }
out.push([3, 1, 2].map(function (x) { return this.v * x; }, o).join(""));
return out.join();
