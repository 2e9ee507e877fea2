// Parts of texts that die: a part kept alone is read, compared and used as
// a key across collections, whether its text is kept for it (parts over half
// of it) or the part gets its own copy (shorter parts), parts of parts, and
// non-ASCII texts whose index tables go with them. Last, many long texts of
// which only a short part each is kept fit a heap that the texts would not.
var print = typeof console === "object" ? console.log : print;
var collect = typeof $262 === "object" ? function () { $262.gc(); } : function () {};
function sum(s) {
  var h = s.length;
  for (var i = 0; i < s.length; i++) h = (h * 31 + s.charCodeAt(i)) % 1000000007;
  return h;
}
function fresh(s) { return Array.from(s).join(""); }
function text(n, unit) { var a = []; for (var i = 0; i < n; i++) a.push(unit + i); return a.join(" "); }
var kept = [];
function keep(label, make) {
  var t = make();
  var short = t.slice(400, 700), long = t.substring(10), inner = long.slice(500, 900).substring(3);
  var o = {}, m = new Map();
  o[short] = 1; m.set(inner, 2);
  kept.push({ label: label, short: short, long: long, inner: inner, o: o, m: m,
              sums: [sum(short), sum(long), sum(inner)], copies: [fresh(short), fresh(long), fresh(inner)] });
}
keep("ascii", function () { return text(900, "item"); });
keep("latin", function () { return text(700, "\u00e9t\u00e9"); });
keep("astral", function () { return text(600, "\ud83d\ude00\u4e2d"); });
keep("lone", function () { return text(600, "\udc00a\ud800"); });
for (var round = 0; round < 3; round++) {
  collect();
  var junk = text(2000, "junk" + round);  // moves what the collection keeps
  kept.forEach(function (k) {
    // Once `long` is dropped, nothing keeps the text for the shorter parts.
    var long = k.long === null ? k.copies[1] : k.long;
    var now = [sum(k.short), sum(long), sum(k.inner)];
    var same = now.join() === k.sums.join() && k.short === k.copies[0] && long === k.copies[1] && k.inner === k.copies[2];
    var keys = k.o[k.copies[0]] === 1 && k.m.get(k.copies[2]) === 2 && Object.keys(k.o)[0] === k.copies[0];
    var reads = [k.short.charCodeAt(299), long.codePointAt(1000), k.inner.indexOf("1"), long.slice(-50).length, k.inner.at(-1)];
    print(round + " " + k.label + " " + same + " " + keys + " " + reads.join("|") + " " + sum(k.short.slice(100) + long.slice(2000, 2300)));
  });
  kept[round].long = null;
  kept[round].copies[1] = fresh(kept[round].copies[1]);
}
var shorts = [];
for (var i = 0; i < 200; i++) {
  var t = ("t" + i + "-abcdefgh ").repeat(9000);
  shorts.push(t.slice(1000, 1200));
}
var h = 0;
shorts.forEach(function (s) { h = (h * 7 + sum(s)) % 1000000007; });
print("short parts of long texts " + shorts.length + " " + h);
