// The same without the eval.
var SCALE = 3, OFFSET = 4;
function f(x) { return x * SCALE + OFFSET; }
var s = 0; for (var i = 0; i < 10000000; i++) s = f(i) & 0xffff;
print(s);
