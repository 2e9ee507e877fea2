// RegExp construction, the prototype accessors, exec and test.
function p() {
  var o = '';
  for (var i = 0; i < arguments.length; i++) {
    var a = arguments[i];
    o += (i ? ' ' : '') + (typeof a == 'string' ? a : JSON.stringify(a));
  }
  print(o);
}
function fails(f) {
  try { f(); return 'no error'; } catch (e) { return e.name + ': ' + e.message; }
}
var m = /(?<y>\d{4})-(?<m>\d\d)/.exec('on 2024-05'); print(m.index + ' ' + m[1] + ' ' + m.groups.m);
var r = /a/y; r.lastIndex = 1; print(r.test('ba') + ' ' + r.lastIndex);
print(new RegExp('\n/').source + ' ' + new RegExp('\\/').source + ' ' + String(/a/gimsuyd));
try { new RegExp('a', 'gg') } catch (e) { print(e.name) }
try { /(a*)*b/.test('a'.repeat(40)) } catch (e) { print(e.name + ': ' + e.message) }
// The same object matches normally after a run stopped by the budget.
var heavy = /(a*)*b/; try { heavy.test('a'.repeat(40)); } catch (e) {} p(heavy.test('aab'));

// Global exec walks lastIndex and resets it on failure.
var x = /b(c)?/g;
p(x.exec('abcab'), x.lastIndex, x.exec('abcab'), x.lastIndex, x.exec('abcab'), x.lastIndex);
var past = /a/g; past.lastIndex = 5; p(past.exec('aa'), past.lastIndex);
// A non-global RegExp still converts lastIndex, and its valueOf may throw.
var li = /a/; li.lastIndex = { valueOf: function () { throw new Error('valueOf ran'); } }; p(fails(function () { li.exec('a'); }));
var ro = /a/g; Object.defineProperty(ro, 'lastIndex', { writable: false });
p(fails(function () { ro.test('a'); }), fails(function () { ro.test('b'); }));
var ro2 = /a/; Object.defineProperty(ro2, 'lastIndex', { writable: false }); p(ro2.test('a'));
// Non-ASCII subjects and full Unicode mode; a lastIndex on a trail half matches from the lead.
p(/é+/.exec('aééb')[0], /é+/.exec('aééb').index, /\u{1F600}/u.exec('x\u{1F600}').index);
var u = /./gu; u.lastIndex = 1; var um = u.exec('\u{1F600}'); p(um.index, um[0].length, u.lastIndex);
// groups: undefined without names, a null-prototype object with them; shared names take the participating group.
p(/a/.exec('a').groups, Object.getPrototypeOf(/(?<n>a)/.exec('a').groups), /(?<a>x)|(?<a>y)/.exec('y').groups.a);
var d = /a(b)/d.exec('ab'); p(d, d.indices, d.input, d.index);

// exec and test on other objects.
p(fails(function () { RegExp.prototype.exec.call({}, 'a'); }));
p(fails(function () { RegExp.prototype.test.call({ exec: function () { return 1; } }, 'a'); }));
p(RegExp.prototype.test.call({ exec: function () { return null; } }, 'a'), RegExp.prototype.test.call({ exec: function () { return {}; } }, 'a'));
var own = /x/; own.exec = null; p(own.test('x'));

// Construction.
var g = /q/g;
p(new RegExp().source, RegExp(g) === g, new RegExp(g) === g, new RegExp(g, 'i').flags, new RegExp(g).global);
p(RegExp('a', undefined).flags, new RegExp({ toString: function () { return 'q+'; } }).source);
var like = { source: 'z', flags: 'm', constructor: RegExp }; like[Symbol.match] = true;
p(RegExp(like) === like, new RegExp(like).flags, new RegExp(like).source);
class Sub extends RegExp {} var sub = new Sub('a', 'g'); p(sub instanceof Sub, sub.global, sub.test('a'));
p(fails(function () { new RegExp('a', 'uv'); }).slice(0, 11), fails(function () { new RegExp('a', 'x'); }).slice(0, 11));
p(fails(function () { new RegExp('('); }));
p(fails(function () { new RegExp('('.repeat(257) + ')'.repeat(257)); }));

// Accessors on RegExp.prototype itself and on other objects.
p(RegExp.prototype.global, RegExp.prototype.source, RegExp.prototype.flags, String(RegExp.prototype));
p(fails(function () { Object.getOwnPropertyDescriptor(RegExp.prototype, 'global').get.call({}); }));
var flagsGet = Object.getOwnPropertyDescriptor(RegExp.prototype, 'flags').get;
p(flagsGet.call({ global: 1, hasIndices: 1, sticky: 1, unicode: 1, dotAll: 1, multiline: 1, ignoreCase: 1, unicodeSets: 1 }));
p(RegExp.prototype.toString.call({ source: 'a', flags: 'b' }), {}.toString.call(/x/));
p(fails(function () { Object.getOwnPropertyDescriptor(RegExp.prototype, 'global').get.call(1); }));
p(fails(function () { Object.getOwnPropertyDescriptor(RegExp.prototype, 'source').get.call({}); }));
p(fails(function () { flagsGet.call(1); }), fails(function () { RegExp.prototype.toString.call(1); }));
p(fails(function () { RegExp.prototype.compile.call({}); }), fails(function () { /a/.compile(/b/, 'g'); }));
// The source text rebuilds the same pattern.
p(new RegExp('\r\u2028\u2029\t/[/]\\/').source, new RegExp('').source, new RegExp('\\\n').source);
p(new RegExp(new RegExp('a/b').source).test('a/b'), eval('/' + new RegExp('\n/').source + '/').test('\n/'));
// compile keeps the old pattern when the new one fails.
var c = /a/g; c.lastIndex = 3; c.compile('b', 'i'); p(c.source, c.flags, c.lastIndex);
p(fails(function () { c.compile('('); }), c.source);
// test asks whether "exec" is still the built-in one through the key's
// lookup cache: every change after the cache has been filled must be seen.
var builtinExec = RegExp.prototype.exec, seen = [];
var t1 = /a/, t2 = /a/;
t1.test('a'); t2.test('a'); t1.test('a');
RegExp.prototype.exec = function (s) { seen.push('proto'); return builtinExec.call(this, s); };
p(t1.test('a'), t2.test('b'), seen.join());
RegExp.prototype.exec = builtinExec;
p(t1.test('a'), seen.length);
t1.exec = function () { seen.push('own'); return null; };
p(t1.test('a'), t2.test('a'), seen.join());
delete t1.exec;
Object.setPrototypeOf(t2, { exec: function () { seen.push('other'); return {}; } });
p(t1.test('a'), RegExp.prototype.test.call(t2, 'x'), seen.join());
Object.defineProperty(RegExp.prototype, 'exec', { get: function () { seen.push('getter'); return builtinExec; }, configurable: true });
p(/a/.test('a'), seen.join());
Object.defineProperty(RegExp.prototype, 'exec', { value: builtinExec, writable: true, configurable: true });
