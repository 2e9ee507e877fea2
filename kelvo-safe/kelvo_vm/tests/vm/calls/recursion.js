// expect: Throw: RangeError: Maximum call stack size exceeded
function f() { return f(); }
return f();
