// A call site whose callee changes kind between runs (builtins with and
// without a fast path, declined fast paths, call and apply, a generator's
// next, proxies and bound functions), and closure variables read through
// several records, run under the collector's stress mode so that records
// move between the reads.
var out = typeof print === 'function' ? print : function (s) { console.log(s); };

function* counter() { var n = 0; while (true) n += (yield n) || 1; }
var gen = counter();
var nextOf = gen.next;
var callees = [
  Math.max,                               // fast path, answered or declined by its arguments
  Math.imul,                              // no fast path
  ''.charCodeAt,                          // fast path on the this value
  [].push,                                // fast path of one argument
  Object.prototype.hasOwnProperty,        // fast path on an object this value
  Function.prototype.call,                // call of the this value
  Function.prototype.apply,
  nextOf,                                 // a generator's next
  new Proxy(Math.min, {}),                // a proxy of a builtin
  Math.min.bind(null, 2),                 // a bound builtin
  function (a, b) { return 'script:' + a + ',' + b; },
];
var receivers = ['hello', [1, 2], { a: 1, 1: 'x' }, gen, Math.abs, 7];
var argsets = [[], [1], [3, 5], ['4', 2], [1.5, -2], [0, 'a', 3], [{ valueOf: function () { return 9; } }, 2]];
var seen = [];
for (var r = 0; r < 3; r++) {
  for (var c = 0; c < callees.length; c++) {
    var f = callees[c];
    for (var t = 0; t < receivers.length; t++) {
      for (var a = 0; a < argsets.length; a++) {
        var args = argsets[a], self = receivers[t], v;
        try {
          // The plain, method and spread forms of the same callee.
          if (a % 3 === 0) v = f.call(self, args[0], args[1]);
          else if (a % 3 === 1) { var holder = { m: f, self: self }; v = holder.m(args[0], args[1]); }
          else v = f(args[0], args[1], args[2]);
        } catch (e) {
          v = e.constructor.name;
        }
        if (v && typeof v === 'object') v = Array.isArray(v) ? '[' + v.length + ']' : 'done' in v ? 'step' : 'obj';
        else if (typeof v === 'function') v = 'fn';
        seen.push(String(v));
      }
    }
    // Arrays the push fast path grew, and the generator's count, stay visible.
    if (r === 0 && c === 3) seen.push(receivers[1].length);
  }
}
out(seen.length + ' ' + seen.slice(0, 60).join(' '));
out(seen.slice(60, 200).join(' '));
out(seen.slice(200, 420).join(' '));
out(seen.slice(420).join(' ').length + ' ' + seen.slice(-40).join(' '));

// A builtin read from a getter each time: the callee's record is read after
// the getter ran (and after the collections it caused).
var calls = 0;
var viaGetter = {};
Object.defineProperty(viaGetter, 'm', { get: function () { calls++; var junk = []; for (var i = 0; i < 20; i++) junk.push({ i: i }); return calls % 2 ? Math.max : Math.min; } });
var picked = [];
for (var i = 0; i < 8; i++) picked.push(viaGetter.m(i, 4, 'x'.length));
out(picked.join(' ') + ' ' + calls);

// Functions whose push fast path meets a frozen array, a length at its
// limit and an array with a setter on its prototype.
var frozen = Object.freeze([1]);
var results = [];
try { frozen.push(2); } catch (e) { results.push(e.constructor.name); }
var big = []; big.length = 4294967295;
try { big.push(1); } catch (e) { results.push(e.constructor.name); }
Object.defineProperty(Array.prototype, 5, { set: function (x) { results.push('setter ' + x); }, configurable: true });
var holes = [0, 1, 2, 3, 4];
holes.push('five');
results.push(holes.length, holes.hasOwnProperty(5));
delete Array.prototype[5];
out(results.join(' '));

// Closure reads through blocks, function records and loops, with each
// record's table grown by names the outer code adds later.
function outer(seed) {
  var base = seed;
  let shadow = 'outer';
  function middle(step) {
    var acc = base;
    {
      let shadow = 'block' + step;
      const inner = function (k) {
        var s = 0;
        for (let i = 0; i < k; i++) {
          let j = i * step;
          s += base + acc + j + shadow.length;
          if (i === 2) { var grown = []; for (var g = 0; g < 30; g++) grown.push('g' + g); }
        }
        return s + ':' + shadow;
      };
      acc += step;
      return inner;
    }
  }
  var fns = [];
  for (var k = 1; k <= 3; k++) fns.push(middle(k));
  base += 100;
  return fns.map(function (fn, idx) { return fn(idx + 4); }).join(' ') + ' ' + shadow;
}
out(outer(1) + ' | ' + outer(7));

// A read before its binding is initialised, reads through a with object and
// a sloppy eval that adds a var to the function, between warm runs.
function mixed(obj) {
  var log = [];
  var read = function () { return later; };
  for (var i = 0; i < 3; i++) { try { log.push(read()); } catch (e) { log.push(e.constructor.name); } }
  let later = 'init';
  for (var i = 0; i < 3; i++) log.push(read());
  var x = 'fn x';
  var viaWith = function () { with (obj) { return x; } };
  log.push(viaWith());
  obj.x = 'with x';
  log.push(viaWith());
  var late = function () { return typeof y === 'undefined' ? 'no y' : y; };
  log.push(late());
  eval('var y = "eval y"');
  log.push(late());
  return log.join(',');
}
out(mixed({}));

// Math.floor, ceil, abs, max and min on both sides of their short forms:
// fractions either side of zero, integral doubles, -0, the safe range's
// edges, NaN and infinities, heap numbers and other argument counts.
function show(v) { return Object.is(v, -0) ? '-0' : String(v); }
var samples = [0.5, -0.5, 1.5, -1.5, -0.999, 0.001, 2, -2, 3.0, -0, 0, 4503599627370495.5, -4503599627370495.5,
  9007199254740991, -9007199254740991, 9007199254740993, 1e300, -1e-300, NaN, Infinity, -Infinity, 2147483647.5, -2147483648.5];
var rows = [];
for (var i = 0; i < samples.length; i++) {
  var x = samples[i], y = samples[(i + 5) % samples.length];
  rows.push([Math.floor(x), Math.ceil(x), Math.abs(x), Math.max(x, y), Math.min(x, y), Math.max(x), Math.min(x, y, 1)].map(show).join(','));
}
out(rows.join(' '));
var sum = 0;
for (var i = 0; i < 2000; i++) sum += Math.floor(i / 7 - 100.5) + Math.ceil(-i / 3) - Math.max(i * 0.25, 10.5);
out(show(sum) + ' ' + show(Math.ceil(-0.25)) + ' ' + show(Math.floor(-0)) + ' ' + show(Math.max(-0, 0)) + ' ' + show(Math.min(0, -0)));
