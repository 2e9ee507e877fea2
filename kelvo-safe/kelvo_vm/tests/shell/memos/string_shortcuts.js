// The string shortcuts against the general steps (the same expected output
// runs with --string-generic): method reads on string primitives through the
// heap's memo of %String.prototype%'s slots, with the method replaced, an
// own property added, deleted, turned into a getter and shadowed, another
// realm's primitives, and a read site that meets strings and objects; `+`
// of strings and of a string and a number near the 4096-byte edge, with
// surrogate halves joined at the seam; code units of long texts whose
// index is built over ASCII runs of every length around eight bytes.
var out = (typeof print === 'function') ? print : function (s) { console.log(s); };
function p() { out([].slice.call(arguments).join(' ')); }
function show(v) { return typeof v === 'string' ? JSON.stringify(v) : String(v); }

var short = 'abc', long = 'abcdefghijklmnopqrstuvwxyz', rope = '';
for (var i = 0; i < 40; i++) rope += 'r' + i;
var texts = [short, long, rope, '\u00e9t\u00e9', 'a\ud83d\ude00b'];
function reads(tag) {
  var r = [];
  for (var k = 0; k < texts.length; k++) {
    var s = texts[k];
    r.push(s.charAt(1) + s.charCodeAt(2) + s.slice(1, 3) + s.indexOf('b') + s.length + typeof s.foo);
  }
  p(tag, JSON.stringify(r));
}
reads('plain');
reads('again');

// The same slot written: the memo reads it again.
var charAt = String.prototype.charAt, charCodeAt = String.prototype.charCodeAt;
String.prototype.charAt = function (i) { return '<' + i + '>'; };
reads('charAt replaced');
String.prototype.charAt = charAt;
reads('charAt back');
// A new key changes the backing object's shape.
String.prototype.foo = 42;
reads('foo added');
delete String.prototype.foo;
reads('foo deleted');
Object.defineProperty(String.prototype, 'charCodeAt', {
  get: function () { return function () { return 'getter'; }; }, configurable: true
});
reads('charCodeAt getter');
delete String.prototype.charCodeAt;
try { 'x'.charCodeAt(0); } catch (e) { p('charCodeAt deleted', e.constructor.name); }
Object.defineProperty(String.prototype, 'charCodeAt', {
  value: function (i) { return 'data' + i; }, writable: false, configurable: true
});
reads('charCodeAt read-only');
Object.defineProperty(String.prototype, 'charCodeAt', { value: charCodeAt, writable: true });
reads('charCodeAt back');
// Keys added through computed names (no read site's cache written): the
// backing object's shape and storage change under the memo.
for (var c = 0; c < 40; c++) String.prototype['k' + c] = c;
reads('keys added');
for (var c = 0; c < 40; c += 2) delete String.prototype['k' + c];
reads('keys deleted');
// Object.prototype's methods stay found through the chain.
Object.prototype.bar = 'onObject';
p('from Object.prototype', 'x'.bar, long.bar, 'x'.hasOwnProperty('0'), long.hasOwnProperty('length'));
String.prototype.bar = 'onString';
p('shadowed', 'x'.bar, long.bar);
delete String.prototype.bar;
delete Object.prototype.bar;
p('both deleted', typeof 'x'.bar);

// One read site meeting strings, objects and numbers in turn.
function m(v) { return v.slice; }
var oslice = { slice: 'own' };
p('mixed site', [short, oslice, long, 7, oslice, rope, [1, 2]].map(function (v) {
  var f = m(v); return typeof f === 'function' ? (f === String.prototype.slice ? 'S' : f === Array.prototype.slice ? 'A' : 'F') : show(f);
}).join(''));

// Another realm's primitives read that realm's String.prototype.
if (typeof $262 !== 'undefined') {
  var other = $262.createRealm().global;
  other.String.prototype.charAt = function () { return 'other'; };
  var otherRead = other.Function('s', 'return s.charAt(0) + s.length;');
  p('realms', otherRead('abc'), 'abc'.charAt(0), otherRead(long), long.charAt(0), otherRead('xyz'));
}

// Code units at edge positions.
var probe = 'a\ud83d\ude00\u00e9' + long + '\u65e5';
var at = [-1, 0, 1, 2, 3, 4, 0.5, 2.9, -0.5, NaN, Infinity, -Infinity, probe.length - 1, probe.length, 2 ** 32, '1', undefined];
p('charCodeAt', at.map(function (i) { return show(probe.charCodeAt(i)); }).join(','));
p('charAt', at.map(function (i) { return show(probe.charAt(i)); }).join(','));
p('index', at.map(function (i) { return show(probe[i]); }).join(','));

// `+` of strings and numbers.
var parts = ['', 'a', 'abcdefg', 'abcdefgh', long, rope, '\ud83d', '\ude00', 'x\ud83d', '\ude00y'];
var nums = [0, -0, 1, -7, 1.5, 2 ** 53, 1e21, 1 / 3, NaN, Infinity];
var sums = [];
for (var a = 0; a < parts.length; a++) {
  for (var b = 0; b < parts.length; b++) {
    var j = parts[a] + parts[b];
    sums.push(j.length + ':' + j.charCodeAt(j.length - 1));
  }
  for (var n = 0; n < nums.length; n++) {
    var x = parts[a] + nums[n], y = nums[n] + parts[a];
    sums.push(x.length + x.slice(-3), y.length + y.slice(0, 3));
  }
}
p('sums', JSON.stringify(sums));
p('joined pair', ('\ud83d' + '\ude00').length, ('\ud83d' + '\ude00') === '\ud83d\ude00', ('x\ud83d' + '\ude00y').codePointAt(1));
p('other operands', 'a' + 1n, 1n + 'a', 'a' + null, undefined + 'a', 'a' + true,
  'a' + { valueOf: function () { return 5; } }, { toString: function () { return 'T'; } } + 'a', 'a' + [1, 2]);
try { 'a' + Symbol('s'); } catch (e) { p('symbol', e.constructor.name); }
// Lengths around the edge where the limit checks come in.
var big = 'abcdefghij'.repeat(409);
var edges = [];
for (var d = 0; d < 12; d++) {
  var piece = 'xxxxxxxxxxxx'.slice(0, d);
  var l = big + piece, r = piece + big, e = big + d, f = (d * 1111) + big;
  edges.push(l.length, r.length, e.length, f.length, l.charCodeAt(l.length - 1), f.slice(0, 6));
}
p('edges', edges.join(','));
var grow = big.slice(0, 4070);
for (var g = 0; g < 40; g++) grow += g % 3 === 0 ? g : '\u00e9';
p('grown', grow.length, grow.charCodeAt(4075), grow.slice(4070, 4090), grow.indexOf('39'));

// Long non-ASCII texts (past 64 bytes, so that their index is built) with
// ASCII runs of 0 to 17 bytes between characters.
function runs(width) {
  var s = '\u00e9';
  for (var q = 0; q < 8; q++) s += 'abcdefghijklmnopq'.slice(0, width) + (q % 3 === 0 ? '\ud83d\ude00' : q % 3 === 1 ? '\u00e9' : '\u65e5');
  return s + 'z'.repeat(40) + '\u00e9';
}
var tables = [];
[0, 1, 2, 7, 8, 9, 15, 16, 17].forEach(function (w) {
  var t = runs(w), h = 0;
  for (var u = 0; u < t.length; u++) h = (h * 31 + t.charCodeAt(u)) >>> 0;
  tables.push(w + ':' + t.length + ':' + h + ':' + t.charCodeAt(t.length - 42) + ':' + t.indexOf('\u65e5'));
});
p('tables', tables.join(' '));
