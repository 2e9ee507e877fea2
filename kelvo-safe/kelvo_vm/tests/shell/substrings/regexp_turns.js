// RegExps taking turns on long texts of every kind, as a page reader scans
// one text with several sticky and global patterns: each takes over the
// UTF-16 copy the last one made of the same text, a collection gives a long
// copy back, and every match, lastIndex and cut is as if each kept its own.
var print = typeof console === "object" ? console.log : print;
function sum(s) {
  var h = s.length;
  for (var i = 0; i < s.length; i++) h = (h * 31 + s.charCodeAt(i)) % 1000000007;
  return h;
}
var texts = {
  ascii: "<p class=a>" + "word ".repeat(9000) + "</p>",
  latin: "<p title='caf\u00e9'>" + "na\u00efve ".repeat(6000) + "</p>",
  astral: "<b id=\ud83d\ude00>" + "x\ud83d\ude00y ".repeat(5000) + "</b>",
  lone: "<i data-x=\ud800>" + "z\udc00 ".repeat(7000) + "</i>",
};
var space = /[ \t\n]*/g, name = /[^ \t\n\/>=]*/g, value = /'[^']*'|[^ >]*/y, close = /<\/\w+>/g;
function runEnd(re, text, at) {
  re.lastIndex = at;
  re.test(text);
  return re.lastIndex;
}
Object.keys(texts).forEach(function (k) {
  var t = texts[k], at = 1, seen = [];
  at = runEnd(name, t, at);
  seen.push(t.substring(1, at));
  at = runEnd(space, t, at);
  var start = at;
  at = runEnd(name, t, at);
  seen.push(t.substring(start, at));
  value.lastIndex = at + 1;
  var m = value.exec(t);
  seen.push(m && m[0], value.lastIndex);
  var words = 0;
  for (var p = t.indexOf(">") + 1; p < t.length - 4; words++) {
    var e = runEnd(name, t, p);
    p = runEnd(space, t, e);
    if (p === e) p++;
  }
  close.lastIndex = 0;
  var c = close.exec(t);
  seen.push(words, c && c[0], c && c.index, sum(t.replace(/[^\x00-\x7f]+/g, "#")).toString(36));
  print(k, JSON.stringify(seen));
});
