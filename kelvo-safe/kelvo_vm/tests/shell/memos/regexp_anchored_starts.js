// Patterns anchored at the subject's start (a leading ^ without m), tried on
// subjects whose first unit can and cannot begin a match: ASCII and
// non-ASCII texts, substrings, the empty string, units above 255 and pairs,
// case folding, Unicode mode, empty matches, lookarounds and back
// references at the start, a start past the first unit (lastIndex of a
// global or sticky pattern) and the methods that search: test, exec, match,
// replace, split, search.
var out = (typeof print === "function") ? print : function (s) { console.log(s); };
var FLOAT = /^\s*-?(\d+\.?|\.\d+|\d+\.\d+)([eE][-+]?\d+)?\s*$/;
var ISO = /^((\d{4}-[01]\d-[0-3]\dT[0-2]\d:[0-5]\d:[0-5]\d\.\d+([+-][0-2]\d:[0-5]\d|Z))|(\d{4}-[01]\d-[0-3]\dT[0-2]\d:[0-5]\d([+-][0-2]\d:[0-5]\d|Z)))$/;
var big = "x,kañe lo,12.5, -3e4 ,2024-01-02T03:04:05Z,ü,\u0100z,\uD83D\uDE00a,";
var cells = big.split(",");
var subjects = cells.concat(["\u{10400}x", "\u00DCber", "\u212Aelvin", big.substring(2, 9), big.substring(10, 14), big.substring(16, 21), big.slice(22, 42), ""]);
var patterns = [FLOAT, ISO, /^a/, /^A/i, /^k/i, /^\u0100/, /^[^x]/, /^[\u0100-\uFFFF]/, /^\uD83D/, /^\uDE00/,
  /^\u{1F600}/u, /^./u, /^[^a]/u, /^a*/, /^$/, /^(?=\d)\d+/, /^(?!x)./, /^(?<=)k/, /^(a)?\1k/, /^\bk/, /^(?:|x)k/,
  /^(?:x|k|-)/, /^ \s*-/, /^\u{10428}/ui, /^[\u{10000}-\u{10FFFF}]/u, /^\u00FC/i, /^\u00DC/i, /^K/i, /^\u212A/iu];
for (var p = 0; p < patterns.length; p++) {
  var row = [];
  for (var i = 0; i < subjects.length; i++) {
    var m = patterns[p].exec(subjects[i]);
    row.push(patterns[p].test(subjects[i]) ? "T" + (m ? m.index + ":" + m[0].length : "?") : m ? "!" : "f");
  }
  out(String(patterns[p]) + " " + row.join(" "));
}
// Searches from a later start.
var g = /^a/g, y = /^a/y;
var starts = [];
for (var k = 0; k < 5; k++) {
  g.lastIndex = k; y.lastIndex = k;
  starts.push(k + ":" + g.test("aab") + "/" + g.lastIndex + "," + y.test("aab") + "/" + y.lastIndex);
}
var gu = /^\u{1F600}/gu;
gu.lastIndex = 1;
starts.push("pair:" + gu.test("\uD83D\uDE00") + "/" + gu.lastIndex);
out("starts " + starts.join(" "));
// The methods that search with such a pattern.
out("methods " + [
  "kañe".replace(/^k/, "K"), "añe".replace(/^k/, "K"), "ab ab".replace(/^a/g, "X"),
  JSON.stringify("b,a".split(/^a/)), JSON.stringify("kab".match(/^k/g)), JSON.stringify("xab".match(/^k/)),
  "ñk".search(/^k/), "kñ".search(/^k/), JSON.stringify([..."aab".matchAll(/^a/g)].map(function (m) { return m.index; }))
].join(" "));
// Many refusals and matches in turn, as a parser's typing of its fields.
var typed = [];
for (var r = 0; r < 3000; r++) {
  var v = r % 3 === 0 ? "w" + r : r % 3 === 1 ? String(r / 8) : "ñ" + r;
  typed.push(FLOAT.test(v) ? "n" : ISO.test(v) ? "d" : "s");
}
out("typed " + typed.join("").replace(/(.)\1*/g, function (run) { return run[0] + run.length; }).slice(0, 60));
