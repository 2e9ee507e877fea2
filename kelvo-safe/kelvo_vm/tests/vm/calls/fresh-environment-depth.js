// expect: Return: "RangeError:3500,RangeError:3500"
// A callee with a fresh environment per call overflows at the depth any
// other callee does. Not run with a collection at every safepoint
// (thousands of contexts).
// no-collect
var d = 0;
function f(n) { var k = n; var g = function () { return k; }; d++; return f(g() + 1); }
function p(n) { d++; return p(n + 1); }
var r = [];
try { f(0); } catch (e) { r.push(e.name + ":" + d); }
d = 0;
try { p(0); } catch (e) { r.push(e.name + ":" + d); }
return r.join(",");
