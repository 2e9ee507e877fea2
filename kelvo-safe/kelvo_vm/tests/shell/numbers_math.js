// Math: the special values, the conversion order and rooting of the
// functions with several arguments, hypot's rescaling and the exact sum.
function err(f) { try { return '' + f(); } catch (e) { return e.name + ': ' + e.message; } }
function join(a, sep) { var t = ''; for (var i = 0; i < a.length; ++i) t += (i ? (sep === undefined ? ' ' : sep) : '') + a[i]; return t; }
function items(a) {
  var i = 0;
  var next = function () { return i < a.length ? { value: a[i++], done: false } : { value: undefined, done: true }; };
  return { [sym]: function () { return { next: next }; } };
}
function s(x) { return Object.is(x, -0) ? '-0' : '' + x; }
var sym = Symbol.iterator;
print(Math.max() + ' ' + Math.min() + ' ' + Object.is(Math.min(0, -0), -0));
print(Math.hypot(3, 4) + ' ' + isFinite(Math.hypot(1e200, 1e200)) + ' ' + (Math.hypot(1e-200, 1e-200) > 0));
print(Math.sumPrecise(items([0.1, 0.2, 0.3])) + ' ' + Math.sumPrecise(items([1e308, 1e308, -1e308])));
print(Math.clz32(1) + ' ' + Math.imul(4294967295, 5) + ' ' + Math.fround(5.05));
var rows = [
  ['acosh', 1], ['acosh', -Infinity], ['acosh', Infinity], ['asin', -0], ['asin', 1.5], ['asinh', -0], ['asinh', -Infinity],
  ['atan', Infinity], ['atan', -Infinity], ['atan', -0], ['atanh', -0], ['atanh', 1], ['atanh', -1],
  ['atanh', 1.0000000000000002], ['cbrt', -8], ['cbrt', -0], ['cosh', -Infinity], ['cosh', -0], ['exp', -Infinity],
  ['exp', -0], ['expm1', -Infinity], ['expm1', -0], ['fround', 5.5], ['fround', 1e300], ['fround', -0],
  ['fround', NaN], ['log', -0], ['log', -Infinity], ['log', 1], ['log', -1], ['log1p', -1], ['log1p', -2], ['log1p', -0],
  ['log10', 1000], ['log10', -0], ['log2', 8], ['log2', -Infinity], ['sinh', -0], ['sinh', -Infinity], ['tan', -0],
  ['tan', Infinity], ['tanh', Infinity], ['tanh', -Infinity], ['tanh', -0], ['clz32', 0], ['clz32', -1],
  ['clz32', 4294967296.5], ['clz32', NaN], ['clz32', '8'], ['floor', -0.5], ['ceil', -0.5], ['floor', -0], ['sign', -3],
  ['sign', -0], ['sqrt', -1], ['sqrt', -0], ['sqrt', -Infinity], ['cos', 0], ['sin', Infinity], ['sin', -0],
  ['round', -0.5], ['round', 2.5], ['trunc', -0.5], ['abs', -0], ['acos', 2], ['acos', 1],
];
var out = [];
for (var i = 0; i < rows.length; ++i) out[out.length] = rows[i][0] + '(' + s(rows[i][1]) + ')=' + s(Math[rows[i][0]](rows[i][1]));
print(join(out));
print(Math.atanh(0.5) === 0.5 * Math.log1p(2) ? 'atanh by log1p' : 'atanh differs');
print(join([Math.imul(2147483647, 2), Math.imul('3', {}), s(Math.atan2(-0, 1)), Math.atan2(1, -Infinity), Math.pow(2, 0.5),
       Math.pow(NaN, 0), s(Math.pow(-0, 3)), Math.max(1, NaN), s(Math.max(-0, 0)), Math.max(1, '3', 2)], ","));
print(join([Math.hypot(), s(Math.hypot(-0, -0)), Math.hypot(NaN, Infinity), Math.hypot(NaN, 1), Math.hypot(1e200, 1e200),
       Math.hypot(1e-200, 1e-200), Math.hypot(1e308, 1e308), Math.hypot(3, 4, '12'), Math.hypot(-Infinity, NaN)], ","));
