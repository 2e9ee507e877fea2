// expect: Return: "object"
// A sloppy callee called with undefined sees the global this value.
function s() { return this; }
return typeof s();
