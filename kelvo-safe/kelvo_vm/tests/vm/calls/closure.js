// expect: Return: 3
function outer() { let y = 2; function inner() { return y + 1; } return inner(); }
return outer();
