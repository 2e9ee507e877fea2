// expect: Return: "6,6,11,ab"
// Reads of this, method calls through a property, and an expression-key
// call keep the base as this.
function C(n) { this.n = n; this.k = "b"; }
C.prototype.twice = function () { return this.n * 2; };
C.prototype.add = function (m) { this.n += m; return this.n; };
C.prototype.cat = function () { return "a" + this.k; };
var c = new C(3);
var name = "twice";
return ((c.twice()) + "," + (c[name]()) + "," + (c.add(5) + 0 * c.n + (c.n - 8 === 0 ? 3 : 0)) + "," + (c["cat"]()));
