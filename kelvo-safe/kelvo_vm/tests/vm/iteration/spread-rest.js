// expect: Return: 16
function f(...r) { let s = 0; for (const v of r) s = s + v; return s; }
function g(...a) { return f(0, ...a, 10); }
return g(1, 2, 3);
