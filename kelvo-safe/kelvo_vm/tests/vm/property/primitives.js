// expect: Return: "3,b,function,number,x,2,undefined"
// Primitive bases read through their realm's prototypes; a method sees the
// primitive itself in strict code.
"use strict";
Number.prototype.self = function () { return typeof this; };
String.prototype.extra = "x";
var s = "abc";
var n = 4;
return ((s.length) + "," + (s[1]) + "," + (typeof n.toFixed) + "," + (n.self()) + "," + (s.extra) + "," + ("h\u00e9".length) + "," + (s[5]));