// Conversion order.
var log = [];
function tracked(name, value) { return { valueOf: function () { log[log.length] = name; return value; } }; }
function thrower(name) { return { valueOf: function () { log[log.length] = name; throw new EvalError(name); } }; }
print(err(function () { return Math.max(NaN, thrower('a')); }) + ' ' + join(log, ','));
log = [];
print(Math.max(1, tracked('five', 5), 3) + ' ' + Math.min(tracked('x', 2), -1, tracked('y', 0)) + ' ' + join(log, ','));
log = [];
print(err(function () { return Math.max(1, thrower('t'), tracked('after', 1)); }) + ' ' + join(log, ','));
log = [];
print(err(function () { return Math.pow(tracked('base', 2), sym); }) + ' ' + join(log, ','));
print(err(function () { return Math.pow(sym, 2); }) + ' | ' + err(function () { return Math.pow(2n, 1); }));
log = [];
print(err(function () { return Math.hypot(1, thrower('h'), tracked('later', 2)); }) + ' ' + join(log, ','));
log = [];
print(err(function () { return Math.atan2(thrower('y'), tracked('x', 1)); }) + ' ' + join(log, ','));
log = [];
print(Math.imul(tracked('a', 3), tracked('b', 4)) + ' ' + Math.atan2(tracked('y', 0), tracked('x', -1)) + ' ' + join(log, ','));
print(err(function () { return Math.sin(sym); }) + ' | ' + err(function () { return Math.abs(1n); }));
// Math.sumPrecise.
print(join([s(Math.sumPrecise(items([]))), s(Math.sumPrecise(items([-0, -0]))), s(Math.sumPrecise(items([-0, 0]))), Math.sumPrecise(items([Infinity, -Infinity])),
       Math.sumPrecise(items([Infinity, 1, Infinity])), Math.sumPrecise(items([-Infinity, NaN])), Math.sumPrecise(items([1e308, 1e308])),
       Math.sumPrecise(items([1e308, 1e308, -1e308, -1e308, 5])), Math.sumPrecise(items([1, 1e100, 1, -1e100])),
       Math.sumPrecise(items([0.1, 0.2])), s(Math.sumPrecise(items([5e-324, -5e-324]))),
       Math.sumPrecise(items([2 ** 53, 1, 2 ** -60])) === 2 ** 53 + 2, Math.sumPrecise(items([2 ** 53, 1])) === 2 ** 53,
       Math.sumPrecise(items([1.7976931348623157e308, 2 ** 970])), Math.sumPrecise(items([1.7976931348623157e308, 2 ** 970, -5e-324]))], ","));
var many = [];
for (var k = 0; k < 3000; ++k) many[many.length] = k % 2 ? 0.1 : -0.3;
print(Math.sumPrecise(items(many)));
many[many.length] = 1e300;
many[many.length] = -1e300;
print(Math.sumPrecise(items(many)));
print(err(function () { return Math.sumPrecise(); }) + ' | ' + err(function () { return Math.sumPrecise(null); }));
print(err(function () { return Math.sumPrecise(5); }) + ' | ' + err(function () { return Math.sumPrecise({ [Symbol.iterator]: 1 }); }));
print(err(function () { return Math.sumPrecise(items([1, '2'])); }) + ' | ' + err(function () { return Math.sumPrecise(items([1n])); }));
var closed = 0;
var iterable = { [Symbol.iterator]: function () {
  return { next: function () { return { value: 'x', done: false }; }, return: function () { closed++; return {}; } };
} };
print(err(function () { return Math.sumPrecise(iterable); }) + ' closed ' + closed);
var failing = { [Symbol.iterator]: function () {
  return { next: function () { throw new EvalError('step'); }, return: function () { closed++; return {}; } };
} };
print(err(function () { return Math.sumPrecise(failing); }) + ' closed ' + closed);
print(err(function () { return Math.sumPrecise({ [Symbol.iterator]: function () { return { next: 3 }; } }); }));
print(Math.random() >= 0 && Math.random() < 1);
