// expect: Return: "10244,true,true,52,854,p6;p7;,4000,9-8-7-"
// Long strings built by += past the size that needs no checks: string and
// number pieces, a surrogate pair split across two appends, a string built
// twice the same way (equal, and equal to the joined array), and a prepend.
var parts = [], s = "", t = "";
for (var i = 0; i < 3000; i++) {
  var piece = "p" + (i % 17) + ";";
  s += piece; t += "p"; t += (i % 17); t += ";"; parts.push(piece);
  if (i % 500 === 250) { s += "\uD83D"; s += "\uDE00"; t += "\uD83D\uDE00"; parts.push("\uD83D\uDE00"); }
}
var joined = parts.join("");
var pre = "";
for (var i = 0; i < 2000; i++) pre = (i % 10) + "-" + pre;
return [s.length, s === t, s === joined, s.charCodeAt(1500), s.indexOf("\uD83D\uDE00"), s.slice(-6),
        pre.length, pre.slice(0, 6)].join(",");
