// expect: Return: undefined
function nothing(a) { a = 1; }
return nothing(5);
