// expect: Return: "1undefinedundefined|0"
function f(a, b, c) { return '' + a + b + c; }
function count(x, ...r) { let n = 0; for (const v of r) n = n + 1; return n; }
return f(1) + '|' + count();
