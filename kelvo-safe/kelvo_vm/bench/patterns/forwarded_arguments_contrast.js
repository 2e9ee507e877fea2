// The same forwarding its parameters directly.
var Klass = { create: function () { return function (a, b, c) { this.init(a, b, c); }; } };
var Vec = Klass.create();
Vec.prototype = { init: function (x, y, z) { this.x = x; this.y = y; this.z = z; } };
var s = 0; for (var i = 0; i < 3000000; i++) { var v = new Vec(i, 1, 2); s += v.x + v.z; }
print(s);
