// expect: Return: "13undefined"
function pick([a, , b, c]) { return '' + a + b + c; }
function all(...r) { return pick(r); }
return all(1, 2, 3);
