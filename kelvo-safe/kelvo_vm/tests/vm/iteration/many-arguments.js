// expect: Return: 210
function sum(...r) { let s = 0; for (const v of r) s = s + v; return s; }
function spread(...r) { return sum(...r); }
return spread(1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16, 17, 18, 19, 20);
