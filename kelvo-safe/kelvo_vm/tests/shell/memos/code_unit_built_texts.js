// Reads of one code unit (charCodeAt, charAt, s[i]) over texts built by
// appends past the length where they share a growing buffer: read once
// their index is built, appended to again after that read, two texts
// grown from one base, and a pair split across an append. Then short
// texts at the lengths around the largest kept in the record itself,
// made by joins, slices and number conversions, against the same texts
// made otherwise (equality, property and Map keys, and their code units).
var out = (typeof print === 'function') ? print : function (s) { console.log(s); };
function p() { out([].slice.call(arguments).join(' ')); }

function sum(s) {
  var h = 0;
  for (var i = 0; i < s.length; i++) h = (h * 31 + s.charCodeAt(i)) >>> 0;
  return h;
}
// Every unit by the three reads, with the ends; a digest of what differs.
function reads(s) {
  var bad = 0, k = 0;
  for (var i = -1; i <= s.length; i++) {
    var u = s.charCodeAt(i), c = s.charAt(i), e = s[i];
    if (i < 0 || i >= s.length) {
      if (u === u || c !== '' || e !== undefined) bad++;
      continue;
    }
    if (c.length !== 1 || c.charCodeAt(0) !== u || e !== c) bad++;
    k = (k * 33 + u) >>> 0;
  }
  return s.length + ':' + k + (bad ? ' BAD ' + bad : '');
}

var pieces = ['<td>', 'ab', '\u00e9', '\u65e5', '\ud83d\ude00', '</td>', 'x'];
var built = '';
for (var i = 0; i < 400; i++) built += pieces[i % pieces.length] + (i % 11);
p('built', reads(built), sum(built));
// Appended after the read that built its index, and read again.
var longer = built + '\u00fc tail \ud83d\ude01';
p('longer', reads(longer), sum(longer), reads(built));
// Two texts grown from one base: neither sees the other's tail.
var base = '';
for (i = 0; i < 120; i++) base += '\u00e0' + i;
var left = base + 'LEFT \u65e5', right = base + 'RIGHT \ud83d\ude02';
p('forks', reads(base), reads(left), reads(right), left.slice(-6), right.slice(-8) === 'RIGHT \ud83d\ude02');
// A pair whose halves come in two appends joins into one code point.
var split = base + '\ud83d';
var joined = split + '\ude03!';
p('split', reads(split), reads(joined), joined.codePointAt(joined.length - 3).toString(16), joined.length - split.length);
// Read while it grows: each read after an append.
var grow = '', seen = [];
for (i = 0; i < 300; i++) {
  grow += i % 5 === 0 ? '\u0100' : i % 7 === 0 ? '\ud800\udc00' : 'q';
  if (i % 60 === 59) seen.push(grow.charCodeAt(grow.length - 1).toString(16) + '@' + grow.length);
}
p('grow', seen.join(' '), reads(grow));

// Short texts of 36 to 42 bytes (ASCII, two-byte and three-byte letters).
var made = [];
for (var n = 36; n <= 42; n++) {
  var ascii = '', two = '', three = '';
  for (var j = 0; j < n; j++) ascii += String.fromCharCode(97 + (j % 26));
  for (j = 0; j < n / 2; j++) two += '\u00e9';
  for (j = 0; j < n / 3; j++) three += '\u65e5';
  made.push(ascii, two, three);
}
var obj = {}, map = new Map(), same = 0, units = 0;
for (i = 0; i < made.length; i++) {
  var s = made[i];
  var other = s.split('').join('');
  var cut = (s + 'padding past the end').slice(0, s.length);
  var sub = ('<' + s + '>').substring(1, s.length + 1);
  if (s === other && s === cut && s === sub && other === sub) same++;
  obj[s] = i;
  map.set(other, i);
  if (obj[cut] === i && map.get(sub) === i) same++;
  units = (units * 7 + sum(s) + sum(sub)) >>> 0;
}
p('short', made.length, same, units, Object.keys(obj).length, map.size);
// Number texts and joins around the same lengths.
var nums = [];
for (i = 0; i < 8; i++) nums.push(String(1 / 3 + i) + String(2 / 7 + i) + '|' + (i * 1.5e21));
p('numbers', nums.map(function (t) { return t.length + ':' + sum(t); }).join(' '));
