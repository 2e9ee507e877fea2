// Appends into a growing string, interleaved with every kind of use, and
// replace with string and RegExp patterns, its substitutions and its method
// look-up after the RegExp's chain changes.
var out = (typeof print === 'function') ? print : function (s) { console.log(s); };
function show(label, v) { out(label + ': ' + JSON.stringify(v)); }

// Appends used as keys, compared, measured and indexed after every step.
(function () {
  var s = 'prefix-', o = {}, seen = [];
  for (var i = 0; i < 300; i++) {
    s += String.fromCharCode(97 + i % 26);
    if (i % 37 === 0) { o[s] = i; seen.push(s.length + ':' + s.charCodeAt(s.length - 1) + ':' + s[s.length - 1]); }
    if (i % 53 === 0) s += i;
  }
  var t = 'prefix-';
  for (i = 0; i < 300; i++) { t += String.fromCharCode(97 + i % 26); if (i % 53 === 0) t += i; }
  show('equal', [s === t, s < t + 'a', t + 'a' > s, s.length, s.slice(-12)]);
  show('keys', Object.keys(o).map(function (k) { return k.length + '=' + o[k]; }));
  show('seen', seen);
  var copy = s; s += '!'; show('copy untouched', [copy.length, s.length, copy.slice(-3), s.slice(-3)]);
  var u = copy + '?'; show('branch', [u.slice(-3), s.slice(-3), copy.slice(-3), u === s]);
  var key = '';
  for (i = 0; i < 40; i++) { key += 'k'; o[key] = i; }
  show('grown key', [o['kkkkkkkkkk'], o[key], key in o, ('k'.repeat(40)) in o, o[key.slice(1)]]);
})();

// Surrogate halves appended one at a time join into one code point.
(function () {
  var s = 'start of a longer text ';
  var pairs = [];
  for (var i = 0; i < 20; i++) {
    s += '\uD83D';
    pairs.push(s.length);
    s += String.fromCharCode(0xDE00 + i);
  }
  show('pairs', [s.length, s.codePointAt(23).toString(16), s.charCodeAt(23).toString(16), s.charCodeAt(24).toString(16)]);
  show('same as literal', s === 'start of a longer text ' + '\uD83D\uDE00\uD83D\uDE01' + s.slice(27));
  var lone = 'abcdefghij' + '\uD800';
  var later = lone + 'x';
  show('lone', [lone.length, later.length, later.charCodeAt(10).toString(16), encodeURIComponent(later.slice(11))]);
  var back = '\uDC00' + 'abcdefghijk';
  var front = '\uD801' + back;
  show('prepend pair', [front.length, front.codePointAt(0).toString(16), back.charCodeAt(0).toString(16)]);
  var r = ''; for (i = 0; i < 10; i++) r += i % 2 ? '\uDE00' : '\uD83D';
  show('alternating', [r.length, Array.from(r).length, r === '\uD83D\uDE00'.repeat(5)]);
})();

// Code units of texts over 64 bytes mixing ASCII, two-, three- and
// four-byte characters and lone surrogates, read at every index.
(function () {
  var chunks = ['ab', '\u00e9', '\u65e5', '\uD83D\uDE00', '\uD800', 'xyz', '\uDFFF', '\u00ff\u0100'];
  var sums = [];
  for (var n = 0; n < 8; n++) {
    var s = 'lead text that is long enough to pass sixty-four bytes: ';
    for (var i = 0; i < 12 + n; i++) s += chunks[(i * 3 + n) % chunks.length];
    var sum = 0, pos = 0;
    for (i = 0; i < s.length; i++) { sum = (sum * 31 + s.charCodeAt(i)) >>> 0; pos += s.codePointAt(i) > 0xFFFF ? 1 : 0; }
    sums.push(s.length + ':' + sum + ':' + pos + ':' + s.slice(-4).length + ':' + s.indexOf('\u65e5') + ':' + s.charCodeAt(s.length - 1).toString(16));
  }
  show('mixed code units', sums);
  var ascii = 'plain ascii text over sixty-four bytes, read unit by unit to the end.';
  var a = 0; for (i = 0; i < ascii.length; i++) a = (a * 33 + ascii.charCodeAt(i)) >>> 0;
  show('ascii code units', [ascii.length, a, ascii.charCodeAt(ascii.length), ascii.charCodeAt(-1)]);
})();

// The length limit still throws a RangeError, and the string is unchanged.
(function () {
  var s = 'abcdefgh';
  try { s += 'x'.repeat(Math.pow(2, 31)); out('no error'); } catch (e) { show('too long', [e instanceof RangeError, s]); }
})();

// replace with a string pattern.
show('string patterns', [
  'a.b.c'.replace('.', '$$'), 'a.b.c'.replace('.', '[$&]'), 'a.b.c'.replace('.', "[$`|$']"),
  'a.b.c'.replace('.', '$0$1$<n>'), 'abc'.replace('', '-'), 'abc'.replaceAll('', '-'),
  'a.b.c'.replaceAll('.', '$$'), 'aaa'.replaceAll('aa', 'b'), 'abc'.replace('x', 'y'),
  'x-y'.replace('-', function (m, p, s) { return '[' + m + p + s + ']'; }),
  'long text with a needle in it'.replace('needle', 'pin'), '\uD83D\uDE00x'.replace('x', '$'),
  'a$b'.replace('$', '$$$'),
]);

