// expect: Return: "Item &lt;5&gt; &amp; &quot;more&quot;|plain||café &amp; thé|bb|a-abc|xx|bb|aYaX|m|a b|2:128512|2|é😀é|aééb|bXb0|baa2|a-abc|ba|aebe|n here, n|a+b+,a+b+,a+b+,a+b+,sym:a&b&+,a+b+|exec0,exec2,exec4|x-y0,TypeError,x-y0"
// Replaces with regexp literals that are plain ASCII text (a byte search
// finds their matches) beside patterns that are not, over ASCII, non-ASCII
// and surrogate subjects; then, while a loop runs, exec, Symbol.replace and
// lastIndex of the literals are changed under it.
var out = [];
function esc(s) { return s.replace(/&/g, '&amp;').replace(/</g, '&lt;').replace(/>/g, '&gt;').replace(/"/g, '&quot;'); }
out.push(esc('Item <5> & "more"'), esc('plain'), esc(''), esc('caf\u00e9 & th\u00e9'));
out.push('aaaa'.replace(/aa/g, 'b'), 'abcabcabc'.replace(/bcabc/g, '-'), 'xx'.replace(/xyzzy/g, 'q'),
         'Aa'.replace(/a/gi, 'b'), 'aXaX'.replace(/X/, 'Y'), 'a.b'.replace(/a.b/g, 'm'), 'a\nb'.replace(/\n/g, ' '));
var joined = '\ud83dx\ude00'.replace(/x/g, '');
out.push(joined.length + ':' + joined.codePointAt(0), 'x\ud83d'.replace(/x/, '\ude00').length,
         '\u00e9X\u00e9'.replace(/X/g, '\ud83d\ude00'), 'a-b'.replace(/-/g, '\u00e9\u00e9'));
var g = /a/g; g.lastIndex = 3; out.push('aXa'.replace(g, 'b') + g.lastIndex);
var ng = /a/; ng.lastIndex = 2; out.push('aaa'.replace(ng, 'b') + ng.lastIndex);
out.push('abcabcabc'.replace('bcabc', '-'), 'aaa'.replaceAll('aa', 'b'), 'a\u00e9b\u00e9'.replaceAll('\u00e9', 'e'),
         'longer needle here, longer needle'.replaceAll('longer needle', 'n'));
var log = [], seen = [];
var exec = RegExp.prototype.exec, sym = RegExp.prototype[Symbol.replace];
for (var i = 0; i < 6; i++) {
  if (i === 2) RegExp.prototype.exec = function (s) { log.push('exec' + this.lastIndex); return exec.call(this, s); };
  if (i === 3) RegExp.prototype.exec = exec;
  if (i === 4) RegExp.prototype[Symbol.replace] = function (s, v) { return 'sym:' + s + v; };
  if (i === 5) RegExp.prototype[Symbol.replace] = sym;
  seen.push('a&b&'.replace(/&/g, '+'));
}
out.push(seen.join(','), log.join(','));
var frozen = [];
for (var j = 0; j < 3; j++) {
  var r = /&/g;
  if (j === 1) Object.defineProperty(r, 'lastIndex', { writable: false, value: 0 });
  try { frozen.push('x&y'.replace(r, '-') + r.lastIndex); } catch (e) { frozen.push(e.constructor.name); }
}
out.push(frozen.join(','));
return out.join('|');
