// Bodies that keep their arguments and pass them on by apply, compiled in
// place and through an export: the kept count, the parameters above it and
// the object made only when apply is not the builtin.
function list() { return Array.prototype.join.call(arguments, ",") + "#" + arguments.length; }
var Klass = { create: function () { return function () { this.init.apply(this, arguments); }; } };
var Vec = Klass.create();
Vec.prototype = { init: function (x, y, z) { this.s = [x, y, z].join(":"); } };
function pair(a, b) { return a + b + "/" + list.apply(null, arguments); }
print(new Vec(1, 2, 3).s, new Vec(4).s, pair(1), pair(1, 2, 3));
var real = Function.prototype.apply;
Function.prototype.apply = function (t, args) { return "own:" + args.length + (args === args); };
print(pair(5, 6));
Function.prototype.apply = real;
print(pair(7, 8), [1, 2].map(function () { return list.apply(null, arguments); }).join(";"));
