// Builtin calls whose arguments stay on the caller's stack, arguments-object
// and index-key reads, run under the collector's stress mode: every
// collection moves records while a builtin, or the script code it calls,
// still reads the caller's values.
var out = typeof print === 'function' ? print : function (s) { console.log(s); };

// Argument counts below, at and above what the builtin reads.
var max = Math.max, atan2 = Math.atan2, fcc = String.fromCharCode;
out([max(), max(1), max(1, 9, 3, 7, 5), atan2(1), atan2(1, 1, 99).toFixed(4)].join(' '));
out(fcc() + '|' + fcc(72, 105) + '|' + fcc(65, 66, 67, 68, 69, 70, 71, 72, 73, 74));
var list = [5, 6, 7, 6];
out([list.indexOf(), list.indexOf(6), list.indexOf(6, 2), list.lastIndexOf(6, 2, 'extra')].join(' '));

// The this value of each call form: a method, a computed method, a call
// inside another call's arguments, and a builtin stored in a variable.
var s = 'abc', k = 'concat';
out(s.concat('d', 'e') + ' ' + s[k]('!') + ' ' + s.concat(s.toUpperCase(), s.slice(1).concat('-')));
var join = Array.prototype.join;
try { join(); } catch (e) { out('plain join: ' + e.constructor.name); }
out(join.call(['x', 'y'], '+'));

// A throwing builtin: caught in the caller and in an enclosing function.
function parse(t) { return JSON.parse(t); }
var errs = [];
for (var i = 0; i < 3; i++) {
  try { parse(i === 1 ? '{"ok":1}' : '{bad'); errs.push('ok'); } catch (e) { errs.push(e.name); }
}
try { null.toString(); } catch (e) { errs.push(e.name); }
try { [1, 2].forEach(function (x) { if (x === 2) throw new RangeError('in callback ' + x); }); } catch (e) { errs.push(e.message); }
out(errs.join(','));

// Builtins that run script code while later arguments wait on the stack:
// the getters and callbacks allocate, so collections move what the builtin
// reads afterwards.
function garbage(n) { var a = []; for (var j = 0; j < n; j++) a.push({ j: j, s: 'v' + j }); return a; }
var src1 = {}, calls = 0;
Object.defineProperty(src1, 'a', { enumerable: true, get: function () { calls++; garbage(50); return 'A' + calls; } });
var assigned = Object.assign({ t: 0 }, src1, { b: ['B', garbage(3).length] }, { c: { d: 'C' } });
out(JSON.stringify(assigned));
var mapped = [1, 2, 3].map(function (x, idx, arr) { garbage(20); return String.fromCharCode(64 + x) + idx + arr.length; });
out(mapped.join(' '));
var sorted = ['pear', 'fig', 'apple', 'kiwi'].sort(function (p, q) { garbage(5); return p.length - q.length || (p < q ? -1 : 1); });
out(sorted.join(' ') + ' ' + [3, 1, 2].reduce(function (acc, x) { garbage(5); return acc.concat([x * 2]); }, []).join(''));
out([10, 20].concat([garbage(2).length], { length: 1, 0: 'no spread' }, 'tail').length);

// call, apply and bind around script callees.
function sumArgs() { var t = 0; for (var j = 0; j < arguments.length; j++) t += arguments[j]; return t; }
function pair(a, b) { return [this === undefined ? 'u' : typeof this, a, b].join(':'); }
function strictPair(a, b) { 'use strict'; return [this === undefined ? 'u' : typeof this, a, b].join(':'); }
out([sumArgs.call(null, 1, 2, 3), sumArgs.apply(null, [4, 5]), sumArgs.apply(null), sumArgs.bind(null, 6)(7, 8)].join(' '));
out([pair.call(null), pair.call(7, 1, 2, 3), strictPair.call(7, 1), strictPair.apply(undefined, [1, 2, 3]),
     pair.bind('s', 1)(), strictPair.bind(null, 1, 2, 3)(4)].join(' '));

