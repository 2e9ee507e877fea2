// Instances whose constructor writes over the prototype's data defaults.
function Vec(x, y, z) { this.x = x; this.y = y; this.z = z; }
Vec.prototype = { x: 0, y: 0, z: 0, sum: function () { return this.x + this.y + this.z; } };
var s = 0; for (var i = 0; i < 3000000; i++) s += new Vec(i, 1, 2).sum();
print(s);
