// expect: Return: "500,d83d.de00.e9.78,0,101,799,d83d.de01.de00.e9,101,9,d800.d800.dc00.d800.d800.d800.61.d800.dc00,ab--cd---7-1.5-true-ß,abcd71.5trueß,5999,true,5970,200,d83d.de03.41.fffe.e9.d83d,5,true,4,de04.d83d.de04.61.100.ffff.ffff.0.3.4.5"
// Joins whose buffer is sized once (every element a string) and the other
// forms, and String.fromCharCode of many Integer arguments through apply:
// surrogate halves joined across elements and separators, Latin-1 and
// supplementary characters, holes and non-string elements, units past
// 0xFFFF and negative ones, and a non-Integer argument among Integers.
function codes(s, from, n) {
  var r = [];
  for (var i = from; i < from + n && i < s.length; i++) r.push(s.charCodeAt(i).toString(16));
  return r.join(".");
}
var out = [];
var parts = [];
for (var i = 0; i < 300; i++) parts.push(i % 3 === 0 ? "\uD83D" : i % 3 === 1 ? "\uDE00\u00e9" : "x\u65e5");
var j1 = parts.join("");
out.push(j1.length, codes(j1, 0, 4), j1.indexOf("\uD83D\uDE00"), j1.split("\uD83D\uDE00").length);
var j2 = parts.join("\uDE01");
out.push(j2.length, codes(j2, 0, 4), j2.split("\uD83D\uDE01").length);
var j3 = ["\uD800", "\uDC00", "\uD800", "a", "\uDC00"].join("\uD800");
out.push(j3.length, codes(j3, 0, 9));
var holes = ["ab", , "cd", undefined, null, 7, 1.5, true, "\u00df"];
out.push(holes.join("-"), holes.join(""));
var big = [];
for (var k = 0; k < 2000; k++) big.push(k % 10 === 0 ? "\uD83D\uDE02" : "w" + (k % 10));
var j4 = big.join(",");
out.push(j4.length, j4.slice(0, 9) === "\uD83D\uDE02,w1,w2,", j4.lastIndexOf("\uD83D\uDE02"));
var units = [];
for (var m = 0; m < 200; m++) units.push(m % 5 === 0 ? 0xD83D : m % 5 === 1 ? 0xDE03 : m % 5 === 2 ? 0x10041 : m % 5 === 3 ? -2 : 0xE9);
var f1 = String.fromCharCode.apply(null, units);
out.push(f1.length, codes(f1, 0, 6), f1.indexOf("\uD83D\uDE03", 1));
units[7] = 65.5;
var f2 = String.fromCharCode.apply(null, units);
out.push(f2 === f1.slice(0, 7) + "A" + f1.slice(8), String.fromCharCode(0xDE04, 0xD83D, 0xDE04, 97).length);
out.push(codes(String.fromCharCode(0xDE04, 0xD83D, 0xDE04, 97, 0x100, 0xFFFF, 0x1FFFF, 0, 3, 4, 5), 0, 11));
return out.join(",");
