// expect: Return: "1,2,5,undefined,3,7,9,q,r"
// Own, inherited and absent reads, identifier, integer and expression keys.
function P() { this.x = 1; this.y = 2; }
P.prototype.m = 5;
var p = new P();
p[1] = 3;
var k = "x";
p[k] = 7;
var key = "z" + "z";
p[key] = 9;
var s = new P();
s["q"] = "q";
s.r = "r";
return ((s.x) + "," + (p.y) + "," + (p.m) + "," + (p.none) + "," + (p[1]) + "," + (p.x) + "," + (p.zz) + "," + (s.q) + "," + (s["r"]));
