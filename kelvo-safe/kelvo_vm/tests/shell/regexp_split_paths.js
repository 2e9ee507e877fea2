// split through the built-in exec against the same split while
// RegExp.prototype.exec is a wrapper calling the built-in one (every exec
// then goes through a call): the answers must agree, and the count shows one
// exec per position tried.
function show(v) { return JSON.stringify(v); }
var builtin = RegExp.prototype.exec;
function both(subject, re, limit) {
  var native = subject.split(re, limit);
  var calls = 0;
  RegExp.prototype.exec = function (s) { calls++; return builtin.call(this, s); };
  var generic;
  try { generic = subject.split(re, limit); } finally { RegExp.prototype.exec = builtin; }
  return show(native) + ' ' + calls + (show(native) === show(generic) ? '' : ' DIFFERENT ' + show(generic));
}
var cases = [
  ['\\s+', '', 'a b  c ', undefined],
  ['(-)|(_)', '', 'a-b_c', undefined],
  ['(-)|(_)', '', 'a-b_c', 3],
  ['(-)|(_)', '', 'a-b_c', 2],
  ['', '', 'abc', undefined],
  ['', 'u', '\u{1F600}x', undefined],
  ['', '', '\u{1F600}', undefined],
  ['x*', '', 'axxb', undefined],
  ['b', 'y', 'abab', undefined],
  ['b', 'g', 'abab', 2],
  ['(?<n>,)', '', 'a,b', undefined],
  ['\\b', '', 'ab cd', undefined],
  ['(?=b)', 'i', 'aBab', undefined],
  ['\u00e9', '', 'a\u00e9b\u00e9c', undefined],
  ['$', 'm', 'a\nb', undefined],
  ['.', 'su', '\u{1F600}\n', undefined],
  // Long stretches of positions without a match, a match only at the very
  // end, captures that take part or not, a limit, lookbehind, a subject
  // that is not ASCII and a pattern that also matches empty.
  ['\\n', '', 'line one\nline two\n\nlast', undefined],
  ['$', '', 'abc', undefined],
  ['(\\d)(x)?', '', 'a1b22c333dx4x', undefined],
  ['\u00e9|b', '', 'xx\u00e9yyby\u00e9zz', 3],
  ['(?<=a)b', '', 'abcabdab', undefined],
  ['\\s*', '', ' a  b ', undefined],
  ['\\d+', 'i', 'no digits here', undefined],
];
for (var c of cases) print('/' + c[0] + '/' + c[1] + ' ' + c[3] + ' ' + both(c[2], new RegExp(c[0], c[1]), c[3]));

// A splitter made without the sticky flag matches anywhere from lastIndex
// and does not move it; a read-only lastIndex stops the split at its first
// position.
class Loose extends RegExp { constructor(p) { super(p, ''); } }
print('loose ' + both('a1b2c', new Loose('\\d')));
class Frozen extends RegExp { constructor(p, f) { super(p, f); Object.freeze(this); } }
try { 'ab'.split(new Frozen('b')); } catch (e) { print('frozen ' + e.name + ': ' + e.message); }

// A species constructor that keeps the splitter it makes shows the splitter's
// lastIndex after the split: what the last exec left (the position before a
// run that threw), the same on both paths.
var kept;
function Keep(source, flags) { kept = new RegExp(source, flags); return kept; }
function lastIndexAfter(subject, source, limit) {
  var re = new RegExp(source);
  re.constructor = { [Symbol.species]: Keep };
  var r;
  try { r = show(subject.split(re, limit)); } catch (e) { r = e.name; }
  return r + ' ' + kept.lastIndex;
}
function keptBoth(subject, source, limit) {
  var native = lastIndexAfter(subject, source, limit);
  RegExp.prototype.exec = function (s) { return builtin.call(this, s); };
  var generic;
  try { generic = lastIndexAfter(subject, source, limit); } finally { RegExp.prototype.exec = builtin; }
  return native + (native === generic ? '' : ' DIFFERENT ' + generic);
}
print('kept ' + keptBoth('a b  c ', '\\s+'));
print('kept ' + keptBoth('a b', 'x'));
print('kept ' + keptBoth('a-b_c', '(-)|(_)', 2));
print('kept ' + keptBoth('ab-', '-'));
print('kept ' + keptBoth('xyz' + 'a'.repeat(40), '(a*)*b'));
print('kept ' + keptBoth('one\ntwo\nthree', '\\n'));
print('kept ' + keptBoth('abc', '$'));
print('kept ' + keptBoth('a1b22c333d', '(\\d+)', 3));
