// match and replace of an untouched RegExp against the same RegExp whose own
// exec calls the built-in one (which forces the generic path): answers and the
// final lastIndex must agree; the count shows one exec call per match plus the
// final null for a global RegExp.
function show(v) { return JSON.stringify(v); }
function p() { print([].slice.call(arguments).join(' ')); }
function replacer() {
  var out = [];
  for (var i = 0; i < arguments.length; i++) out.push(typeof arguments[i] == 'object' ? show(arguments[i]) : String(arguments[i]));
  return '{' + out.join(',') + '}';
}
function forced(re) {
  var n = { calls: 0 };
  re.exec = function (s) { n.calls++; return RegExp.prototype.exec.call(this, s); };
  return n;
}
var cases = [
  ['\\d+', 'g', 'a1b22c333', '[$&]'],
  ['(\\w)-(\\w)', '', 'x-y z-w', '$2-$1'],
  ['(\\w)-(\\w)', 'g', 'x-y z-w', '$2$1$$'],
  ['(\\w)-(\\w)', 'g', 'x-y z-w', 'fn'],
  ['a*', 'g', 'baaac', 'X'],
  ['', 'g', 'abc', '-'],
  ['', 'gu', '\u{1F600}x\u{1F600}', '-'],
  ['', 'gv', '\u{1F600}', '-'],
  ['', 'g', '\u{1F600}', '-'],
  ['.', 'gu', '\u{1F600}a', '<$&>'],
  ['\\uD83D', 'g', 'a\u{1F600}', '#'],
  ['[a-z]', 'gi', 'AbC', "$`|$'"],
  ['(a)|(b)', 'g', 'abab', '[$1,$2]'],
  ['(a)|(b)', 'g', 'abab', 'fn'],
  ['(?<x>a)(?<y>b)?', 'g', 'aab', '$<y>$<x>'],
  ['(?<x>a)(?<y>b)?', 'g', 'aab', 'fn'],
  ['(?<x>a)', '', 'ba', 'fn'],
  ['\\p{L}', 'gv', 'a\u00e9!', '_'],
  ['x', 'g', 'abc', 'y'],
  ['x', '', 'abc', 'fn'],
  ['a', 'y', 'aab', 'Z'],
  ['a', 'gy', 'aaba', 'Z'],
  ['b', 'gm', 'ab\nb', '$0$1'],
  // Subjects longer than a string record, ASCII and not; a match of the
  // whole subject; a named group that never matches.
  ['\\w+', 'g', 'ab12 cd345 xyzzy-quux0 '.repeat(6), '#'],
  ['\\d+', 'g', 'ab12 cd345 xyzzy-quux0 '.repeat(6), '#'],
  ['\\d+|b', 'g', 'ab12 c\u00e9345 \u{1F600}9 xyzzy '.repeat(5), '<>'],
  ['.+', 'g', 'x'.repeat(150), '-'],
  ['(?<n>q)', 'g', 'abc'.repeat(40), '#'],
];
for (var c of cases) {
  var pattern = c[0], flags = c[1], subject = c[2], r = c[3] == 'fn' ? replacer : c[3];
  var fast = new RegExp(pattern, flags), slow = new RegExp(pattern, flags), n = forced(slow);
  fast.lastIndex = slow.lastIndex = 1;
  var replaced = subject.replace(fast, r), replacedSlow = subject.replace(slow, r);
  var lastAfterReplace = fast.lastIndex, replaceCalls = n.calls;
  var same = replaced === replacedSlow && lastAfterReplace === slow.lastIndex;
  n.calls = 0;
  fast.lastIndex = slow.lastIndex = 1;
  var matched = subject.match(fast), matchedSlow = subject.match(slow);
  same = same && show(matched) === show(matchedSlow) && fast.lastIndex === slow.lastIndex;
  print('/' + pattern + '/' + flags + ' ' + show(replaced) + ' ' + lastAfterReplace + ' ' + show(matched) + ' ' +
        fast.lastIndex + ' exec ' + replaceCalls + '/' + n.calls + (same ? '' : ' DIFFERENT ' + show(replacedSlow) + ' ' + show(matchedSlow)));
}

// A replacer that changes lastIndex or the prototype runs after every match is
// found, on both paths.
var builtinExec = RegExp.prototype.exec, re = /a/g;
p('aaa'.replace(re, function (m, i) { re.lastIndex = 100; RegExp.prototype.exec = null; return i; }), re.lastIndex);
RegExp.prototype.exec = builtinExec;

// Replaced members on the prototype are seen by every RegExp.
var proto = RegExp.prototype, saved = {};
function swap(key, descriptor) { saved[key] = Object.getOwnPropertyDescriptor(proto, key); Object.defineProperty(proto, key, descriptor); }
function restore(key) { Object.defineProperty(proto, key, saved[key]); }
var globalGetter = Object.getOwnPropertyDescriptor(proto, 'global').get;
// The unicode getter answering the global flag (a builtin getter still) makes
// the generic path step over the surrogate pair.
swap('unicode', { get: globalGetter, configurable: true });
p('unicode->global', '\u{1F600}'.replace(/(?:)/g, '-').length, '\u{1F600}'.match(/(?:)/g).length);
restore('unicode');
p('restored', '\u{1F600}'.replace(/(?:)/g, '-').length, '\u{1F600}'.match(/(?:)/g).length);
var flagReads = 0;
swap('flags', { get: function () { flagReads++; return saved.flags.get.call(this); }, configurable: true });
p('flags getter', 'abab'.replace(/b/, 'x'), 'abab'.match(/b/).length, flagReads);
restore('flags');
var execCalls = 0;
proto.exec = function (s) { execCalls++; return builtinExec.call(this, s); };
p('prototype exec', 'a1a2a3'.replace(/\d/g, '#'), 'a1a2a3'.match(/\d/g).length, execCalls);
proto.exec = builtinExec;

// lastIndex: an object in it is converted by the generic path (non-global
// replace included); a read-only one refuses the write of a global RegExp.
var conversions = 0;
var held = /b/; held.lastIndex = { valueOf: function () { conversions++; return 0; } };
p('object lastIndex', 'abc'.replace(held, 'x'), conversions);
for (var which of ['replace', 'match']) {
  var frozen = /a/g; Object.defineProperty(frozen, 'lastIndex', { writable: false });
  try { 'aa'[which](frozen, 'b'); p('no error'); } catch (e) { p(which, e.name + ': ' + e.message); }
  var frozenMiss = /q/g; Object.defineProperty(frozenMiss, 'lastIndex', { writable: false, value: 0 });
  try { 'aa'[which](frozenMiss, 'b'); p('no error'); } catch (e) { p(which, 'miss', e.name); }
}

// A run over the step budget fails the call and leaves lastIndex where the
// failing run started; the RegExp matches afterwards.
var heavy = /(a*)*b|c/g;
try { ('xc' + 'a'.repeat(40)).replace(heavy, 'x'); } catch (e) { p(e.name + ': ' + e.message, heavy.lastIndex); }
p('afterwards', 'acbc'.replace(heavy, 'x'), show('acbc'.match(heavy)));

// More matches than one step of the heap-limit test (4,096), in an ASCII and
// in a non-ASCII subject: both paths agree.
for (var sep of [' ', '\u00e9']) {
  var words = '';
  for (var i = 0; i < 4100; i++) words += 'w' + i + sep;
  var slowWords = /\w+/g;
  forced(slowWords);
  var fastList = words.match(/\w+/g), slowList = words.match(slowWords);
  p('blocks', fastList.length, fastList[4095], fastList[4096], fastList[4099], show(fastList) === show(slowList));
}
