// expect: Return: "undefined,2,3,1|1,undefined,2"
// The rest of a destructuring assignment runs getters and leaves out the
// names before it, computed ones included.
var a, r;
({a, ...r} = {a: 1, b: 2, get c() { return 3; }});
var k = "b";
var x, s;
({[k]: x, ...s} = {a: 1, b: 2});
return r.a + "," + r.b + "," + r.c + "," + a + "|" + s.a + "," + s.b + "," + x;
