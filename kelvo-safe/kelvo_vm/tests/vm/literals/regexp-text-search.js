// expect: Return: "[\"[16,\\\"y\\\\\\\"\\\\\\\\/Date(-3)\\\\\\\\/\\\\\\\"\\\",\\\"y\\\",\\\"-3\\\"]\",\"x\\\\\\\"\\\\/Date(1)\\\\/\\\" <y\\\"\\\\/Date(-3)\\\\/\\\">< \\\"\\\\/Date(4)\\\\/\\\">\",\"y\\\"\\\\/Date(-3)\\\\/\\\", \\\"\\\\/Date(4)\\\\/\\\"\",\"null\",\"no date \\\"\\\\/Dat(1)\\\\/\\\" here\",\"null\",\"[0,\\\"é\\\\\\\"\\\\\\\\/Date(7)\\\\\\\\/\\\\\\\"\\\",\\\"é\\\",\\\"7\\\"]\",\"<é\\\"\\\\/Date(7)\\\\/\\\">\",\"é\\\"\\\\/Date(7)\\\\/\\\"\",\"[5,\\\"  end\\\"]\",\"a enx<  end>\",\"  end\",\"[6,\\\"end\\\"]\",\"一 enx <end>\",\"end\",\"[5,\\\"yzab\\\"]\",\"yab x<yzab>\",\"yzab\",\"[9,\\\"aabcd\\\"]\",\"abc abxd <aabcd>\",\"aabcd\",\"[0,\\\"😀ab\\\"]\",\"<😀ab>\",\"😀ab\",\"[1,\\\"\\\\ude00ab\\\"]\",\"\\ud83d<\\ude00ab>\",\"\\ude00ab\",\"[0,\\\"😀=z\\\",\\\"😀\\\"]\",\"<😀=z>\",\"😀=z\",\"null\",\"xxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxx\",\"null\",\"[0,\\\"1wxyz\\\",\\\"1\\\"]\",\"<1wxyz> <2-wxyz> 3--wxyz <4wxyz>\",\"1wxyz,2-wxyz,4wxyz\",\"[0,\\\"ab 12\\\",\\\"ab\\\",\\\"12\\\"]\",\"<ab 12>\\ncd x\\r\\n<x 5>\\r<y 6>\",\"ab 12,x 5,y 6\",\"[2,\\\"\\\"]\",\"a\\n<>\\nb\\n<>\",\",\",\"[3,\\\"é\\\"]\",\"😀\\n<é>\\r<é>\",\"é,é\"]"
// Searches of patterns whose matches all hold one exact text at a bounded or
// unbounded distance from their start (the search looks for the text first),
// or all start a line (a leading ^ with m: only line starts are tried),
// against an attempt at every position by hand (a sticky copy moved along),
// for ASCII, wider and Unicode subjects: the first match with its captures,
// then a global replace and match, which share one search state (the answer
// as JSON, which writes a lone surrogate as an escape).
function show(m) { return m ? JSON.stringify([m.index].concat([].slice.call(m))) : 'null'; }
function byHand(source, flags, s) {
  var re = new RegExp(source, flags + 'y');
  var unicode = flags.indexOf('u') >= 0;
  for (var i = 0; i <= s.length; i++) {
    var c = s.charCodeAt(i), b = s.charCodeAt(i - 1);
    if (unicode && c >= 0xDC00 && c <= 0xDFFF && b >= 0xD800 && b <= 0xDBFF) continue;
    re.lastIndex = i;
    var m = re.exec(s);
    if (m) return m;
  }
  return null;
}
var date = '(^|[^\\\\])"\\\\/Date\\((-?[0-9]+)\\)\\\\/"';
var cases = [
  [date, '', 'x\\"\\/Date(1)\\/" y"\\/Date(-3)\\/" "\\/Date(4)\\/"'],
  [date, '', 'no date "\\/Dat(1)\\/" here'],
  [date, '', '\u00e9"\\/Date(7)\\/"'],
  ['\\s*end', '', 'a enx  end'],
  ['\\w*end', '', '\u4e00 enx end'],
  ['(?:x|yz)ab', '', 'yab xyzab'],
  ['[^x]abcd', '', 'abc abxd aabcd'],
  ['.ab', 'u', '\u{1F600}ab'],
  ['.ab', '', '\u{1F600}ab'],
  ['(.)?=z', 'u', '\u{1F600}=z'],
  ['x*absent', '', 'xxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxx'],
  ['(\\d).?wxyz', '', '1wxyz 2-wxyz 3--wxyz 4wxyz'],
  ['^(\\w+) (\\d+)$', 'm', 'ab 12\ncd x\r\nx 5\ry 6'],
  ['^$', 'm', 'a\n\nb\n'],
  ['^\\u00e9', 'mu', '\u{1F600}\n\u00e9\r\u00e9'],
];
var out = [];
for (var i = 0; i < cases.length; i++) {
  var c = cases[i];
  var got = show(new RegExp(c[0], c[1]).exec(c[2]));
  var want = show(byHand(c[0], c[1], c[2]));
  var g = new RegExp(c[0], c[1] + 'g');
  out.push(got === want ? got : 'DIFFERS ' + got + ' ' + want, c[2].replace(g, '<$&>'), String(c[2].match(g)));
}
return JSON.stringify(out);
