// RegExp symbol methods, the String methods over them, the RegExp string iterator,
// RegExp.escape and ArrayBuffer.isView.
function p() { var o = ''; for (var i = 0; i < arguments.length; i++) { var a = arguments[i]; o += (i ? ' ' : '') + (typeof a == 'string' ? a : JSON.stringify(a)); } print(o); }
print('a1b22c333'.replace(/\d+/g, '[$&]') + ' ' + 'x-y'.replace(/(\w)-(\w)/, '$2-$1'))
print('a-b_c'.split(/[-_]/).length + ' ' + 'x'.split(/(x)/).length + ' ' + 'aXbX'.search(/X/))
print('aaa'.match(/a/g).length + ' ' + 'abc'.match(/b/).index)
var n = 0; for (var x of 'a1b2c3'.matchAll(/\d/g)) n++; print(n)
print(RegExp.escape('1.a-b') + ' ' + ArrayBuffer.isView({}) + ' ' + ArrayBuffer.isView())
try { 'x'.replaceAll(/x/, 'y') } catch (e) { print(e.message) }
try { 'x'.matchAll(/x/) } catch (e) { print(e.message) }
p('abc'.replace(/(?<l>b)/, '[$<l>]'), 'aaa'.replace(/a*/g, 'X'), 'abc'.replace(/b/g, function (m, i, s) { return m + i + s; }));
p('\u{1F600}\u{1F600}'.replace(/(?:)/gu, '-'), '\u{1F600}'.replace(/(?:)/g, '-').length);
p('a,b,,c'.split(/,/), 'abc'.split(/(b)/), 'abc'.split(/b/, 1), 'abc'.split(/(b)(c)/, 2), ''.split(/x/), ''.split(/(?:)/), 'ab'.split(/(?:)/), 'ab'.split(/x/, 0));
var r = /a/; r.lastIndex = -0; r[Symbol.search]('ba'); p(1 / r.lastIndex);
p('abcabc'.search(/c/), 'xyz'.search(/q/), 'abab'.match(/(a)(b)/), 'zz'.match(/q/g));
var it = 'ab'.matchAll(/(?:)/g); var k = 0; while (!it.next().done) k++; p(k, it.next());
var one = /a/[Symbol.matchAll]('aa'); p(one.next().value[0], one.next().done);
p(RegExp.escape('\u2028 x,\uD800\u{1F600}'), RegExp.escape('_a'));
try { RegExp.escape(1) } catch (e) { p(e.name) }
p(Object.prototype.toString.call('a'.matchAll(/a/g)), Object.getPrototypeOf(Object.getPrototypeOf('a'.matchAll(/a/g))) === Object.getPrototypeOf(Object.getPrototypeOf([][Symbol.iterator]())));
var cnt = 0; var fake = /a/g; fake.exec = function (s) { cnt++; return RegExp.prototype.exec.call(this, s); };
p('aXaXa'.replace(fake, 'b'), cnt);
try { 'a'.match({ [Symbol.match]: {} }) } catch (e) { p(e.name) }
p('abc'.match({ [Symbol.match]: function (s) { return 'mine ' + s; } }), 'a.c'.search('.'), 'abc'.match('b').index);
var fl = /a/g; Object.defineProperty(fl, 'flags', { value: undefined }); try { 'a'.matchAll(fl) } catch (e) { p(e.message) }
