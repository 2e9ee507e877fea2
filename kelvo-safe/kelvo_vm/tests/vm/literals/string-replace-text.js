// expect: Return: "Item <12> AMP; \"more\" + tail|seen|/item?id=12AMP;r+x=1|été AMP; naïve + tail||Item <12> AMP; \"more\"|seen AMP; tail|/item?id=12AMP;r+x=1|été AMP; naïve| AMP; tail|Item <12> AMP; \"more\"|seen|/item?id=12AMP;r+x=1 + tail|été AMP; naïve||Item <12> AMP; \"more\" + tail|seen|/item?id=12AMP;r+x=1|été AMP; naïve + tail||Item <12> AMP; \"more\"|seen AMP; tail|/item?id=12AMP;r+x=1|été AMP; naïve| AMP; tail|Item <12> AMP; \"more\"|seen|/item?id=12AMP;r+x=1 + tail|été AMP; naïve||Item <12> AMP; \"more\" + tail|seen|/item?id=12AMP;r+x=1|été AMP; naïve + tail||Item <12> AMP; \"more\"|seen AMP; tail|/item?id=12AMP;r+x=1|été AMP; naïve| AMP; tail|eté|[d]本[d]|ax%uDE00b|a%uD83Dyb|%uD83D%uDE00|%uD83D%uDE00|xaay|x$y|x[x|y]y|x$1y|a(b16)cabc|a1a4|-a-a-a-|^abc|abc|abc|a pin here, a pin there|10121|N U|mine:bx|axc|9000|5998|1500|a+b|a=b|obj|aBc1"
// oracle: node
// replace and replaceAll with a text pattern and a text replacement, which
// run byte for byte: short and long needles, non-ASCII text and lone
// surrogates (a needle that is half of a pair is searched over code units,
// and a kept lead joins a replacement's trail), "$" patterns, a replacer
// function, String.prototype.replace itself replaced and restored, results
// past the size that needs no checks, and string objects and objects that
// convert.
var out = [];
var texts = ['Item <12> & "more"', 'seen', '/item?id=12&ref=list&x=1', '\u00e9t\u00e9 & na\u00efve', ''];
for (var i = 0; i < 40; i++) {
  var t = texts[i % texts.length] + (i % 3 ? '' : ' & tail');
  out.push(t.replace('&', '&amp;').replace('&amp', 'AMP').replaceAll('&', '+').replace('ref=list', 'r'));
}
out.push('\u00e9t\u00e9'.replace('\u00e9', 'e'), '\u65e5\u672c\u65e5'.replaceAll('\u65e5', '[d]'));
out.push(escape('a\uD83D\uDE00b'.replace('\uD83D', 'x')), escape('a\uD83D\uDE00b'.replace('\uDE00', 'y')));
out.push(escape('\uD83Dx'.replace('x', '\uDE00')), escape('x\uDE00'.replace('x', '\uD83D')));
out.push('xay'.replace('a', '$&$&'), 'xay'.replace('a', '$$'), 'xay'.replace('a', "[$`|$']"), 'xay'.replace('a', '$1'));
out.push('abcabc'.replace('b', function (m, p, s) { return '(' + m + p + s.length + ')'; }));
out.push('abcabc'.replaceAll('bc', function (m, p) { return p; }));
out.push('aaa'.replaceAll('', '-'), 'abc'.replace('', '^'), 'abc'.replace('z', 'y'), 'abc'.replace('abcd', 'y'));
out.push('a long needle here, a long needle there'.replaceAll('long needle', 'pin'));
out.push('12121'.replace(2, 0), 'null undefined'.replace(null, 'N').replace(undefined, 'U'));
var saved = String.prototype.replace;
String.prototype.replace = function (a, b) { return 'mine:' + a + b; };
out.push('abc'.replace('b', 'x'));
String.prototype.replace = saved;
out.push('abc'.replace('b', 'x'));
var big = 'ab'.repeat(3000);
out.push(big.replaceAll('b', 'cd').length, big.replace('ba', '').length, big.replaceAll('abab', 'x').length);
out.push(new String('a-b').replace('-', '+'), 'a-b'.replace(new String('-'), new String('=')));
out.push('x'.replace('x', { toString: function () { return 'obj'; } }));
var hits = 0, o = { toString: function () { hits++; return 'b'; } };
out.push('abc'.replace(o, 'B') + hits);
return out.join('|');