// replace with RegExp patterns and every substitution.
show('regexp patterns', [
  'John Smith'.replace(/(\w+)\s(\w+)/, '$2, $1'), 'abc'.replace(/b/, '$0'), 'abc'.replace(/(b)/, '$10'),
  'abc'.replace(/(b)/, '$01'), 'abc'.replace(/(b)/, '$2'), 'abc'.replace(/(b)/, '$00'),
  'abcdefghijkl'.replace(/(a)(b)(c)(d)(e)(f)(g)(h)(i)(j)(k)/, '$11-$10-$1-$111'),
  'abc'.replace(/(?<x>b)/, '[$<x>]'), 'abc'.replace(/(?<x>b)/, '[$<y>]'), 'abc'.replace(/(b)/, '[$<x>]'),
  'abc'.replace(/(?<x>b)/, '[$<x]'), 'abc'.replace(/b/, "$`$'$&$$"), 'a<b>&"c"'.replace(/[<>&"]/g, '#'),
  'aaa'.replace(/a*/g, '-'), 'abc'.replace(/x*/g, '-'), '\uD83D\uDE00'.replace(/(?:)/gu, '-'),
  '\uD83D\uDE00'.replace(/(?:)/g, '-'), 'abc'.replace(/B/gi, 'x'), 'a1b2c3'.replace(/\d/g, function (d, i) { return '<' + d * 2 + '@' + i + '>'; }),
  'x'.replace(/(y)?x/, function (m, g) { return String(g); }), 'aXbX'.replaceAll(/x/gi, '$&$&'),
  '1-2'.replace(/(?<a>\d)-(?<b>\d)/, function () { var g = arguments[arguments.length - 1]; return g.b + g.a; }),
]);

// Global and sticky RegExps read and leave lastIndex as the standard says.
(function () {
  var g = /o/g; g.lastIndex = 5;
  var r1 = 'foo boo'.replace(g, '0');
  var y = /o/y; y.lastIndex = 1;
  var r2 = 'foo boo'.replace(y, '0'), l2 = y.lastIndex;
  var r3 = 'foo boo'.replace(y, '0'), l3 = y.lastIndex;
  y.lastIndex = 3;
  var r4 = 'foo boo'.replace(y, '0'), l4 = y.lastIndex;
  var gy = /o/gy; gy.lastIndex = 4;
  var r5 = 'foo boo'.replace(gy, '0'), l5 = gy.lastIndex;
  var p = /o/; p.lastIndex = 3;
  var r6 = 'foo'.replace(p, '0'), l6 = p.lastIndex;
  show('lastIndex', [r1, g.lastIndex, r2, l2, r3, l3, r4, l4, r5, l5, r6, l6]);
})();

// The method found on the RegExp's chain follows every change to it.
(function () {
  var re = /a/g, results = [];
  function run(label) { results.push(label + '=' + 'banana'.replace(re, 'o')); }
  run('builtin');
  var original = RegExp.prototype[Symbol.replace];
  RegExp.prototype[Symbol.replace] = function (s, r) { return 'proto(' + s + ',' + r + ')'; };
  run('replaced on prototype');
  re[Symbol.replace] = function (s) { return 'own(' + s + ')'; };
  run('own');
  delete re[Symbol.replace];
  run('own deleted');
  RegExp.prototype[Symbol.replace] = original;
  run('restored');
  Object.defineProperty(re, Symbol.replace, { get: function () { results.push('getter ran'); return original; }, configurable: true });
  run('own getter');
  delete re[Symbol.replace];
  Object.setPrototypeOf(re, Object.create(RegExp.prototype, { [Symbol.replace]: { value: function () { return 'middle'; } } }));
  run('middle prototype');
  Object.setPrototypeOf(re, new Proxy(RegExp.prototype, { get: function (t, k, rcv) { if (k === Symbol.replace) results.push('trap'); return Reflect.get(t, k, rcv); } }));
  run('proxy prototype');
  Object.setPrototypeOf(re, RegExp.prototype);
  run('back');
  RegExp.prototype[Symbol.replace] = undefined;
  run('undefined method');
  delete RegExp.prototype[Symbol.replace];
  run('deleted method');
  Object.defineProperty(RegExp.prototype, Symbol.replace, { value: original, writable: true, configurable: true });
  run('defined again');
  class R extends RegExp { [Symbol.replace](s, r) { return 'sub:' + super[Symbol.replace](s, r); } }
  results.push('subclass=' + 'banana'.replace(new R('n', 'g'), 'N'));
  try { 'x'.replace({ [Symbol.replace]: 42 }, 'y'); } catch (e) { results.push('not callable ' + (e instanceof TypeError)); }
  results.push('object method=' + 'x'.replace({ [Symbol.replace]: function (s, r) { return s + r; } }, 'y'));
  show('method lookup', results);
})();
