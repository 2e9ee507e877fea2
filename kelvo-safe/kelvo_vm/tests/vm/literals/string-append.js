// expect: Return: "5937,true,true,101,748,iece0;,1200,9-8-7-"
// Long strings built by += past the size that needs no checks: string and
// number pieces, a surrogate pair split across two appends, a string built
// twice the same way (equal, and equal to the joined array), and a prepend.
var parts = [], s = "", t = "";
for (var i = 0; i < 800; i++) {
  var piece = "piece" + (i % 17) + ";";
  s += piece; t += "piece"; t += (i % 17); t += ";"; parts.push(piece);
  if (i % 200 === 100) { s += "\uD83D"; s += "\uDE00"; t += "\uD83D\uDE00"; parts.push("\uD83D\uDE00"); }
}
var joined = parts.join("");
var pre = "";
for (var i = 0; i < 600; i++) pre = (i % 10) + "-" + pre;
return [s.length, s === t, s === joined, s.charCodeAt(5000), s.indexOf("\uD83D\uDE00"), s.slice(-6),
        pre.length, pre.slice(0, 6)].join(",");
