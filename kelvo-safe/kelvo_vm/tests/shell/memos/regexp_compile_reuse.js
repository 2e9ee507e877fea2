// The RegExp constructor shares the program of the last pattern it compiled
// when text and flags are the same: patterns whose meaning depends on the
// flags, alternated, must each keep their own; errors still throw each time;
// split's sticky copies and long patterns match as written.
function attempt(p, f, s) {
  try {
    var r = new RegExp(p, f);
    var m = s.match(r);
    if (r.source.length > 40) return 'long ' + r.source.length + '/' + r.flags + ' ' + (m && m[0].length);
    return r.source + '/' + r.flags + ' ' + JSON.stringify(m);
  } catch (e) {
    return e.constructor.name;
  }
}
var cases = [
  ['^.$', '', '\u{1F600}'],
  ['^.$', 'u', '\u{1F600}'],
  ['^.$', 'g', '\u{1F600}'],
  ['a.c', '', 'A\nC abc'],
  ['a.c', 'is', 'A\nC abc'],
  ['^b', 'm', 'a\nb'],
  ['^b', '', 'a\nb'],
  ['(', '', 'x'],
  ['\\p{L}+', 'u', 'caf\u00e9!'],
  ['\\p{L}+', '', 'caf\u00e9! p{L}}'],
  ['x', 'gg', 'x'],
  ['[\\w--a]', 'v', 'abc'],
  ['(?:ab|cd)'.repeat(70), '', 'ab'.repeat(70)],
  ['(?:ab|cd)'.repeat(70), 'i', 'AB'.repeat(70)],
];
for (var round = 0; round < 3; round++) {
  var out = [];
  // Each twice in a row: the second construction finds the first one's program.
  for (var c of cases) {
    var first = attempt(c[0], c[1], c[2]), second = attempt(c[0], c[1], c[2]);
    out.push(first + (first === second ? '' : ' then ' + second));
  }
  print(round + ': ' + out.join(' | '));
}
// The same text first as a literal, then through the constructor, then
// through split's copy with "y" added.
for (var i = 0; i < 3; i++) {
  print(JSON.stringify(['a1b22c', 'x9y'].map(function (s) { return s.split(/(\d+)/); })) + ' ' +
        JSON.stringify('A1b2'.split(new RegExp('[a-z]', 'i'))) + ' ' + JSON.stringify('A1b2'.split(new RegExp('[a-z]'))));
}
