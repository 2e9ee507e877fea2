// expect: Return: "1|23|"
function f(...r) {
  const [x, ...rest] = r;
  const [, , , ...none] = r;
  let s = '' + x + '|';
  for (const v of rest) s = s + v;
  for (const v of none) s = s + v;
  return s + '|';
}
return f(1, 2, 3);
