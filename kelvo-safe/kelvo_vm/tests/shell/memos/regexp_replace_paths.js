// String.prototype.replace with a RegExp: the direct path (a plain RegExp on
// the built-in prototype: one scanner over the subject, the answer built from
// the match ranges) against everything a script can change or watch. Each
// probe runs warm, before and after RegExp.prototype's exec, Symbol.replace
// or flags is replaced, and on subclasses, RegExps with own properties,
// read-only and odd lastIndex values; replacement templates and function
// replacers see the same matches. Observed reads are logged.
var log = [];
function row(name, f) {
  var out;
  for (var i = 0; i < 3; i++) {
    log.length = 0;
    try { out = f(); } catch (e) { out = 'threw ' + e.name; }
  }
  print(name + ': ' + out + (log.length ? ' log=' + log.join(',') : ''));
}
function esc(s) { return s.replace(/&/g, '&amp;').replace(/</g, '&lt;').replace(/>/g, '&gt;').replace(/"/g, '&quot;'); }
var subjects = ['', 'plain', 'a & b', '<a href="x">&amp;</a>', '&&&', 'caf\u00e9 <\u00e9>', '\ud83d\ude00<&>\ud83d\ude00',
                new Array(300).join('<&>')];
function probes() {
  var r = [];
  subjects.forEach(function (s) { r.push(esc(s).length, esc(s).slice(0, 40)); });
  var g = /a(b)?/g;
  g.lastIndex = 5;
  r.push('xabyaz'.replace(g, '[$&|$1|$`|$\'|$$]'), g.lastIndex);
  r.push('xabyaz'.replace(/a(b)?/, '<$1>'), 'aaa'.replace(/a/y, 'b'));
  r.push('2024-05-06'.replace(/(?<y>\d+)-(?<m>\d+)-(?<d>\d+)/g, '$<d>/$<m>/$<y>'));
  r.push('aXbX'.replace(/x/gi, function (m, at, s) { return '(' + m + at + s.length + ')'; }));
  r.push('a1b2'.replace(/(\d)/g, function (m, d, at) { return '' + d * 2 + at; }));
  r.push('\ud83d\ude00x'.replace(/(?:)/gu, '-'), '\ud83d\ude00x'.replace(/(?:)/g, '-').length);
  r.push('abc'.replace(/(?:)/g, '.'), 'abc'.replace(/$/g, '!'), 'a\nb'.replace(/^/gm, '>'));
  r.push('aaaa'.replace(/a*?/g, 'b'), 'aaa'.replace(/a{2}/g, 'X'), 'ab'.replace(/(a)|(b)/g, '[$1$2]'));
  r.push('xyz'.replaceAll(/y/g, '$&$&'), 'xyz'.replace(/q/g, '!'));
  return r.join(' ');
}
row('plain', probes);

var RP = RegExp.prototype;
var saved = { exec: RP.exec, replace: RP[Symbol.replace], flags: Object.getOwnPropertyDescriptor(RP, 'flags'),
              global: Object.getOwnPropertyDescriptor(RP, 'global') };

// exec replaced: every match goes through it.
RP.exec = function (s) { log.push('exec@' + this.lastIndex); return saved.exec.call(this, s); };
row('exec logged', function () { return esc('a<b>&c') + ' ' + 'x1y2'.replace(/\d/g, '#'); });
RP.exec = function () { log.push('exec null'); return null; };
row('exec null', function () { return esc('a<b>&c'); });
RP.exec = function () { return { index: 1, 0: 'zz', length: 1 }; };
row('exec fake', function () { return 'abcd'.replace(/b/, '[$&]'); });
RP.exec = saved.exec;
row('exec restored', probes);

// An own exec on one RegExp only.
row('own exec', function () {
  var r = /b/g;
  r.exec = function (s) { log.push('own'); return null; };
  return 'abab'.replace(r, 'X') + ' ' + 'abab'.replace(/b/g, 'X');
});

// Symbol.replace replaced, deleted, and given on an instance.
RP[Symbol.replace] = function (s, v) { log.push('sym'); return 'sym(' + s + ',' + v + ')'; };
row('Symbol.replace replaced', function () { return esc('<&>'); });
delete RP[Symbol.replace];
row('Symbol.replace deleted', function () { return 'a/b/'.replace(/b/g, 'X') + ' ' + 'a/b/'.replace('/b/', 'X'); });
RP[Symbol.replace] = saved.replace;
row('Symbol.replace restored', probes);
row('own Symbol.replace', function () {
  var r = /b/g;
  r[Symbol.replace] = function () { log.push('own sym'); return 'mine'; };
  return 'abc'.replace(r, 'X') + ' ' + 'abc'.replace(/b/g, 'X');
});

// flags and the flag getters replaced: the replace reads them.
// (Which getters a replace reads differs between editions of the standard:
// the getters here answer as the built-in ones do, or agree with each other.)
var flagReads = 0;
Object.defineProperty(RP, 'flags', { get: function () { flagReads++; return saved.flags.get.call(this); }, configurable: true });
row('flags counted', function () { return esc('<&>') + ' ' + 'aa'.replace(/a/, 'b') + ' ' + 'a1b2'.replace(/\d/g, '$&$&'); });
Object.defineProperty(RP, 'flags', saved.flags);
Object.defineProperty(RP, 'global', { get: function () { log.push('global'); return false; }, configurable: true });
row('global says false', function () { return 'aaa'.replace(/a/g, 'b'); });
Object.defineProperty(RP, 'global', saved.global);
row('flags restored', probes);

// lastIndex: read-only, odd values, an object with valueOf.
row('lastIndex read-only global', function () {
  var r = /a/g;
  Object.defineProperty(r, 'lastIndex', { writable: false, value: 0 });
  return 'aaa'.replace(r, 'b');
});
row('lastIndex read-only plain', function () {
  var r = /a/;
  Object.defineProperty(r, 'lastIndex', { writable: false, value: 2 });
  return 'aaa'.replace(r, 'b') + ' ' + r.lastIndex;
});
row('lastIndex values', function () {
  var out = [];
  [-1, 1.5, '2', 1e10, NaN, null].forEach(function (v) {
    var g = /a/g, y = /a/y, p = /a/;
    g.lastIndex = v; y.lastIndex = v; p.lastIndex = v;
    out.push('aaa'.replace(g, 'b') + g.lastIndex, 'aaa'.replace(y, 'b') + y.lastIndex, 'aaa'.replace(p, 'b') + p.lastIndex);
  });
  return out.join(',');
});
row('lastIndex valueOf', function () {
  var y = /a/y;
  y.lastIndex = { valueOf: function () { log.push('valueOf'); return 1; } };
  var g = /a/g;
  g.lastIndex = { valueOf: function () { log.push('valueOf g'); return 1; } };
  return 'baa'.replace(y, 'X') + y.lastIndex + ' ' + 'baa'.replace(g, 'X') + g.lastIndex;
});
row('sticky', function () {
  var y = /a/gy, z = /b/y;
  z.lastIndex = 1;
  return 'aab'.replace(y, 'X') + y.lastIndex + ' ' + 'abab'.replace(z, 'X') + z.lastIndex + ' ' + 'baa'.replace(/a/gy, 'X');
});
row('replacer sees lastIndex', function () {
  var g = /a/g, seen = [];
  var out = 'aXa'.replace(g, function (m, at) { seen.push(g.lastIndex + '@' + at); g.lastIndex = 99; return m.toUpperCase(); });
  return out + ' ' + seen.join(',') + ' ' + g.lastIndex;
});
row('replacer changes the prototype', function () {
  var out = 'a-b-c'.replace(/-/g, function () { RP.exec = function () { log.push('late'); return null; }; return '+'; });
  RP.exec = saved.exec;
  return out + ' ' + 'a-b'.replace(/-/g, '+');
});

// Subclasses and other prototypes.
function Sub(p, f) { var r = new RegExp(p, f); Object.setPrototypeOf(r, Sub.prototype); return r; }
Sub.prototype = Object.create(RP);
Sub.prototype.exec = function (s) { log.push('sub exec'); return saved.exec.call(this, s); };
row('prototype with exec', function () { return 'a<b'.replace(Sub('<', 'g'), '&lt;'); });
class R2 extends RegExp {
  exec(s) { log.push('class exec'); return super.exec(s); }
}
row('class subclass', function () { return 'a<b<'.replace(new R2('<', 'g'), '[$&]'); });
class R3 extends RegExp {}
row('plain subclass', function () { return 'a<b<'.replace(new R3('<', 'g'), '[$&]') + ' ' + 'a<b<'.replace(new R3('<'), '-'); });
row('prototype without RegExp.prototype', function () {
  var r = /b/g;
  Object.setPrototypeOf(r, { exec: function () { log.push('bare exec'); return null; }, flags: 'g',
                            [Symbol.replace]: RP[Symbol.replace] });
  return 'abc'.replace(r, 'X') + ' ' + String(RP[Symbol.replace].call(r, 'abc', 'X'));
});
row('own flags', function () {
  var r = /a/g;
  Object.defineProperty(r, 'flags', { value: 'g' });
  r.lastIndex = 2;
  return 'aaa'.replace(r, 'b') + r.lastIndex;
});

// After all the changes, the direct path again.
row('plain again', probes);
