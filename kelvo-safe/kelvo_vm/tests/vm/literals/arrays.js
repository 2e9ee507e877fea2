// expect: Return: "3,undefined,3|2,undefined|0|x,3|true"
// Holes stay holes and count in the length; nested literals are elements.
var a = [1, , 3];
var b = [, ,];
var c = [];
var d = [, , 'x', ];
var e = [a, [a]];
return a.length + "," + a[1] + "," + a[2] + "|" + b.length + "," + b[0] + "|" + c.length + "|" + d[2] + "," +
    d.length + "|" + (e[1][0] === a);
