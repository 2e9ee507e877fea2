// Each evaluation of a RegExp literal is a new object with its own lastIndex
// and own properties, sharing only what the pattern compiled to; objects of
// one literal outlive the function and each other through collections. Then
// replacers over global classes and groups: no groups, more groups than live
// in place, groups that did not take part, many matches, UTF-16 subjects,
// a replacer that runs the same literal again, and String() of strings.
function show(label, f) {
  try { print(label + ': ' + f()); } catch (e) { print(label + ': ' + e.name + ' ' + e.message); }
}
function make() { return /[a-c]/g; }
show('distinct', () => { var a = make(), b = make(); return [a === b, a.source, a.flags, b.lastIndex].join(','); });
show('own lastIndex', () => {
  var a = make(), b = make();
  a.exec('xxaxb');
  return [a.lastIndex, b.lastIndex, b.exec('c').index, b.lastIndex, make().lastIndex].join(',');
});
show('own properties', () => {
  var a = make(); a.extra = 1; a[Symbol.replace] = function (s) { return 'own:' + s; };
  var b = make();
  return ['x'.replace(a, '-'), 'abc'.replace(b, '-'), b.extra, Object.keys(a).join('/')].join(',');
});
show('prototype', () => {
  var a = make(); Object.setPrototypeOf(a, null);
  return [Object.getPrototypeOf(make()) === RegExp.prototype, Object.getPrototypeOf(a)].join(',');
});
show('in a loop', () => {
  var seen = [], out = [];
  for (var i = 0; i < 5; i++) { var r = /o/g; seen.push(r); r.lastIndex = i; out.push(r.test('ooooo') + ':' + r.lastIndex); }
  return out.join(' ') + ' ' + (seen[0] !== seen[1]);
});
show('sticky', () => { function s() { return /b/y; } var r = s(); r.lastIndex = 1; return [r.test('ab'), r.lastIndex, s().test('ab')].join(','); });
show('kept', () => {
  var kept = [];
  for (var i = 0; i < 2000; i++) { var r = make(); if (i % 100 == 0) kept.push(r); ('pad' + i).repeat(3); }
  var texts = [];
  for (var j = 0; j < kept.length; j++) texts.push('zazbzc'.replace(kept[j], String(j % 10)));
  return texts.slice(0, 3).join(' ') + ' ' + texts.length;
});
show('outlives its function', () => {
  var r = (function () { return Function('return /(\\d+)-(\\d+)/g')(); })();
  var junk = []; for (var i = 0; i < 3000; i++) junk.push({ i: i, s: 'x' + i });
  return '1-2 33-44'.replace(r, '$2+$1');
});
show('subclass', () => {
  class R extends RegExp { exec(s) { this.seen = (this.seen || 0) + 1; return super.exec(s); } }
  var r = new R(make().source, 'g');
  return ['abcd'.replace(r, '.'), r.seen, 'abcd'.replace(make(), '.')].join(',');
});

var entity = { '&': '&amp;', '<': '&lt;', '>': '&gt;', '"': '&quot;', "'": '&#39;', '/': '&#x2F;', '`': '&#x60;', '=': '&#x3D;' };
function escape(s) { return String(s).replace(/[&<>"'`=\/]/g, function (c) { return entity[c]; }); }
show('escape', () => [escape('a<b>"c" & d=\'e\'/`'), escape(''), escape('plain'), escape(42), escape(null)].join('|'));
show('escape many', () => escape('<>'.repeat(12)).length + ' ' + escape('&'.repeat(40)).slice(-10));
show('escape utf16', () => escape('\u00e9<\ud83d\ude00>\u00e9&'));
show('replacer arguments', () => 'a1b2'.replace(/\d/g, function () { return '[' + [].join.call(arguments, ';') + ']'; }));
show('six groups', () =>
  'a1b2c3d4e5f6g7h8i9j0k'.replace(/(\w)(\d)(x)?(y)?(z)?(\w)/g, function (m, a, b, c, d, e, f, at, s) {
    return [b, a, c, d, e, f, at, s.length].join('.') + ';';
  }));
show('six groups substituted', () => '123456 abcdef'.replace(/(\w)(\w)(\w)(\w)(\w)(\w)/g, '$6$5$4$3$2$1<$&>'));
show('groups that did not take part', () =>
  'ab-ab-b'.replace(/(a)?(b)/g, function (m, a, b, at) { return '(' + a + ',' + b + ',' + at + ')'; }));
show('reentered', () => {
  function up(s) { return s.replace(/[a-z]/g, function (c) { return c === 'q' ? up('xy') : c.toUpperCase(); }); }
  return up('abqcd');
});
show('replacer throws', () => 'abc'.replace(/b/g, function () { throw new TypeError('stop'); }));
show('replacer value', () => 'abc'.replace(/[ac]/g, function (c) { return c === 'a' ? 1.5 : { toString() { return '!'; } }; }));
show('String of strings', () => {
  var o = new String('box'); o.toString = function () { return 'own'; };
  return [String('s'), String(''), String('\u00e9'), String(o), String(Symbol('d')), typeof String('x')].join(',');
});