// The arguments object: counts from none to past eight, index keys given
// as numbers and strings, out of range, written, deleted and redefined.
function describe() {
  var parts = [arguments.length];
  for (var j = -1; j <= arguments.length; j++) parts.push(arguments[j]);
  parts.push(arguments['1'], arguments['length']);
  return parts.join(',');
}
out(describe() + ' / ' + describe('a') + ' / ' + describe(1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11));
function edited(a) {
  'use strict';
  arguments[0] = 'w';
  delete arguments[1];
  Object.defineProperty(arguments, 2, { get: function () { return 'g' + arguments.length; } });
  arguments[5] = 'late';
  return [a, arguments[0], arguments[1], arguments[2], arguments[5], arguments.length].join(',');
}
out(edited(1, 2, 3) + ' / ' + edited());
function strictArgs(a) { 'use strict'; a = 9; return [a, arguments[0], arguments.length].join(','); }
out(strictArgs(1, 2) + ' ' + strictArgs());
Object.prototype[3] = 'from the prototype';
function inherited() { return arguments[3] + ' ' + arguments[0]; }
out(inherited('own'));
delete Object.prototype[3];

// Rest parameters with fewer and more arguments than named ones.
function rest(a, b) { var r = Array.prototype.slice.call(arguments, 2); return [a, b, r.length].join(','); }
function rest2(a, ...r) { return [a, r.length, r.join('+')].join(','); }
out([rest(), rest(1), rest(1, 2, 3, 4)].join(' ') + ' ' + [rest2(), rest2(1), rest2(1, 2, 3, 4)].join(' '));

// Index keys of ordinary objects: own data, an accessor, a hole answered by
// the prototype, and an object used as a sparse table.
var proto = { 2: 'p2' };
var o = Object.create(proto);
o[0] = 'zero'; o[1] = 'one';
Object.defineProperty(o, 4, { get: function () { return 'getter4'; } });
var got = [];
for (var j = 0; j < 6; j++) got.push(o[j]);
out(got.join(','));
var table = {};
for (var j = 0; j < 300; j += 7) table[j] = j * 2;
var tsum = 0;
for (var j = 0; j < 300; j++) if (table[j] !== undefined) tsum += table[j];
out(tsum);

// Many calls of each form, so that collections fall inside them.
var acc = 0;
for (var j = 0; j < 400; j++) {
  acc += max(j, 3) + sumArgs(j, 1, 2) + pair.call(null, j).length + ('x' + j).concat('y').length;
  acc += list.indexOf(j % 8) + Object.keys({ a: j, b: garbage(1) }).length;
}
out(acc);

// Bound functions with bound arguments, and call on script functions: the
// this value and the argument list each form gives the callee.
function show() {
  'use strict';
  var t = this === undefined ? 'u' : this === null ? 'n' : typeof this;
  return t + '[' + Array.prototype.join.call(arguments, ',') + ']';
}
function sloppyShow(a, b) { return (this === globalThis ? 'g' : typeof this) + ':' + a + ':' + b + ':' + arguments.length; }
var b1 = show.bind(1, 'x'), b8 = show.bind(null, 1, 2, 3, 4, 5, 6, 7, 8), b9 = show.bind(undefined, 1, 2, 3, 4, 5, 6, 7, 8, 9);
var bb = b1.bind('ignored', 'y');
out([b1(), b1('z'), b8(9), b9(10, 11), bb('w'), b1.call('other', 'q'), b8.apply(null, ['a'])].join(' '));
out([sloppyShow.bind(null, 1)(), sloppyShow.bind('s', 1)(2, 3), sloppyShow.call(), sloppyShow.call(5, 6),
     sloppyShow.call(undefined, 1, 2, 3), show.call(), show.call(null), show.call('s', 1, 2)].join(' '));
out([Function.prototype.call.call(show, 'c', 1), show.call.call(show, 0, 2), (function () { return this; }).call(7) + 1].join(' '));
var boundCalls = [];
try { Function.prototype.call.call({}, 1); } catch (e) { boundCalls.push(e.name); }
try { (class K {}).call(null); } catch (e) { boundCalls.push(e.name); }
try { show.bind(null, 1).call(null, (function () { throw new EvalError('arg'); })()); } catch (e) { boundCalls.push(e.name); }
function thrower2(n) { if (n > 1) throw new URIError('deep ' + n); return n; }
var tb = thrower2.bind(null, 2);
try { tb(); } catch (e) { boundCalls.push(e.message); }
try { thrower2.call(null, 3); } catch (e) { boundCalls.push(e.message); }
function recurse(n) { return n === 0 ? 0 : 1 + recurse.call(null, n - 1) + recurse.bind(null)(0); }
boundCalls.push(recurse(50));
var bsum = 0, addTo = function (a, b, c) { garbage(1); return a + b + (c || 0); }, add2 = addTo.bind(null, 2);
for (var j = 0; j < 200; j++) bsum += add2(j) + addTo.call(null, j, 1, 1) + add2.call(null, 1, j);
boundCalls.push(bsum);
out(boundCalls.join(','));
