// expect: Return: "true,5,0,0"
// Each evaluation of a literal gives a fresh RegExp whose lastIndex is 0.
function f() { return /a+/g; }
var x = f();
var y = f();
x.lastIndex = 5;
var z = f();
return (x !== y && y !== z) + "," + x.lastIndex + "," + y.lastIndex + "," + z.lastIndex;
