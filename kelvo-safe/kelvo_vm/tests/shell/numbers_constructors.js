// Number and BigInt: the constructors, the predicates and constants, and
// BigInt's width functions and radix text.
function err(f) { try { return '' + f(); } catch (e) { return e.name + ': ' + e.message; } }
function join(a, sep) { var t = ''; for (var i = 0; i < a.length; ++i) t += (i ? (sep === undefined ? ' ' : sep) : '') + a[i]; return t; }
function items(a) {
  var i = 0;
  var next = function () { return i < a.length ? { value: a[i++], done: false } : { value: undefined, done: true }; };
  return { [sym]: function () { return { next: next }; } };
}
function s(x) { return Object.is(x, -0) ? '-0' : '' + x; }
var sym = Symbol.iterator;
print(Number(2n ** 128n + 2n ** 75n + 1n) === 2 ** 128 + 2 ** 76);
print(BigInt.asIntN(8, 255n) + ' ' + BigInt.asUintN(60, -1n) + ' ' + (255n).toString(16));
try { BigInt(1.5) } catch (e) { print(e.message) }
print(Number.isSafeInteger(2 ** 53) + ' ' + Number.MIN_VALUE);
print(Number() + ' ' + Object.is(Number(-0), -0) + ' ' + Number('  12  ') + ' ' + Number(2n ** 64n) + ' ' + Number(-(2n ** 1024n)));
print(Number(2n ** 1024n - 2n ** 970n) + ' ' + Number(2n ** 1024n - 2n ** 970n - 1n) + ' ' + Number(-(2n ** 63n) + 1n));
print(Number(2n ** 53n + 1n) + ' ' + Number(2n ** 53n + 3n) + ' ' + Number(2n ** 54n + 2n ** 64n + 1n));
var w = new Number(5);
print(typeof w + ' ' + (w.valueOf() + 1) + ' ' + (Object.getPrototypeOf(w) === Number.prototype));
print(typeof new Number(7n) + ' ' + new Number(7n).valueOf());
print(err(function () { return Number(sym); }));
print(err(function () { return Number({ valueOf: function () { return sym; } }); }));
print(join([Number.isFinite(1), Number.isFinite('1'), Number.isFinite(-Infinity), Number.isInteger(5.0),
       Number.isInteger(5.5), Number.isInteger('5'), Number.isNaN(NaN), Number.isNaN('x'),
       Number.isSafeInteger(2 ** 53 - 1), Number.isSafeInteger(-0), Number.isSafeInteger(1.5)], ","));
print(Number.MIN_VALUE / 2 + ' ' + Number.EPSILON + ' ' + Number.MAX_SAFE_INTEGER + ' ' + Number.MIN_SAFE_INTEGER + ' ' + Number.MAX_VALUE);
print(err(function () { return Number.prototype.valueOf.call(5n); }) + ' | ' + err(function () { return new Number(3).valueOf(); }));
// BigInt.
print(BigInt('0x1f') + ' ' + BigInt(' 12 ') + ' ' + (BigInt(-(2 ** 1023)) === -(2n ** 1023n)) + ' ' + typeof BigInt(2 ** 60));
print(BigInt(1e20) + ' ' + BigInt(2 ** 60) + ' ' + BigInt(-0) + ' ' + BigInt(true) + ' ' + BigInt(Number.MAX_VALUE) % 1000000n);
print(err(function () { return BigInt(); }) + ' | ' + err(function () { return BigInt(null); }));
print(err(function () { return BigInt(NaN); }) + ' | ' + err(function () { return BigInt(Infinity); }));
print(err(function () { return BigInt(sym); }) + ' | ' + err(function () { return new BigInt(1); }));
print(err(function () { return BigInt('1.5'); }));
print(join([BigInt.asIntN(8, 128n), BigInt.asUintN(8, -1n), BigInt.asUintN(0, 5n), BigInt.asIntN(1, 1n), BigInt.asIntN(64, 2n ** 63n),
       BigInt.asUintN(64, -(2n ** 64n) - 1n), BigInt.asIntN(200, -(2n ** 199n)), BigInt.asIntN(200, 2n ** 199n),
       BigInt.asUintN(2 ** 20 + 1, 5n), BigInt.asIntN(2 ** 20 + 1, -5n), BigInt.asIntN('8', 255n)], ","));
var called = false;
var bigintObject = { valueOf: function () { called = true; return 1n; } };
print(err(function () { return BigInt.asIntN(2 ** 32, bigintObject); }) + ' ' + called);
print(err(function () { return BigInt.asUintN(2 ** 32, 1n); }));
print(err(function () { return BigInt.asIntN(-1, 1n); }) + ' | ' + err(function () { return BigInt.asIntN(2 ** 53, 1n); }));
print(err(function () { return BigInt.asUintN(2 ** 20 + 1, -5n); }));
print(err(function () { return BigInt.asIntN(8, 5); }));
print((-255n).toString(16) + ' ' + (255n).toString('10') + ' ' + (2n ** 100n).toString(36) + ' ' + (-(2n ** 70n)).toString(2).length);
print(err(function () { return (1n).toString(37); }) + ' | ' + err(function () { return BigInt.prototype.toString.call(1); }));
print(Object(5n).toString(2) + ' ' + (12n).toLocaleString('de') + ' ' + BigInt.prototype.valueOf.call(Object(3n)));
print(err(function () { return BigInt.prototype.valueOf.call(5); }));
