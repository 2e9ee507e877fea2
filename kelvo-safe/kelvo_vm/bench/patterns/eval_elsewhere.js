// One direct eval in a function never called, beside a hot function reading globals.
var SCALE = 3, OFFSET = 4;
function f(x) { return x * SCALE + OFFSET; }
function neverCalled(src) { return eval(src); }
var s = 0; for (var i = 0; i < 10000000; i++) s = f(i) & 0xffff;
print(s);
