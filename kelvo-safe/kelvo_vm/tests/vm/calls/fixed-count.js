// expect: Return: 12
// Two slots whatever the call passes: a missing one is undefined, a third is cut.
function two(a, b) { return b === undefined ? 10 : b; }
return two(1) + two(1, 2, 3);
