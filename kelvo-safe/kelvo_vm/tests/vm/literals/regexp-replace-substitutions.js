// expect: Return: "x[$|ab|x|y-a-|a|b|$3|a|b|a0|$0|$00|$<n>|$]y-[$|a|xaby-|-|a||$3|a||a0|$0|$00|$<n>|$]-|a11b21|a<b|b2|b1>c|()a()a()a()|abcabc|abcabc|%E9%3Ca%E9%3E%FC%3Ca%E9a%FC%3E|%uD83D%uDC00y|%uD83Dx%uDC00|-%uD83D%uDE00-%uD83D%uDE00-|abbab|7|a[a]a[aba]|0|03/2024 03|b[a]ab|2|TypeError|a<b>a<b>|0,2,4|aSUB|SyntaxError|bababa|9003000"
// replace by a RegExp with a replacement string holding "$" patterns, which
// the fast path writes from the subject's text: every pattern ($$, $&, $`,
// $', one and two digits past and within the group count, $0, $00, $< with
// no names), groups that do not take part, non-ASCII subjects and lone
// surrogates meeting at the seams, and the cases the path declines or
// breaks on: named groups, sticky, exec replaced, a read-only lastIndex, a
// subclass, and a pattern that fails to compile.
var out = [];
var r = /(a)(b)?/g;
out.push('xaby-a-'.replace(r, '[$$|$&|$`|$\'|$1|$2|$3|$01|$02|$10|$0|$00|$<n>|$]'));
out.push('a1b2'.replace(/(\d)/g, '$11'), 'abc'.replace(/(((((((((((b)))))))))))/, '<$11|$12|$111>'));
out.push('aaa'.replace(/a*?/g, '($&)'), 'abc'.replace(/$/g, '$`'), 'abc'.replace(/^/g, "$'"));
out.push(escape('\u00e9a\u00fca'.replace(/(a)/g, '<$1$`>')), escape('x\udc00y'.replace(/x/, '\ud83d')),
         escape('\ud83dx'.replace(/x/, '$&\udc00')), escape('\u{1F600}\u{1F600}'.replace(/(?:)/gu, '-$&')));
var one = /b/; one.lastIndex = 7; out.push('abab'.replace(one, '$&$&'), one.lastIndex);
var all = /b/g; all.lastIndex = 7; out.push('abab'.replace(all, '[$`]'), all.lastIndex);
out.push('2024-03'.replace(/(?<y>\d+)-(?<m>\d+)/, '$<m>/$<y> $2'));
var st = /a/y; st.lastIndex = 1; out.push('baab'.replace(st, '[$&]'), st.lastIndex);
var ro = /a/g; Object.defineProperty(ro, 'lastIndex', { writable: false });
try { 'aa'.replace(ro, '$&'); out.push('no error'); } catch (e) { out.push(e.constructor.name); }
var exec = RegExp.prototype.exec, log = [];
RegExp.prototype.exec = function (s) { log.push(this.lastIndex); return exec.call(this, s); };
out.push('abab'.replace(/b/g, '<$&>'), log.join(','));
RegExp.prototype.exec = exec;
class Sub extends RegExp { exec(s) { var m = super.exec(s); if (m) m[1] = 'SUB'; return m; } }
out.push('ab'.replace(new Sub('(b)', 'g'), '$1'));
try { 'abc'.replace(new RegExp('('), '$&'); } catch (e) { out.push(e.constructor.name); }
var long = new Array(3001).join('ab'); out.push(long.replace(/(a)(b)/g, '$2$1').slice(0, 6), long.replace(/b/g, '$`').length);
return out.join('|');
