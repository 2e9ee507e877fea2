// Texts built by + and += at every size a concatenation keeps in its own way
// (inline small strings, texts held in the record, owned copies, joined
// buffers grown in place), of ASCII, non-ASCII, supplementary characters and
// lone surrogates: their lengths read before and after their text is, method
// reads on them while String.prototype changes, indexOf from every kind of
// start, cuts of them, and interning (a text built twice is one string).
var print = typeof console === "object" ? console.log : print;
function sum(s) {
  var h = s.length;
  for (var i = 0; i < s.length; i++) h = (h * 31 + s.charCodeAt(i)) % 1000000007;
  return h;
}
var pieces = {
  ascii: ["ab", "cdefg", "hij", "<td>", "</td>", "x"],
  latin: ["\u00e9", "caf\u00e9", "na\u00efve", "\u00fc", "\u00f1e"],
  astral: ["\ud83d\ude00", "a\ud83d\ude00b", "\u4e2d\u6587"],
  lone: ["\ud800", "q", "\udc00", "z\ud83d", "\ude00w"],
};
var sizes = [3, 7, 8, 20, 39, 40, 41, 64, 65, 100, 255, 256, 300, 1000];
// A text of about n bytes built by += of the pieces in turn.
function grown(list, n, seed) {
  var s = "", i = seed;
  while (s.length < n) s += list[i++ % list.length];
  return s;
}
// The same text built at once, by join.
function joined(list, n, seed) {
  var a = [], len = 0, i = seed;
  while (len < n) { var p = list[i++ % list.length]; a.push(p); len += p.length; }
  return a.join("");
}
Object.keys(pieces).forEach(function (kind) {
  var list = pieces[kind], out = [];
  sizes.forEach(function (n) {
    var a = grown(list, n, n), b = joined(list, n, n);
    var lengthFirst = a.length;  // before anything reads the text
    var t = a + list[0];         // one more append, the left unread
    out.push([n, lengthFirst, a.length, t.length, a === b, sum(a), sum(t), t.charCodeAt(t.length - 1),
              a.indexOf(list[1]), a.indexOf(list[1], 1), a.indexOf(list[2], a.length >> 1), a.indexOf("\u00e9", 0),
              a.indexOf("", 0), a.indexOf(a, 0), t.indexOf(a), t.lastIndexOf(list[0]),
              // Cuts of the built text once its index is made (sum read it),
              // some through a pair.
              sum(a.slice(1, 9)), sum(a.slice(-5)), sum(a.slice(n >> 1)), sum(a.substring(2, a.length - 2)),
              sum(t.substr(3, 140)), a.slice(0, a.length) === a].join(","));
  });
  print(kind + " " + out.join(" "));
});
// Numbers joined to texts of each size.
var nums = [];
sizes.forEach(function (n) {
  var s = grown(pieces.latin, n, 1);
  nums.push((s + n).length + ":" + sum(n + s) + ":" + sum(s + 1.5 + s) + ":" + (s + n === s.concat(String(n))));
});
print("numbers " + nums.join(" "));
// Method reads on built texts while String.prototype's methods are replaced
// and put back: each read sees the method of the moment.
var saved = String.prototype.charCodeAt, savedSlice = String.prototype.slice, seen = [];
var text = grown(pieces.latin, 300, 2);
for (var round = 0; round < 6; round++) {
  if (round === 2) String.prototype.charCodeAt = function (i) { return "patched" + i; };
  if (round === 3) String.prototype.charCodeAt = saved;
  if (round === 4) delete String.prototype.slice;
  if (round === 5) String.prototype.slice = savedSlice;
  var r = [];
  for (var k = 0; k < 3; k++) {
    var s = text + round + k;
    r.push(s.charCodeAt(k), typeof s.slice === "function" ? s.slice(k, k + 3) : "none", s.length);
  }
  seen.push(r.join("|"));
}
print("methods " + seen.join(" "));
// A length on a primitive whose prototype has a "length" of its own changes nothing.
String.prototype.length = 99;
print("length " + grown(pieces.astral, 50, 0).length + " " + "abc".length + " " + ("x" + grown(pieces.lone, 70, 0)).length);
// Many built texts alive at once, read after collections may have run.
var keep = [];
for (var j = 0; j < 3000; j++) keep.push("<tr id=\"" + j + "\">" + pieces.latin[j % 5] + grown(pieces.ascii, j % 90, j) + "</tr>");
var h = 0;
for (var j = 0; j < keep.length; j++) h = (h * 7 + keep[j].length + keep[j].indexOf("</tr>") + keep[j].charCodeAt(9)) % 1000000007;
print("kept " + h + " " + sum(keep.join("")));
