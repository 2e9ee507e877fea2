// expect: Return: true
// A base constructor returning an object gives that object.
function Q() { return Q; }
return new Q() === Q;
