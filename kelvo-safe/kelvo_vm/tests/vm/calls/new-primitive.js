// expect: Return: "object"
// A base constructor returning a primitive gives the new object.
function P() { return 1; }
return typeof new P();
