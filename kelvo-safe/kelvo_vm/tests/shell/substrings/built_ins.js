// Parts of long strings of every kind (ASCII, non-ASCII, supplementary
// characters, lone surrogates, texts built by joins and by +=) through the
// String built-ins, as keys and in comparisons: parts share their source's
// text, so each line checks a part's bytes, lengths, UTF-16 reads and
// interning (an equal text built another way is the same string).
var print = typeof console === "object" ? console.log : print;
function sum(s) {
  var h = s.length;
  for (var i = 0; i < s.length; i++) h = (h * 31 + s.charCodeAt(i)) % 1000000007;
  return h;
}
function fresh(s) { return Array.from(s).join(""); }  // the same text, made anew
function words(n, f) { var a = []; for (var i = 0; i < n; i++) a.push(f(i)); return a; }
var built = "";
for (var i = 0; i < 120; i++) built += "w" + i + (i % 9 === 0 ? "\n" : " ");
var sources = {
  ascii: words(90, function (i) { return "word" + i + (i % 7 === 0 ? ".\n" : ","); }).join(" "),
  latin: words(80, function (i) { return "caf\u00e9" + i + " na\u00efve "; }).join(""),
  astral: words(70, function (i) { return "a\ud83d\ude00" + i + "\u4e2d\u6587 "; }).join(""),
  lone: words(60, function (i) { return "x\ud800" + i + "y\udc00z "; }).join(""),
  built: built,
  ending: "\u00e9" + words(40, function (i) { return "tail" + i; }).join("-") + "\ud83d\ude00",
};
var cuts = [0, 1, 2, 3, 5, 8, 13, 52, 100, 131, 200, 257];
function parts(s) {
  var out = [];
  cuts.forEach(function (k) {
    out.push(s.substring(k), s.slice(k, s.length - (k >> 1)), s.substr(k >> 1, 150 + k), s.slice(-k - 140));
  });
  return out;
}
var methods = {
  lengths: function (p) { return p.length + ":" + sum(p); },
  units: function (p) { return [p.charCodeAt(0), p.charCodeAt(p.length - 1), p.codePointAt(1), p.at(-2), p.charAt(7), p[p.length >> 1]].join("|"); },
  search: function (p) { return [p.indexOf("1"), p.lastIndexOf("1"), p.indexOf("\ud83d"), p.indexOf("\ude00"), p.includes("\u00e9"), p.startsWith(p.slice(0, 130)), p.endsWith(p.slice(-130)), p.search(/\d\d/)].join("|"); },
  cases: function (p) { return sum(p.toUpperCase()) + "|" + sum(p.toLowerCase()) + "|" + sum(p.normalize("NFD")) + "|" + p.isWellFormed() + "|" + sum(p.toWellFormed()); },
  edits: function (p) { return [sum(p.trim()), sum(p.padStart(p.length + 3, "\u00e9")), sum(p.repeat(2)), sum(p.replace(/\d+/g, "#")), sum(p.replaceAll(" ", "")), sum(p.concat(p)), sum(p + "!" + p)].join("|"); },
  splits: function (p) { var a = p.split(" "); return a.length + "|" + sum(a.join("_")) + "|" + [...p].length; },
  regexp: function (p) {
    var re = /(\w+)(\d)/g, m, n = 0, h = 0;
    while ((m = re.exec(p)) !== null && n < 50) { n++; h = (h * 7 + m.index + m[1].length + re.lastIndex) % 1000003; }
    var sticky = /[^ ]+ /y; sticky.lastIndex = 3;
    var st = sticky.exec(p);
    return n + "|" + h + "|" + (st ? st.index + ":" + st[0].length : "none") + "|" + (p.match(/\S+\s*$/) || [""])[0].length;
  },
  nested: function (p) {
    var q = p.slice(3).substring(2).substr(1).slice(0, -4);
    return sum(q) + "|" + (q === p.slice(6, p.length - 4)) + "|" + (q === fresh(q)) + "|" + (q.slice(130) === fresh(p.slice(136, p.length - 4)));
  },
  keys: function (p) {
    var o = {}, m = new Map(), st = new Set();
    o[p] = 1; m.set(p, 2); st.add(p.slice(1));
    var f = fresh(p);
    return [o[f], m.get(f), st.has(f.slice(1)), Object.keys(o)[0] === f, p === f, p < f + "a", p.localeCompare(f)].join("|");
  },
  json: function (p) {
    var text = JSON.stringify({ [p]: p, list: [p.slice(130)] });
    var back = JSON.parse(text);
    return sum(text) + "|" + (back[fresh(p)] === p) + "|" + (back.list[0] === p.slice(130));
  },
};
Object.keys(sources).forEach(function (name) {
  var ps = parts(sources[name]);
  Object.keys(methods).forEach(function (m) {
    var h = 0;
    ps.forEach(function (p) { h = (h * 131 + sum(String(methods[m](p)))) % 1000000007; });
    print(name + " " + m + " " + h);
  });
});
// A text cut from the front many times over, as a lexer does, and the
// pieces it cut off joined back.
var text = sources.astral + sources.latin + sources.lone, rest = text, pieces = [];
while (rest.length > 0) {
  var n = rest.length > 40 ? 37 : rest.length;
  pieces.push(rest.substring(0, n));
  rest = rest.substring(n);
}
print("front cuts " + pieces.length + " " + (pieces.join("") === text) + " " + sum(pieces.join("")));
// A lexer: anchored RegExps on the rest of a non-ASCII text, which each
// token cuts from the front (the rests share one UTF-16 copy of the text).
var collect = typeof $262 === "object" ? function () { $262.gc(); } : function () {};
var src = sources.astral + sources.lone + sources.latin, toks = [];
var rules = [/^\s+/, /^[a-z]+/i, /^\d+/, /^[^\sa-z\d]+/i];
while (src.length > 0) {
  for (var r = 0; r < rules.length; r++) {
    var m = rules[r].exec(src);
    if (m) { toks.push(r + ":" + m[0].length); src = src.substring(m[0].length); break; }
  }
}
print("lexer " + toks.length + " " + sum(toks.join()));
// A replacement whose callback runs the same RegExp over other parts of the
// text and collects, between the cuts of the part being replaced.
var re = /\d+\D/g, whole = sources.latin + sources.astral + sources.lone, part = whole.slice(41, -17);
var calls = 0;
var replaced = part.replace(re, function (d, at) {
  calls++;
  var other = whole.slice(60 + at).match(re);
  if (calls % 40 === 0) collect();
  return "<" + d + (other ? other.length : 0) + ">";
});
print("replace " + calls + " " + sum(replaced) + " " + sum(part.slice(7).replace(/(\D)(\d)/gu, "$2$1")));
