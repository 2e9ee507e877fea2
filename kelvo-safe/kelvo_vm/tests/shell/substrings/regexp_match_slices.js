// Match arrays and replace, split and match answers whose strings are cut
// from the subject: captures of every length (inline, interned and window
// strings), nested groups with the same text, more groups than fit in place,
// and searches that may start only at the subject's start or end beside a
// set of first characters (^\s*|\s*$). Subjects are ASCII and not, and
// long enough that a capture is a window on them.
var p = typeof print === 'function' ? print : console.log;
function show(v) { return JSON.stringify(v); }
var long = 'uggc://jjj.snprobbx.pbz/' + 'ybtva'.repeat(40) + '.cuc?n=1&o=2#gbc';
var wide = '\u00e9t\u00e9 ' + long + ' \u4e00';
var subjects = ['', 'a', '  ab  c  ', 'abc', ' x ', '\t\n', long, wide, '  ' + wide + '  '];
var patterns = [
  /^\s*|\s*$/g, /^\s+|\s+$/g, /\s*$/, /\s*$/g, /^a|c$/g, /(x)*$|^/g, /$/g, /\bq*$/g,
  /(((\w+):\/\/)([^\/:]*)(:(\d+))?)?([^#?]*)(\?([^#]*))?(#(.*))?/,
  /((\w+))(\W)((\w))/, /(a)|(b)|(c)|(d)|(e)|(f)|(g)|(h)|(i)|(j)|(k)|(l)|(m)|(n)|(o)|(x)/g,
];
for (var i = 0; i < patterns.length; i++) {
  var re = patterns[i];
  for (var j = 0; j < subjects.length; j++) {
    var s = subjects[j];
    re.lastIndex = 0;
    var m = re.exec(s);
    var row = [String(re), j, m && m.index, m && m.length, show(m)];
    row.push(show(s.replace(re, '[$&]')), show(s.replace(re, '')), show(s.split(re)), show(s.match(re)));
    row.push(show(s.replace(re, function (all) { return '<' + arguments.length + ':' + all.length + '>'; })));
    p(row.join(' '));
  }
}
// The same answers a second time, the strings made then alive together.
var kept = [];
for (var k = 0; k < 3; k++) kept.push(patterns[8].exec(long), patterns[8].exec(wide), patterns[9].exec(long));
p(kept.map(function (a) { return a.join('|').length; }).join(' '), kept[0][7] === kept[3][7], kept[2][1] === kept[2][2]);
