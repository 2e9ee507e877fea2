// expect: Return: "function"
// The name binding of a named function expression is its own and immutable.
const f = function g() { g = 5; return typeof g; };
return f();
