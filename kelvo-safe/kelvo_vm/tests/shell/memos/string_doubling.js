// Run under a heap limit of 8,000,000 bytes (see the .args file). A string
// doubled with a byte after it (s = s + s + "c") grows one buffer in place:
// each joined text, and each earlier text kept while the buffer grows, reads
// as the same text built afresh, with the same length, units, search answers
// and property key. On a fresh heap, doubling stops at the heap limit with a
// RangeError, before the string that would pass it is made.
var out = (typeof print === "function") ? print : function (s) { console.log(s); };
function fresh(pieces) { return pieces.join(""); }

var d = "ab";
try {
  for (;;) d = d + d + "c";
} catch (e) {
  out("stopped at " + d.length + ": " + e);
}

var s = "\u00e9\ud83d\ude00" + "x".repeat(300);
var kept = [], expected = s;
for (var k = 0; k < 10; k++) {
  s = s + s + "c";
  expected = fresh([expected, expected, "c"]);
  kept.push(s);
}
var ok = true;
for (var k = 0; k < kept.length; k++) {
  var e = expected.slice(0, kept[k].length);
  if (k < kept.length - 1) e = kept[k + 1].slice(0, kept[k].length);
  ok = ok && kept[k] === e;
}
var keys = {};
keys[expected] = "found";
out("doubled: " + s.length + " " + (s === expected) + " " + ok + " " + keys[s]);
out("units: " + s.charCodeAt(0).toString(16) + " " + s.codePointAt(1).toString(16) + " " +
    s.charCodeAt(s.length - 1).toString(16) + " " + s.lastIndexOf("\u00e9\ud83d\ude00") + " " +
    s.indexOf("cc\u00e9"));

// An earlier window of the growing buffer joined with itself, and the
// buffer's text joined with an earlier window.
var w = kept[3];
var ww = w + w;
out("window: " + (ww === fresh([w, w])) + " " + ((s + w) === fresh([expected, w])) + " " + ww.length);

// A lone lead surrogate at the end and a lone trail at the start: the
// doubled text joins a pair at every seam.
var t = "\udc00" + "y".repeat(300) + "\ud83d";
for (var k = 0; k < 3; k++) t = t + t;
out("seams: " + t.length + " " + t.codePointAt(301).toString(16) + " " + (t.match(/\ud83d\udc00/g) || []).length);
