// Reads of one code unit (charCodeAt, charAt, s[i]) over every text form:
// inline strings (ASCII, two- and three-byte characters, surrogate pairs and
// lone halves), long strings read before and after their UTF-16 index is
// built, ASCII and not, and strings grown by appends; every index from -2
// to two past the end. Then short strings joined inline, used as property
// keys, Map keys, compared, sliced, normalised and through JSON.
var out = (typeof print === 'function') ? print : function (s) { console.log(s); };
function p() { out([].slice.call(arguments).join(' ')); }

function units(s) {
  var a = [], b = [], c = [];
  for (var i = -2; i < s.length + 2; i++) {
    var u = s.charCodeAt(i);
    a.push(u !== u ? 'N' : u.toString(16));
    var ch = s.charAt(i);
    b.push(ch === '' ? '-' : ch.charCodeAt(0).toString(16) + (ch.length === 1 ? '' : '?'));
    var x = s[i];
    c.push(x === undefined ? 'u' : (x === ch ? '=' : '!'));
  }
  return a.join(',') + ' | ' + b.join(',') + ' | ' + c.join('');
}

var lone = String.fromCharCode(0xD83D), trail = String.fromCharCode(0xDE00);
var forms = [
  '', 'a', 'abc', 'abcdefg', '\u00e9', 'a\u00e9b', '\u65e5\u672c', 'x\u65e5y', '\ud83d\ude00', 'a\ud83d\ude00',
  lone, trail, 'ab' + lone, trail + 'cd', '\u00ff\u0080\u07ff\u0800\uffff',
  'abcdefgh', 'the quick brown fox jumps over the lazy dog',
  'caf\u00e9 na\u00efve stra\u00dfe \u65e5\u672c', 'pair \ud83d\ude00 and \ud83d\ude01 end',
  'lone ' + lone + ' and ' + trail + ' halves', '\u00e9\u00e9\u00e9\u00e9\u00e9\u00e9\u00e9\u00e9',
];
// Long texts: more than 64 bytes, so that their index is a table once built.
var long = '';
for (var i = 0; i < 40; i++) long += String.fromCharCode(32 + i * 3, 0xE0 + i, i % 5 === 0 ? 0x65E5 : 0x41 + i);
forms.push(long);
forms.push(long + '\ud83d\ude00' + long);
var ascii = '';
for (i = 0; i < 30; i++) ascii += 'word' + i + ' ';
forms.push(ascii);

for (var f = 0; f < forms.length; f++) {
  var s = forms[f];
  // The first pass reads before anything is known of the text, the second after.
  var first = units(s), second = units(s);
  p('form', f, s.length, first === second ? 'same' : 'DIFFER');
  p(' ', first);
}

// A string grown by appends, read while it grows and after.
var grown = '', reads = [];
for (i = 0; i < 300; i++) {
  grown += String.fromCharCode(i % 3 === 0 ? 0x41 + (i % 26) : 0xC0 + (i % 64), i % 7 === 0 ? 0x3042 : 0x61);
  if (i % 50 === 0) reads.push(grown.charCodeAt(grown.length - 1).toString(16) + grown.charAt(grown.length - 2));
}
p('grown', grown.length, reads.join(' '));
p('grown reads', units(grown.slice(0, 40)), grown.charCodeAt(599), grown.charCodeAt(600), grown[598] === grown.charAt(598));
var h = 0;
for (i = 0; i < grown.length; i++) h = (h * 31 + grown.charCodeAt(i)) | 0;
p('grown hash', h);

// Short strings joined inline against the same texts made otherwise.
var pieces = ['a', 'bc', 'def', '\u00e9', '\u65e5', '\ud83d', '\ude00', 'xyz1', '', 'k'];
var obj = {}, map = new Map(), made = [];
for (i = 0; i < pieces.length; i++) {
  for (var j = 0; j < pieces.length; j++) {
    var joined = pieces[i] + pieces[j];
    var other = [pieces[i], pieces[j]].join('');
    var sliced = (pieces[i] + pieces[j] + 'padding beyond seven bytes').slice(0, joined.length);
    if (joined !== other || joined !== sliced || !(joined == other) || joined < other || joined > other) {
      p('mismatch', i, j);
    }
    obj[joined] = (obj[other] || 0) + 1;
    map.set(other, (map.get(joined) || 0) + 1);
    made.push(joined);
  }
}
var keys = Object.keys(obj);
p('keys', keys.length, map.size, obj['abc'], obj['bc' + 'a'], map.get('a' + 'bc'), obj[lone + trail], map.get('\ud83d\ude00'));
p('pair joined', ('\ud83d' + '\ude00').length, ('\ud83d' + '\ude00').codePointAt(0).toString(16), '\ud83d' + '\ude00' === '\ud83d\ude00');
made.sort();
p('sorted', JSON.stringify(made.slice(0, 12)), JSON.stringify(made.slice(-6)));
p('json', JSON.stringify({ k: 'a' + 'bc', l: lone + 'x', m: '\u00e9' + 'a' }), JSON.parse(JSON.stringify('de' + 'f')) === 'def');
p('normalise', ('e' + '\u0301').normalize('NFC') === '\u00e9', ('\u00e9' + 'a').normalize('NFD').length,
  ('a' + 'b').normalize() === 'ab');
p('compare', 'ab' + 'c' < 'ab' + 'd', 'b' + '' > 'a' + 'zz', '\u00e9' + 'a' > 'e' + 'z', ('a' + lone) < ('a' + '\uffff'),
  ('a' + '\ud83d\ude00') < ('a' + '\uffff'));
var ks = [];
for (var key in obj) if (key.length === 2 && key.charCodeAt(0) < 128 && key.charCodeAt(1) < 128) ks.push(key);
p('for-in', ks.join(','));
