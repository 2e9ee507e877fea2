// A built-in applied to an arguments object takes the object's elements as
// its argument list: one made and left alone (its slots copied), and ones
// changed after they were made (length set, an element deleted or made an
// accessor, an index added past the length), which must read as the
// general steps read them.
var out = (typeof print === "function") ? print : function (s) { console.log(s); };
function list() { return Array.prototype.concat.apply([], arguments); }
function show(a) { return JSON.stringify([].concat.call([], Array.prototype.slice.call(a))) + " " + JSON.stringify(Array.of.apply(null, a)); }
function plain() { return Array.of.apply(null, arguments); }
function strict() { "use strict"; return Array.of.apply(null, arguments); }
var made = [];
for (var i = 0; i < 3; i++) made.push(JSON.stringify(plain(i, "b", null, undefined)) + JSON.stringify(strict()) + JSON.stringify(plain()));
out("made " + made.join(" "));
function shortened() { arguments.length = 1; return Array.of.apply(null, arguments); }
function lengthened() { arguments.length = 4; return Array.of.apply(null, arguments); }
function deleted() { delete arguments[1]; return Array.of.apply(null, arguments); }
function accessor() {
  Object.defineProperty(arguments, 0, { get: function () { return "got"; } });
  return Array.of.apply(null, arguments);
}
function extra() { arguments[5] = "five"; return Array.of.apply(null, arguments); }
var fs = [shortened, lengthened, deleted, accessor, extra];
for (var k = 0; k < fs.length; k++) {
  var r = [];
  for (var j = 0; j < 3; j++) r.push(JSON.stringify(fs[k]("x", "y", "z")));
  out(fs[k].name + " " + r.join(" "));
}
out("max " + (function () { return Math.max.apply(null, arguments); })(3, 9, -1));
out("push " + (function () { var o = [0]; o.push.apply(o, arguments); return o.join(","); })(1, 2, 3));
out("concat " + JSON.stringify(list(1, [2, 3], 4)));
try { (function () { return Math.max.apply(null, arguments); }).apply(null, { length: -1 }); out("negative ok"); } catch (e) { out("negative " + e.constructor.name); }
