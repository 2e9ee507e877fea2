// expect: Return: "1202,39.d83d.de00,1200,true,1223,d83d.de00.d83d.de01,1202,1725,1223,74.d83d.de02,364,181,d800.dc00,2,205,61.62.d83d.d83d.de03,3,d83d,1100,d83d.61,101,true"
// Surrogate halves meeting at the seam of a long string's append and
// prepend: a trail half in an inline piece, in a long piece, in another
// long built string and in the string itself (s += s), and a lead half
// prepended to a built string that starts with a trail; Latin-1 and
// supplementary characters around them, and lone halves that stay lone.
function codes(s, from, n) {
  var r = [];
  for (var i = from; i < from + n && i < s.length; i++) r.push(s.charCodeAt(i).toString(16));
  return r.join(".");
}
var out = [];
var s = "", t = "";
for (var i = 0; i < 300; i++) { s += "\u00e9t\u00e9" + (i % 10); t += "\u00e9t\u00e9" + (i % 10); }
s += "\uD83D"; s += "\uDE00";
out.push(s.length, codes(s, s.length - 3, 3), s.indexOf("\uD83D\uDE00"), s === t + "\uD83D\uDE00");
s += "\uD83D"; s += "\uDE01 long piece of text";
out.push(s.length, codes(s, 1200, 4), s.lastIndexOf("\uD83D\uDE01"));
var u = "\uDE02";
for (var j = 0; j < 100; j++) u += "na\u00efve";
s += "\uD83D"; s += u;
out.push(s.length, s.indexOf("\uD83D\uDE02"), codes(s, s.indexOf("\uD83D\uDE02") - 1, 3));
var w = "\uDC00";
for (var k = 0; k < 90; k++) w += "x\u65e5";
w += "\uD800";
var ww = w; ww += w;
out.push(ww.length, ww.indexOf("\uD800\uDC00"), codes(ww, w.length - 1, 2), ww.split("\uD800\uDC00").length);
var p = "\uDE03";
for (var m = 0; m < 200; m++) p += "\u00df";
p = "\uD83D" + p;
p = "ab\uD83D" + p;
out.push(p.length, codes(p, 0, 5), p.indexOf("\uD83D\uDE03"), p.charCodeAt(2).toString(16));
var lone = "";
for (var q = 0; q < 100; q++) lone += "\uD83D" + "abcdefghij";
out.push(lone.length, codes(lone, 0, 2), lone.split("\uD83D").length, lone.slice(-11) === "\uD83Dabcdefghij");
return out.join(",");
