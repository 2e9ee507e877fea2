// Number formatting: the exact-value rounding of toExponential and
// toPrecision (an exact tie rounds up), the radix paths of toString, and
// the order thisNumberValue, conversion, finiteness, range.
function err(f) { try { return '' + f(); } catch (e) { return e.name + ': ' + e.message; } }
function join(a, sep) { var t = ''; for (var i = 0; i < a.length; ++i) t += (i ? (sep === undefined ? ' ' : sep) : '') + a[i]; return t; }
function items(a) {
  var i = 0;
  var next = function () { return i < a.length ? { value: a[i++], done: false } : { value: undefined, done: true }; };
  return { [sym]: function () { return { next: next }; } };
}
function s(x) { return Object.is(x, -0) ? '-0' : '' + x; }
var sym = Symbol.iterator;
print((25).toExponential(0));
print((1.005).toPrecision(3));
print((1.2345e27).toPrecision(18));
print((123.456).toExponential() + ' ' + (0.000123).toPrecision(2));
print((-255).toString(16) + ' ' + (1e21).toString('10'));
try { (1).toFixed(101) } catch (e) { print(e.name + ': ' + e.message) }
var rows = [
  [123.456, 'toExponential', undefined], [123.456, 'toExponential', 0], [123.456, 'toExponential', 2],
  [-5, 'toExponential', undefined], [0, 'toExponential', undefined], [-0, 'toExponential', 2],
  [0.00015, 'toExponential', undefined], [2.5, 'toExponential', 0], [1.45, 'toExponential', 1],
  [1.25, 'toExponential', 1], [-1.5, 'toExponential', 0], [9.5, 'toExponential', 0], [5e-324, 'toExponential', 3],
  [1.7976931348623157e308, 'toExponential', 20], [Infinity, 'toExponential', 1000], [NaN, 'toExponential', -1],
  [123.456, 'toPrecision', 4], [123.456, 'toPrecision', 2], [0.000123, 'toPrecision', 2], [1e-7, 'toPrecision', 1],
  [99.99, 'toPrecision', 3], [9.999, 'toPrecision', 2], [0, 'toPrecision', 3], [-0, 'toPrecision', 1],
  [123, 'toPrecision', 3], [123, 'toPrecision', 5], [0.000001, 'toPrecision', 2], [1e21, 'toPrecision', 3],
  [-1.5, 'toPrecision', 1], [1234.5, 'toPrecision', undefined], [NaN, 'toPrecision', 200],
  [0.5, 'toString', 2], [255, 'toString', 16], [-255.5, 'toString', 16], [1e21, 'toString', undefined],
  [1e21, 'toString', 10], [NaN, 'toString', 2], [-0, 'toString', 36],
  [1.005, 'toFixed', 2], [NaN, 'toFixed', 2], [1e21, 'toFixed', 2], [-1.5, 'toFixed', undefined],
  [1234.5, 'toLocaleString', 'de-DE'],
];
for (var i = 0; i < rows.length; ++i) {
  var r = rows[i];
  print(s(r[0]) + ' ' + r[1] + '(' + r[2] + ') = ' + err(function () { return Number.prototype[r[1]].call(r[0], r[2]); }));
}
var digits = [];
for (var p = 1; p <= 21; ++p) digits[digits.length] = (1.2345e27).toPrecision(p);
print(join(digits));
print((123.456).toExponential(100).length + ' ' + (1).toPrecision(100).length + ' ' + (0.1).toFixed(100).length);
// Errors and their order.
print(err(function () { Number.prototype.toFixed.call('1', 2); }));
print(err(function () { Number.prototype.toString.call(Object('1')); }));
print(err(function () { (1).toString(1); }) + ' | ' + err(function () { (1).toString(37); }));
print(err(function () { (1).toString(NaN); }));
print(err(function () { (1).toExponential(-1); }) + ' | ' + err(function () { (1).toExponential(Infinity); }));
print(err(function () { (1).toPrecision(0); }) + ' | ' + err(function () { (1).toPrecision(101); }));
var log = [];
var digitsObject = { valueOf: function () { log[log.length] = 'valueOf'; return 200; } };
print(err(function () { return Infinity.toExponential(digitsObject); }) + ' ' + join(log, ','));
print(err(function () { Number.prototype.toExponential.call({}, digitsObject); }) + ' ' + join(log, ','));
print(err(function () { (1).toFixed({ valueOf: function () { throw new EvalError('digits'); } }); }));
print(err(function () { (1).toPrecision(sym); }));
print((255).toString(new Number(16)) + ' ' + (255).toString(16.9) + ' ' + new Number(-8.5).toString(2));
