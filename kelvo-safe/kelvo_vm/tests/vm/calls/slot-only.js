// expect: Return: "3,,1,TypeError,7,object,5"
// Callees that only move slot values run without an execution context of
// their own until one is needed; after each returns, the caller's context
// (its bindings, its this, its errors) is the running one again.
function id(x) { return x; }
const second = (a, b) => b;
const out = [];
let sum = 0;
for (let i = 0; i < 3; i++) sum = sum + id(1);
out.push(sum);
out.push(id());
out.push(second(0, 1));
try { id(0); null.x; } catch (e) { out.push(e.constructor.name); }
const o = { m: id };
out.push(o.m(7));
out.push(typeof (function () { id(1); return this; }).call({}));
function outer(n) { return id(n) + id(n - 5) - id(n - 5); }
out.push(outer(5));
return out.join();
