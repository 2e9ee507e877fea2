// JSON.parse: the error messages with their UTF-16 positions, the values of
// numbers, strings and member names, and the nesting limit.
function show(label, f) {
  try { print(label + ': ' + f()); } catch (e) { print(label + ': ' + e.name + ': ' + e.message); }
}
function repeat(s, n) { var r = ''; for (var i = 0; i < n; i++) r += s; return r; }
function keysOf(o) { var r = ''; for (var k in o) r += (r ? '|' : '') + k; return r; }
var cases = [
  ['empty', ''], ['spaces', ' \t\r\n '], ['trailing comma', '[1,]'], ['object trailing comma', '{"a":1,}'],
  ['leading zero', '01'], ['leading zero in array', '[01]'], ['raw tab', '["a\tb"]'], ['bad escape', '"ab\\x"'],
  ['two-byte letter', '["\u00e9", x]'], ['supplementary', '["\ud83d\ude00", x]'], ['lone surrogate', '[\ud800]'],
  ['truncated escape', '"\\u12'], ['bad hex digit', '"\\u12g4"'], ['unterminated', '"abc'], ['bare minus', '-'],
  ['minus letter', '-x'], ['point without digit', '1.e5'], ['exponent without digit', '1e+'], ['tru', 'tru'],
  ['trUe', 'trUe'], ['nul', 'nulL'], ['single quote', "'a'"], ['missing colon', '{"a" 1}'], ['unquoted name', '{a:1}'],
  ['missing comma', '[1 2]'], ['two values', '1 2'], ['after object', '{} x'], ['vertical tab', '\u000b1'],
  ['no-break space', '\u00a01'], ['open array', '[1,'], ['open object', '{"a":'], ['plus sign', '+1'],
  ['hex', '0x10'], ['end of name', '{"a'], ['Infinity', 'Infinity'], ['empty name then end', '{"":1'],
];
for (var i = 0; i < cases.length; i++) show(cases[i][0], (function (t) { return function () { return JSON.parse(t); }; })(cases[i][1]));
show('no argument', function () { return JSON.parse(); });
show('text converted', function () { return JSON.parse({ toString: function () { return '[7]'; } })[0]; });

// Values
print(Object.is(JSON.parse('-0'), -0) + ' ' + JSON.parse('1e400') + ' ' + JSON.parse('-1e400') + ' ' + Object.is(JSON.parse('-1e-400'), -0));
print(JSON.parse('"\\ud83d\\ude00"').length + ' ' + (JSON.parse('"\\ud83d\\ude00"') === '\u{1F600}'));
print(JSON.parse('"\\ud83d"').length + ' ' + (JSON.parse('"\\ud83d"') === '\ud83d') + ' ' + (JSON.parse('"\\uDE00x"') === '\ude00x'));
print((JSON.parse('"\\ud83d\ude00"') === '\u{1F600}') + ' ' + JSON.parse('"\\u0041\\/\\b\\f\\n\\r\\t\\"\\\\"').length);
print(JSON.parse('123456789012345') + ' ' + JSON.parse('1234567890123456') + ' ' + JSON.parse('123456789012345678') + ' ' + JSON.parse('-9007199254740993'));
print(JSON.parse('0.1') + ' ' + JSON.parse('-2.5E-3') + ' ' + JSON.parse('1e2') + ' ' + JSON.parse('5e-324') + ' ' + JSON.parse('0e99999999999999999999'));
print(JSON.parse(' [ true , false , null , "" , {} , [] ] ').length + ' ' + JSON.parse('"caf\u00e9 \u{1F600}"'));
var o = JSON.parse('{"a":1,"b":2,"a":3}'), s = ''; for (var k in o) s += k; print(s + ' ' + o.a);
var p = JSON.parse('{"__proto__":1}');
print((Object.getPrototypeOf(p) === Object.prototype) + ' ' + keysOf(p) + ' ' + p.__proto__);
var keys = JSON.parse('{"-01":1,"007":2,"7":3,"-7":4,"-0":5,"1e3":6,"":7,"9007199254740992":8}');
print(keysOf(keys) + ' ' + typeof Object.getOwnPropertyNames(keys)[0]);
var nested = JSON.parse('{"x":[1,{"y":[[],{}]}],"z":null}');
print(nested.x[1].y.length + ' ' + Array.isArray(nested.x[1].y[0]) + ' ' + nested.z);

// Nesting
show('5000 arrays', function () { return typeof JSON.parse(repeat('[', 5000) + '1' + repeat(']', 5000)); });
show('5001 arrays', function () { return JSON.parse(repeat('[', 5001) + '1' + repeat(']', 5001)); });
show('5001 with empty innermost', function () { return typeof JSON.parse(repeat('[', 5001) + repeat(']', 5001)); });
show('5001 objects', function () { return JSON.parse(repeat('{"a":', 5001) + '1' + repeat('}', 5001)); });
show('100000 arrays', function () { return JSON.parse(repeat('[', 100000)); });

// Reviver
var order = '';
var revived = JSON.parse('{"a":[1,{"b":2}],"c":3}', function (k, v) {
  order += '|' + k + (typeof v === 'object' ? '' : '=' + v);
  return typeof v === 'number' ? v + 100 : v;
});
print(order + ' ' + revived.a[0] + ' ' + revived.a[1].b + ' ' + revived.c);
show('reviver answers undefined', function () { return JSON.parse('{"a":[1,2]}', function () {}); });
show('reviver deletes', function () { var o = JSON.parse('{"a":1,"b":2}', function (k, v) { return k === 'a' ? undefined : v; }); return keysOf(o) + ' ' + ('a' in o); });
show('holder is this', function () { var s = ''; JSON.parse('{"x":1}', function (k, v) { s += k === '' ? typeof this[''] : this.x; return v; }); return s; });
show('keys taken once', function () { var o = JSON.parse('{"a":1,"b":2}', function (k, v) { if (k === 'a') this.z = 9; return k === 'z' ? 0 : v; }); return keysOf(o) + ' ' + o.z; });
show('array length taken once', function () { var s = ''; JSON.parse('[1,2,3]', function (k, v) { s += '|' + k + ':' + (typeof v === 'object' ? 'object' : v); if (k === '0') this.length = 1; return v; }); return s; });
show('reviver throws', function () { return JSON.parse('[1]', function () { throw new RangeError('from reviver'); }); });
show('non-function reviver', function () { return JSON.parse('[5]', {})[0]; });
show('refused define ignored', function () { var o = JSON.parse('{"a":{"b":1,"c":2}}', function (k, v) { if (k === 'b') { Object.defineProperty(this, 'b', {configurable: false}); Object.defineProperty(this, 'c', {configurable: false}); return 5; } return k === 'c' ? undefined : v; }); return o.a.b + ' ' + o.a.c; });
