// replace with a replacer function, the way escaping helpers call it: a
// RegExp literal per call over many short strings, most without a match;
// strings of every kind (ASCII, non-ASCII, pairs, lone surrogates, built by
// +=), global and not, sticky, with groups and named groups, a replacer that
// allocates, throws or changes lastIndex, a lastIndex that cannot be written,
// and subjects that are not strings.
var print = typeof console === "object" ? console.log : print;
var map = { "&": "&amp;", "<": "&lt;", ">": "&gt;", '"': "&quot;", "'": "&#39;", "/": "&#x2F;" };
function escape(s) { return String(s).replace(/[&<>"'\/]/g, function (c) { return map[c]; }); }
function sum(s) {
  var h = s.length;
  for (var i = 0; i < s.length; i++) h = (h * 31 + s.charCodeAt(i)) % 1000000007;
  return h;
}
var built = "";
for (var i = 0; i < 40; i++) built += "cell " + i + (i % 5 ? " caf\u00e9" : " <b>&</b>");
var subjects = ["plain", "kalo mine", "ka@lo.com", "a<b", "\u00f1e & \u00fc", "x\ud83d\ude00<y", "\ud800<\udc00",
                "", "tail>", built, built.slice(13), 12.5, null, true];
var out = [];
for (var round = 0; round < 30; round++) {
  var h = 0;
  for (var k = 0; k < subjects.length; k++) h = (h * 7 + sum(escape(subjects[k]))) % 1000000007;
  if (round === 0 || round === 29) out.push(h);
}
print("escape " + out.join(" ") + " " + escape(subjects[5]).length + " " + (escape("kalo mine") === "kalo mine"));
// The replacer's arguments: the match, its groups, the position, the subject.
var seen = [];
"a1b22\u00e9c333".replace(/(\d)(\d)?/g, function () { seen.push(JSON.stringify(Array.prototype.slice.call(arguments))); return "#"; });
print("arguments " + seen.join(" "));
// Named groups pass their object last.
print("named " + "2027-01-04".replace(/(?<y>\d+)-(?<m>\d+)/, function (all, y, m, at, s, groups) {
  return [groups.m, groups.y, at, s.length].join("/");
}));
// Not global: the first match only; sticky: from lastIndex on.
var sticky = /a/y;
sticky.lastIndex = 2;
print("first " + "banana".replace(/a/, function (c, at) { return at; }) + " sticky " + "aabaa".replace(sticky, function (c, at) { return "[" + at + "]"; }) + " " + sticky.lastIndex);
// The matches are all found before the first call: what the replacer writes
// to lastIndex stays.
var g = /o/g;
g.lastIndex = 5;
var r = "foo boo".replace(g, function (c, at) { g.lastIndex = 99; return at; });
print("lastIndex " + r + " " + g.lastIndex);
// A replacer that makes many strings (collections may run while matches are pending).
var big = "";
for (var j = 0; j < 300; j++) big += "<i>" + j + "\u00e9</i>";
var grown = big.replace(/<(\/?)i>/g, function (all, slash) {
  var junk = [];
  for (var q = 0; q < 20; q++) junk.push("junk" + q + slash);
  return slash ? "]" : "[";
});
print("allocating " + grown.length + " " + sum(grown));
// A replacer that throws stops the replace.
try { "abc".replace(/b/g, function () { throw new Error("stop"); }); } catch (e) { print("thrown " + e.message); }
// A global RegExp whose lastIndex cannot be written fails before any call, match or not.
var frozen = /z/g;
Object.defineProperty(frozen, "lastIndex", { writable: false, value: 0 });
var calls = 0;
try { "abc".replace(frozen, function () { calls++; return ""; }); print("frozen none"); } catch (e) { print("frozen " + e.constructor.name + " " + calls); }
// A RegExp whose exec is replaced is called through it.
var own = /x/g;
own.exec = function () { return null; };
print("own exec " + "xxx".replace(own, function () { return "y"; }));
// A String object subject.
print("object " + new String("a<b").replace(/</g, function () { return "&lt;"; }));
