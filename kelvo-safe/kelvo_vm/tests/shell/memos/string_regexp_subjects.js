// Match texts cut from subjects that are not ASCII: exec, match, matchAll and
// split over inline and long strings with two-, three- and four-byte
// characters, captures that start or end inside a surrogate pair, a RegExp
// run on one subject and then another and back, two RegExps taking turns on
// one subject, and subjects made by appends and slices. Each cut is checked
// against the same text built by charCodeAt, so that a wrong cut shows.
var out = (typeof print === 'function') ? print : function (s) { console.log(s); };
function p() { out([].slice.call(arguments).join(' ')); }

function units(s) {
  var a = [];
  for (var i = 0; i < s.length; i++) a.push(s.charCodeAt(i).toString(16));
  return a.join(',');
}
function byUnits(s, from, to) {
  var r = '';
  for (var i = from; i < to; i++) r += String.fromCharCode(s.charCodeAt(i));
  return r;
}
function show(label, m, s) {
  if (m === null) { p(label, 'null'); return; }
  var parts = [];
  for (var i = 0; i < m.length; i++) parts.push(m[i] === undefined ? 'u' : units(m[i]));
  var whole = byUnits(s, m.index, m.index + m[0].length) === m[0] ? 'ok' : 'BAD';
  p(label, m.index, whole, m.input === s, parts.join(' | '));
}

var lone = String.fromCharCode(0xD83D), trail = String.fromCharCode(0xDE00);
var long = 'caf\u00e9 na\u00efve stra\u00dfe \u65e5\u672c pair \ud83d\ude00 and \ud83d\ude01 end, ' +
  'lone ' + lone + ' and ' + trail + ' halves, \u00e9t\u00e9 \u00e0 la plage';
var subjects = [
  '\u00e9a', 'x\u65e5y', '\ud83d\ude00z', 'a' + lone, long, long + long, long.slice(3, 70),
  'ascii first ' + long, long.toUpperCase(),
];

var word = /([\w\u00e0-\u00ff]+)(\s*)/;
var pairs = /(.)(\ud83d)/;
var halves = /([\ud800-\udbff])|([\udc00-\udfff])/;
for (var i = 0; i < subjects.length; i++) {
  var s = subjects[i];
  show('word ' + i, word.exec(s), s);
  show('pair ' + i, pairs.exec(s), s);
  show('half ' + i, halves.exec(s), s);
  show('uflag ' + i, /(.)(.)$/u.exec(s), s);
}

// One RegExp, global, walking a subject, then another subject, then the first.
var g = /(\S+?)([\u00e9\u65e5\ud83d]|$)/g;
[long, subjects[1], long].forEach(function (s, k) {
  g.lastIndex = 0;
  var m, n = 0, acc = [];
  while ((m = g.exec(s)) !== null && n < 40) {
    n++;
    acc.push(m.index + ':' + m[1].length + ':' + (byUnits(s, m.index, m.index + m[1].length) === m[1]));
    if (m[0] === '') g.lastIndex++;
  }
  p('walk', k, n, acc.join(' '));
});

// Two RegExps taking turns on one subject.
var a = /(\u00e9)(.)/g, b = /(\ud83d)(.)/g;
for (var t = 0; t < 3; t++) {
  show('a' + t, a.exec(long), long);
  show('b' + t, b.exec(long), long);
}

// match, matchAll, split and test.
p('match', long.match(/[^\x00-\x7f]+/g).map(units).join(' '));
p('matchAll', Array.from(long.matchAll(/(\w)([^\x00-\x7f])/g), function (m) { return m.index + '=' + units(m[0]); }).join(' '));
p('split', long.split(/([\u00e9\ud83d])/).map(function (x) { return x === undefined ? 'u' : x.length; }).join(','));
p('split2', (long + long).split(/\s+/, 6).map(units).join(' '));
p('test', /\ude00 and/.test(long), /na\u00efve/.test(long), /^\u00e9/.test(long));

// Subjects grown by appends, matched as they grow.
var grown = '\u65e5';
for (var k = 0; k < 6; k++) {
  grown += '\u00e9' + k + '\ud83d\ude00';
  var m = /(\d)(\ud83d\ude00)$/.exec(grown);
  p('grown', k, grown.length, m.index, units(m[1]), units(m[2]));
}

// replace: a plain replacement, one with "$" substitutions and a replacer,
// global and not, with pieces that begin or end inside a pair.
var cuts = [/\ud83d/g, /\ude00/, /[\u00e9\u00ef]/g, /(\S)(\s)/g, /(x)?e/];
for (var c = 0; c < cuts.length; c++) {
  var r = cuts[c];
  p('replace', c, units(long.replace(r, '_')).length, units(long.replace(r, '<$&|$1|$`>').slice(0, 300)));
  p('replacer', c, units(long.replace(r, function (m, x) { return '[' + m.length + (typeof x) + ']'; })).slice(0, 200));
  p('halves', c, units((lone + long + trail).replace(r, '')).slice(0, 60), units(('\ud83d' + 'a\u00e9').replace(r, '\ude00')));
}
// Halves brought together by the cut: the answer holds the pair.
var joined = ('\ud83dx\ude00\u00e9 ' + long).replace(/x/g, '');
p('joined', joined.length, units(joined.slice(0, 4)), joined.codePointAt(0).toString(16), /^\ud83d\ude00/u.test(joined));
var joined2 = ('\u00e9\ud83d\u00e9\ude00 ' + long).replace(/\u00e9/g, '');
p('joined2', joined2.length, units(joined2.slice(0, 3)), joined2.codePointAt(0).toString(16));
