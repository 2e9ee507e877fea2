// Lookarounds settled from one character or from their first units, and
// greedy runs that keep no way back, on the kinds of subject a script meets:
// ASCII, Latin-1 and wider text, pairs, lastIndex, sticky and global loops,
// captures inside lookarounds and case folding.
function show(v) {
  return v === null ? 'null' : JSON.stringify(v);
}
var out = [];
// marked's inline text rule, as the library builds it.
var text = /^(?:[A-Za-z0-9.+-]+(?=@)|[^a-zA-Z0-9](?=(?:mailto|xmpp):)|(`+|~+|[^`~])(?:(?=[`~])|(?= {2,}\n)|(?=[a-zA-Z0-9.!#$%&'*+\/=?_`{\|}~-]+@)|[\s\S]*?(?:(?=[\\<!\[`*~_]|\b_|(?<![a-zA-Z])(?:https?|ftp):\/\/|(?<![^\s*_~(])www\.|$)|[^ ](?= {2,}\n)|[^a-zA-Z0-9](?=(?:mailto|xmpp):)|[^a-zA-Z0-9.!#$%&'*+\/=?_`{\|}~-](?=[a-zA-Z0-9.!#$%&'*+\/=?_`{\|}~-]+@))))/;
var texts = ['plain words and *stars*', 'ends here', 'caf\u00e9 cr\u00e8me_x', 'see http://x.y or www.z',
  'xhttp://no', 'hard  \nbreak', 'mail a.b@c.d now', 'write mailto:me', 'emoji \ud83d\ude00 then `code`',
  '\u4e2d\u6587 text~', '', '`tick'];
for (var i = 0; i < texts.length; i++) out.push(show(text.exec(texts[i])));
var cases = [
  [/(?<![a-z])\d+/g, 'a1 2 b33 44'],
  [/(?<=[a-z]+@)\w+/g, 'ab@cd @ef x@y'],
  [/a(?=$|b)/g, 'ab ac a'],
  [/(?<=^|,)\w+/g, 'one,two, three'],
  [/(?!$|b)a./g, 'abacaa'],
  [/(?=(\d)\d)\d+/g, 'a1b23c456'],
  [/(?<=\u{1F600})a/gu, '\u{1F600}a\ude00a'],
  [/(?<=\ude00)a/g, '\u{1F600}a'],
  [/(?<![a-z])s/giu, '\u017Fs Ks \u212As s'],
  [/(?<![a-z])s/gi, '\u017Fs \u212As s'],
  [/"[^"]*"/g, 'say "hi" and "yo'],
  [/[a-z]+@/gi, 'AB@ cd@ \u212A@'],
  [/(\d+)\.(\d*)/g, '12.5 3. 1.2.3'],
  [/\s*-?\d+\s*$/g, '  -12  '],
  [/(?<=a[b-d]*e)x/g, 'abcex aex bcex abaex'],
  [/[^\n]*\n/g, 'line\nnext\nlast'],
  [/\w+\u00e9/g, 'caf\u00e9 \u00e9t\u00e9'],
  [/a+a|[^a]+b/g, 'aaa xbxb'],
];
for (var j = 0; j < cases.length; j++) {
  var re = cases[j][0], s = cases[j][1], found = [];
  re.lastIndex = 0;
  for (var m; (m = re.exec(s)) !== null;) {
    found.push(m.index + ':' + show(Array.prototype.slice.call(m)));
    if (m[0] === '') re.lastIndex++;
  }
  out.push(re.source + ' ' + found.join(' '));
}
var sticky = /(?<![a-z])\w+/y;
for (var k = 0; k < 5; k++) {
  sticky.lastIndex = k;
  out.push(k + ' ' + show(sticky.exec('ab cd')) + ' ' + sticky.lastIndex);
}
out.push(show('a-b c_d'.replace(/(?<=[a-z])(?=[-_])./g, '|')));
out.push(show('x1y22z'.split(/(?<=\d)(?!\d)/)));
out.forEach(function (line) { print(line); });
