// expect: Return: "m,true,object,undefined,TypeError,1,5"
// Methods see their object as this, are not constructors, and only a
// generator method has a prototype; a getter and setter pair share a key.
var o = {m() { return this; }, *g() {}, get x() { return 1; }, set x(v) { this.y = v; }};
var made = "constructed";
try { new o.m(); } catch (e) { made = e.name; }
o.x = 5;
return o.m.name + "," + (o.m() === o) + "," + typeof o.g.prototype + "," + o.m.prototype + "," + made + "," + o.x +
    "," + o.y;
