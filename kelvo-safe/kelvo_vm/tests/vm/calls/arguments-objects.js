// expect: Return: "0:undefined|0|6|9|13|12:12:12:78|1:undefined:1undefined:1|2:1:two:[object Arguments]|r:1|p:2|3;1;1;2;y;1y;;0|1,,3/1,,3/false|it/1,2|a,,,d/a,,,d|1,g/1,g/2|8,9/8,9|/|1,2/1,2|2:o|2|0:2|2:2:2|42:1|0,1;0,1,length,callee;truefalsetrue"
// Arguments objects: reads, lengths, escapes, spread and apply, arrows, eval.
var out = [];
function id() { return Array.prototype.join.call(arguments, ","); }
function sum() { var s = 0; for (var i = 0; i < arguments.length; i++) s += arguments[i]; return s; }
function none() { return arguments.length + ":" + typeof arguments[0]; }
out.push(none(), sum(), sum(1, 2, 3), sum.apply(null, [4, 5]), sum.call(null, 6, 7));
// More arguments than the cached shapes cover, and fewer than the parameters.
function many(a, b) { return arguments.length + ":" + arguments[11] + ":" + a + b + ":" + sum.apply(null, arguments); }
out.push(many(1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12), many(1));
// Escaping the frame: read after return, and through an arrow that outlives it.
function escape(a, b) { return arguments; }
var e = escape(1, "two");
out.push(e.length + ":" + e[0] + ":" + e[1] + ":" + Object.prototype.toString.call(e));
function later(a) { var g = () => arguments[0] + ":" + arguments.length; return g; }
var g1 = later("p", "q"), g2 = later("r");
out.push(g2() + "|" + g1());
// The length is an ordinary writable property.
function lengths(a, b, c) {
  var r = [arguments.length];
  arguments.length = 1;
  r.push(Array.prototype.slice.call(arguments).join());
  arguments[5] = "x";
  r.push(arguments.length);
  Array.prototype.push.call(arguments, "y");
  r.push(arguments.length, arguments[1], sum.apply(null, arguments));
  delete arguments.length;
  r.push(arguments.length, [...arguments].length);
  return r.join(";");
}
out.push(lengths(1, 2, 3));
// Spread and apply of modified arguments objects.
function holes(a, b, c) { delete arguments[1]; return id(...arguments) + "/" + id.apply(null, arguments) + "/" + (1 in arguments); }
function swapped(a) { arguments[Symbol.iterator] = function* () { yield "it"; }; return id(...arguments) + "/" + id.apply(null, arguments); }
function grown(a) { arguments[3] = "d"; arguments.length = 4; return id(...arguments) + "/" + id.apply(null, arguments); }
function accessor(a, b) {
  var reads = 0;
  Object.defineProperty(arguments, "1", { get: function () { reads++; return "g"; } });
  return id(...arguments) + "/" + id.apply(null, arguments) + "/" + reads;
}
function plain(a, b) { return id(...arguments) + "/" + id.apply(this, arguments); }
out.push(holes(1, 2, 3), swapped(1, 2), grown("a"), accessor(1, 2), plain(8, 9), plain());
var savedValues = Array.prototype[Symbol.iterator];
Array.prototype[Symbol.iterator] = function* () { yield "array"; };
out.push(plain(1, 2));
Array.prototype[Symbol.iterator] = savedValues;
// Arrows read the arguments of the function around them.
function outer(a) { var f = () => () => arguments.length + ":" + arguments[0]; return f()(); }
function shadow(a) { var arguments = [a, a]; return arguments.length; }
function nested(a) { function inner() { return arguments.length; } return inner() + ":" + arguments.length; }
out.push(outer("o", 2), shadow(3), nested(1, 2));
// Direct eval sees the function's arguments object.
function viaEval(a, b) { return eval("arguments.length") + ":" + eval("arguments")[1] + ":" + eval("arguments[0] + a"); }
function evalWrites(a) { eval("var t = arguments[0] * 2"); return t + ":" + arguments.length; }
out.push(viaEval(1, 2), evalWrites(21));
// Object methods see the usual own keys and attributes.
function keys(a, b) {
  var d = Object.getOwnPropertyDescriptor(arguments, "length");
  return Object.keys(arguments).join() + ";" + Object.getOwnPropertyNames(arguments).join() + ";" + d.writable + d.enumerable + d.configurable;
}
out.push(keys("a", "b"));
return out.join("|");
