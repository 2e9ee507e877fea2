// expect: Return: "1,3,3,3,2,9007199254740992,number 11,-1,6"
// Postfix keeps the old numeric value, prefix the new; a string property
// is converted first; the largest safe integer steps to 2^53.
function O() { this.a = 1; this.b = 2; this.c = 9007199254740991; this.s = "10"; this.d = 0; this.e = 3; }
var o = new O();
var old = o.a++;
var now = ++o.b;
o.c++;
o.s++;
o.d--;
o.e *= 2;
return ((old) + "," + (o.a + 1) + "," + (now) + "," + (o.b) + "," + (o.a) + "," + (o.c) + "," + (typeof o.s + " " + o.s) + "," + (o.d) + "," + (o.e));
