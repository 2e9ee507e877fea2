// replace with a replacer over subjects that are not ASCII, whose replacer
// runs user code between the cuts: the same RegExp on other subjects (which
// would overwrite its copy of the subject), other RegExps on the same one,
// Maps and Sets, collections, a replacer that throws, and one that replaces
// the RegExp's pattern. Each matched text, group and the answer is checked
// against the same text built by charCodeAt, so that a cut from a stale copy
// shows. "$" substitutions reached through a replacement that is no string
// take the same checks.
var out = (typeof print === 'function') ? print : function (s) { console.log(s); };
function p() { out([].slice.call(arguments).join(' ')); }
var collect = (typeof gc === 'function') ? gc : function () {};

function byUnits(s, from, to) {
  var r = '';
  for (var i = from; i < to; i++) r += String.fromCharCode(s.charCodeAt(i));
  return r;
}
function units(s) {
  var a = [];
  for (var i = 0; i < s.length; i++) a.push(s.charCodeAt(i).toString(16));
  return a.join(',');
}

var lone = String.fromCharCode(0xD83D);
var text = 'caf\u00e9 na\u00efve \u65e5\u672c \ud83d\ude00x ' + lone + 'y stra\u00dfe end';
var other = '\u00e0 la plage \ud83d\ude01 \u00e9t\u00e9 ' + text.slice(5);
var ascii = 'plain words only here';

// What each replacer does between the cuts.
var re2 = /(\S)(\S)/g;
var side = {
  none: function () {},
  sameOnOther: function (rx) { rx.lastIndex = 0; rx.exec(other); rx.lastIndex = 0; },
  otherOnSame: function (rx, s) { re2.lastIndex = 0; re2.exec(s); s.match(/[^\x00-\x7f]+/g); s.split(/\s/); },
  otherSubjects: function () { other.replace(/\S+/g, 'w'); ascii.match(/o/g); other.split(/(\u00e9)/); },
  collections: function (rx, s, i) {
    var m = new Map(), st = new Set();
    for (var k = 0; k < 50; k++) { m.set('k' + k + other.slice(k % 9), k); st.add(other + k); }
    collect();
  },
  garbage: function () { var a = []; for (var k = 0; k < 200; k++) a.push(other + k + '\u00e9'); collect(); },
};
var patterns = [/(\S)(\s)/g, /([\u00e9\u00ef\u00df])(.)?/g, /\ud83d/g, /(\w+)/, /()/g, /(.)$/];

function check(name, s, rx) {
  var calls = [];
  var f = function (m) {
    var args = [].slice.call(arguments);
    var at = args[args.length - 2];
    var ok = args[args.length - 1] === s && byUnits(s, at, at + m.length) === m;
    side[name](rx, s, at);
    calls.push(ok ? 'ok' : 'BAD@' + at);
    return '<' + m.length + ':' + (args.length - 3) + '>';
  };
  var answer = s.replace(rx, f);
  // The same answer built from the calls' positions by charCodeAt.
  var expect = '', last = 0, k = 0;
  rx.lastIndex = 0;
  var g = new RegExp(rx.source, rx.flags.indexOf('g') < 0 ? 'g' : rx.flags);
  var m;
  while ((m = g.exec(s)) !== null) {
    expect += byUnits(s, last, m.index) + '<' + m[0].length + ':' + (m.length - 1) + '>';
    last = m.index + m[0].length;
    if (m[0] === '') g.lastIndex++;
    if (!rx.global) break;
  }
  expect += byUnits(s, last, s.length);
  var bad = calls.filter(function (c) { return c !== 'ok'; });
  p(name, rx.source, calls.length, bad.length ? bad.join(',') : 'ok', answer === expect ? 'same' : 'DIFF ' + units(answer));
}

var subjects = [text, other, ascii, text + text];
for (var name in side) {
  for (var i = 0; i < patterns.length; i++) {
    for (var j = 0; j < subjects.length; j++) check(name, subjects[j], patterns[i]);
  }
}

// The RegExp matched again on the same subject after a replace: its copy
// (handed back, or made again) still reads the subject.
var again = /([\u00e9\u65e5])(.)/g;
text.replace(again, function () { return ''; });
again.lastIndex = 0;
p('again', units(again.exec(text)[0]), again.lastIndex);
text.replace(again, function () { again.lastIndex = 0; again.exec(other); return 'z'; });
again.lastIndex = 0;
var m2 = again.exec(text);
p('again after other', units(m2[0]), m2.index, again.lastIndex);

// A replacer that recompiles its RegExp: the matches were found before.
var changing = /(\u00e9)/g;
p('compile', units(text.replace(changing, function (m) { changing.compile('x', 'g'); return '#'; })),
  changing.source);

// A replacer that throws: the error comes out, and the RegExp still matches.
var throwing = /[\u00e9\u00ef]/g;
try {
  text.replace(throwing, function (m, at) { if (at > 5) throw new Error('stop at ' + at); return '_'; });
} catch (e) {
  p('threw', e.message);
}
throwing.lastIndex = 0;
p('after throw', throwing.exec(text).index, units(text.replace(throwing, '$&$&').slice(0, 12)));

// A nested replace of the same subject with the same RegExp inside the replacer.
var nested = /(\S+)/g;
p('nested', units(text.replace(nested, function (w) {
  return String(text.replace(nested, function (x) { return x.length; }).length) + w.slice(0, 1);
})));

// "$" substitutions with a replacement that is no string (a String object
// and an object with toString), which takes the rooted path.
var dollar = [new String('[$1|$&|$`]'), { toString: function () { collect(); return '($2$1$\')'; } }];
for (var d = 0; d < dollar.length; d++) {
  var r = text.replace(/(\S)(\s)/g, dollar[d]);
  var r2 = text.replace(/(\S)(\s)/g, String(dollar[d]));
  p('dollar', d, r === r2 ? 'same' : 'DIFF', r.length, units(r.slice(0, 24)));
}
