// expect: Return: "1a1b2a2b"
function f(...r) { return r; }
let s = '';
for (const x of f(1, 2, 3)) {
  if (x === 3) break;
  for (const y of f('a', 'b')) s = s + x + y;
}
return s;
