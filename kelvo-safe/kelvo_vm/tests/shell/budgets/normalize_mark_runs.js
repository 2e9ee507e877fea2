// Long runs of combining marks of mixed classes: the canonical order is a
// stable sort of each run by class, and composition sees the sorted run.
function hex(s) {
  var out = [];
  for (var c of s) out.push(c.codePointAt(0).toString(16));
  return out.join(" ");
}
// A digest of a long text: its length and a hash of its code units.
function digest(s) {
  var h = 0;
  for (var i = 0; i < s.length; i++) h = (Math.imul(h, 31) + s.charCodeAt(i)) | 0;
  return s.length + ":" + (h >>> 0).toString(16);
}
var forms = ["NFC", "NFD", "NFKC", "NFKD"];
var short = [
  "a\u0316\u0301",                  // already in order
  "a\u0301\u0316",                  // 230 before 220: swapped, then a + acute composes
  "e\u0301\u0301\u0316\u0300",      // equal classes keep their order
  "\u1e0b\u0323",                   // d dot above + dot below
  "\u0071\u0307\u0323",             // q with marks that do not compose with it
  "\uac00\u11a8\u0301",             // Hangul syllable, trailing jamo, mark
  "\u1100\u1161\u11a8",             // conjoining jamo compose
  "\u0301a\u0301",                  // a leading mark with no starter
  "A\u030a\u0327\u0301",            // ring, cedilla, acute
  "\ufb01\u0301\u2126",             // ligature and ohm sign
  "x\u05b0\u05b1\u0591\u0592\u0300\u0316\u0f71\u0f72",
  "\ud800\u0301\u0316",             // lone surrogate is a starter
];
for (var s of short) {
  print(forms.map(function (f) { return f + "[" + hex(s.normalize(f)) + "]"; }).join(" "));
}
// Runs of thousands of marks of several classes, whole texts digested.
var marks = ["\u0301", "\u0316", "\u0327", "\u05b0", "\u0300", "\u0323", "\u0591"];
function run(n, seed) {
  var parts = [];
  for (var i = 0; i < n; i++) {
    seed = (Math.imul(seed, 1103515245) + 12345) | 0;
    parts.push(marks[(seed >>> 16) % marks.length]);
    if ((seed >>> 8) % 97 == 0) parts.push(i % 2 ? "o" : "\u1100");
  }
  return parts.join("");
}
var long = ["a" + run(1500, 1), "e" + run(3000, 7) + "b" + run(600, 3), run(1000, 11)];
for (var s of long) {
  print(forms.map(function (f) { return f + "=" + digest(s.normalize(f)); }).join(" "));
}
// Two classes, alternating, in one run of 50,000 marks (the shape that was
// quadratic): the sorted run is all 220s then all 230s, and NFC composes
// the letter with the first 230.
var two = "a" + "\u0301\u0316".repeat(25000);
var nfd = two.normalize("NFD");
var nfc = two.normalize("NFC");
print(nfd.length, nfd.indexOf("\u0301"), nfd.lastIndexOf("\u0316"),
      nfd === "a" + "\u0316".repeat(25000) + "\u0301".repeat(25000),
      nfc === "\u00e1" + "\u0316".repeat(25000) + "\u0301".repeat(24999));
