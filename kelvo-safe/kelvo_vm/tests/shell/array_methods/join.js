// join, toString and toLocaleString.
function dump(a) {
  var out = "[";
  for (var i = 0; i < a.length; i++) out += (i ? "," : "") + (i in a ? String(a[i]) : "<hole>");
  return out + "]";
}
function show(f) {
  try {
    var r = f();
    return Array.isArray(r) ? dump(r) : String(r);
  } catch (e) {
    return e.name + ": " + e.message;
  }
}
function run(cases) {
  cases.forEach(function (c) { print(c[0] + " -> " + show(c[1])); });
}
var cyc = [1, 2]; cyc.push(cyc);
var x = [1], y = [x]; x.push(y);
var hi = []; hi[0] = "\uD83D"; hi[1] = "\uDE00";
run([
  ["separators", function () { return [1, 2, 3].join() + " " + [1, 2, 3].join("-") + " " + [1, 2].join(undefined) + " " + [1, 2].join(null); }],
  ["null, undefined and holes", function () { return "[" + [null, undefined, , 0].join() + "]"; }],
  ["empty with a throwing separator", function () { return [].join({toString: function () { throw new RangeError("sep"); }}); }],
  ["self skipped", function () { return cyc.join(); }],
  ["two-array cycle", function () { return x.join(); }],
  ["surrogate halves join", function () { var s = hi.join(""); return s.length + " " + (s === "\uD83D\uDE00"); }],
  ["array-like", function () { return Array.prototype.join.call({length: 3, 0: "a", 2: "c"}, "+"); }],
  ["hole reads the prototype", function () { Array.prototype[1] = "p"; try { return [0, , 2].join(); } finally { delete Array.prototype[1]; } }],
  ["toString", function () { return [1, [2, 3]].toString() + " " + Array.prototype.toString.call({join: function () { return "j"; }}) + " " + Array.prototype.toString.call({join: 1}); }],
  ["toLocaleString", function () { return [{toLocaleString: function () { return "a"; }}, null, undefined, {toLocaleString: function () { return "b"; }}].toLocaleString(); }],
  ["toLocaleString, no method", function () { return [{toLocaleString: 1}].toLocaleString(); }],
]);
