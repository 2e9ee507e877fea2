// The short paths of string building and reading against what they stand
// for: ToInt32 of doubles, String.fromCharCode with Integer arguments, the
// joining of two short strings (surrogate halves meeting at the seam),
// join with an empty separator, and method reads on string primitives
// after String.prototype and Object.prototype change.
function p() { print([].slice.call(arguments).join(' ')); }

var doubles = [2147483648, 4294967296, 4294967301, -1.5, -2147483649, 9007199254740994, 9223372036854775808,
               -9223372036854775808, 9223372036854774784, -9223372036854774784, 1e20, -1e20, 0.5, -0, NaN, Infinity,
               -Infinity, 4294967295.9, -4294967296.5, 18446744073709551616, 1.7976931348623157e308, 5e-324];
for (var i = 0; i < doubles.length; i++) {
  var d = doubles[i];
  p('int32', d, d | 0, d >>> 0, d << 1, d >> 1, d & -1, d ^ 0, ~d);
}

var order = [];
var tracked = { valueOf: function () { order.push('valueOf'); return 0x42; } };
var calls = [
  [65, 66], [0xD83D, 0xDE00], [0xDE00, 0xD83D], [-1, 65536 + 65], [3.7, 66], ['67', 68], [tracked, 69],
  [0x10041, 0x20042], [-0, 0x41], [97, 98, 99, 100, 101, 102, 103, 104], [97, 98, 99, 100, 101, 102, 103, 104, 105],
  [0xE9, 0xFC, 0x65E5], [0xD83D, 0xDE00, 0xD83D], [0x41, tracked, 0x43],
];
for (i = 0; i < calls.length; i++) {
  var s = String.fromCharCode.apply(null, calls[i]);
  var units = [];
  for (var k = 0; k < s.length; k++) units.push(s.charCodeAt(k).toString(16));
  p('fromCharCode', JSON.stringify(calls[i].map(String)), s.length, units.join(','), s === String.fromCharCode.apply(null, calls[i]));
}
p('valueOf calls', order.length);

var lead = String.fromCharCode(0xD83D), trail = String.fromCharCode(0xDE00);
var pairs = [
  [lead, trail], [trail, lead], [lead, 'x'], ['x', trail], ['abc', 'defg'], ['abcd', 'efgh'], ['\u00e9', '\u00fc'],
  ['ab' + lead, trail + 'cd'], ['a', ''], ['', 'b'], ['\u65e5', '\u672c\u8a9e'], [lead, lead + trail],
];
for (i = 0; i < pairs.length; i++) {
  var a = pairs[i][0], b = pairs[i][1], joined = a + b;
  var cps = [];
  for (var j = 0; j < joined.length; j++) {
    var cp = joined.codePointAt(j);
    cps.push(cp.toString(16));
    if (cp > 0xFFFF) j++;
  }
  p('concat', i, joined.length, cps.join(','), joined === [a, b].join(''), joined === a.concat(b),
    joined.slice(a.length) === b, joined.indexOf(b) >= 0);
}
var built = '';
for (i = 0; i < 10; i++) built = built + (i % 2 ? lead : trail);
p('alternating', built.length, built.codePointAt(1).toString(16), built === [trail, lead, trail, lead, trail, lead, trail, lead, trail, lead].join(''));

var lists = [
  ['a', 'b', 'c'], [1, 2.5, -0, NaN], [null, 'x', undefined, true], ['a', , 'b'], [[1, 2], [3]], [lead, trail],
  [lead, 'x', trail], [], [''], ['', ''], [{ toString: function () { return 'T'; } }, 'U'],
];
// Strings between conversions that make new strings: the slots are read
// again after each conversion.
var mixed = [];
for (i = 0; i < 300; i++) mixed.push(i % 3 ? 'k' + i : i + 0.25);
mixed.push(lead, trail, 1e21, 'end');
lists.push(['x', 1.5, 'y', 1e21, lead, trail, 'z']);
var dashed = '', plain = '';
for (i = 0; i < mixed.length; i++) {
  dashed += (i ? '-' : '') + mixed[i];
  plain += mixed[i];
}
p('join mixed', mixed.join('-') === dashed, mixed.join('') === plain, mixed.join('-').length, mixed.join('').length);
for (i = 0; i < lists.length; i++) p('join', i, JSON.stringify(lists[i].join('')), JSON.stringify(lists[i].join('-')), lists[i].join('').length);

function reads() {
  var out = [];
  for (var n = 0; n < 20; n++) {
    var s = 'abc';
    out = [typeof s.charAt, typeof s.foo, s.length, typeof s.hasOwnProperty, s.constructor === String];
    try { out.push(s.charAt(1)); } catch (e) { out.push(e.constructor.name); }
  }
  return out.join(' ');
}
p('reads', reads());
var charAt = String.prototype.charAt;
String.prototype.charAt = function (i) { return 'replaced' + i; };
p('replaced', reads());
delete String.prototype.charAt;
p('deleted', reads());
Object.prototype.charAt = function () { return 'from Object'; };
p('on Object.prototype', reads());
delete Object.prototype.charAt;
String.prototype.charAt = charAt;
String.prototype.foo = 1;
p('added', reads());
delete String.prototype.foo;
Object.defineProperty(String.prototype, 'charAt', { get: function () { return function () { return 'getter'; }; }, configurable: true });
p('getter', reads());
Object.defineProperty(String.prototype, 'charAt', { value: charAt, writable: true, configurable: true });
p('restored', reads());
