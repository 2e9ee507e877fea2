// expect: Return: "012|012"
function keys(...r) { let s = ''; for (const k in r) s = s + k; return s; }
let t = '';
for (const k in 'abc') t = t + k;
return keys(5, 6, 7) + '|' + t;
