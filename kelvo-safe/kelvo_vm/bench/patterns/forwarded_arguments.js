// A class-factory constructor forwarding to init by apply(this, arguments).
var Klass = { create: function () { return function () { this.init.apply(this, arguments); }; } };
var Vec = Klass.create();
Vec.prototype = { init: function (x, y, z) { this.x = x; this.y = y; this.z = z; } };
var s = 0; for (var i = 0; i < 3000000; i++) { var v = new Vec(i, 1, 2); s += v.x + v.z; }
print(s);
