// Split functions are compiled at their first call, whichever way it comes:
// from deep nesting, from a built-in's callback, as a constructor, through
// call, apply and bind, from a getter and a setter, after a collection. What
// the code around them sees of their names, text, length and name stays.
function out(label, value) { print(label + ': ' + value); }

function library() {
  var state = { calls: 0 };
  function note(kind) { state.calls++; return kind; }
  function a1(n) { function a2(m) { function a3(k) { function a4(j) { return note('deep') + (n + m + k + j); }
                                                      return a4(k + 1); }
                                     return a3(m + 1); }
                   return a2(n + 1); }
  function square(v) { return v * v; }
  function byLength(x, y) { return x.length - y.length; }
  function Point(x, y) { this.x = x; this.y = y; note('new'); }
  Point.prototype.sum = function () { return this.x + this.y; };
  function greet(greeting, mark) { return greeting + ', ' + this.name + mark; }
  function readValue() { return note('get') + ':' + this.v; }
  function writeValue(v) { this.v = v * 10; }
  function recurse(n) { return n === 0 ? 0 : 1 + recurse(n - 1); }
  function reassigned() { return 'first'; }
  function replaces() { reassigned = function () { return 'second'; }; return reassigned(); }
  function neverCalled(alpha, beta) { return alpha + beta + missing; }
  var neverExpression = function named(a) { /* kept */ };
  function thrower(x) {
    return x.missing.deeper;
  }
  return { a1, square, byLength, Point, greet, readValue, writeValue, recurse, reassigned, replaces,
           neverCalled, neverExpression, thrower, state };
}
var lib = library();

out('deep', lib.a1(1));
out('callbacks', [1, 2, 3].map(lib.square).join() + ' ' + ['ccc', 'a', 'bb'].sort(lib.byLength).join() + ' ' +
                 [3, 4].reduce(function (s, v) { return s + lib.square(v); }, 0));
var p = new lib.Point(2, 3);
out('construct', p.sum() + ' ' + (p instanceof lib.Point) + ' ' + Reflect.construct(lib.Point, [5, 6]).x);
var who = { name: 'kel' };
out('call', lib.greet.call(who, 'hi', '!') + ' ' + lib.greet.apply(who, ['yo', '?']) + ' ' +
            lib.greet.bind(who, 'hey')('.') + ' ' + Reflect.apply(lib.greet, who, ['ho', ';']));
var holder = Object.defineProperty({ v: 7 }, 'both', { get: lib.readValue, set: lib.writeValue });
holder.both = 2;
out('accessors', holder.both);
out('recursion', lib.recurse(2000));
out('replaced', lib.replaces() + ' ' + lib.reassigned());
out('never', lib.neverCalled.toString() + ' | ' + lib.neverExpression.toString() + ' | ' +
             lib.neverCalled.length + ' ' + lib.neverCalled.name + ' ' + lib.neverExpression.name);
try { lib.thrower({}); } catch (e) { out('thrown', e.name + ': ' + e.message); }
out('calls', lib.state.calls);

// Each closure of one function shares its code, compiled once.
function makers() {
  var list = [];
  for (var i = 0; i < 3; i++) list.push(function (k) { return function add(v) { return v + k; }; }(i));
  return list;
}
var adders = makers();
out('closures', adders[2](1) + ' ' + adders[0](1) + ' ' + adders[1](1));
