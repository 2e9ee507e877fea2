// expect: Throw: RangeError: Maximum call stack size exceeded
// Not run with a collection at every safepoint: 3500 of them over 3500 contexts.
// no-collect
function f() { return f(); }
return f();
