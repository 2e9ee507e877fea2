// A direct eval keeps the names of the scopes around it reachable, but only
// the scope that calls it (up to its var scope) and the scopes inside it
// read names at run time: elsewhere references stay static and must still
// see what an eval writes through them.
var SCALE = 3, OFFSET = 4, shadowed = 'global';
function f(x) { return x * SCALE + OFFSET; }
function neverCalled(src) { return eval(src); }
var s = 0;
for (var i = 0; i < 50; i++) s = (s + f(i)) & 0xffff;
print('static global reads: ' + s);

// The calling function's own references, a block's and a closure's, made
// before the eval ran, see the var it declares over the global.
function declares(src) {
  var early = function () { return shadowed; };
  var before = shadowed;
  { eval(src); }
  var inner = function () { return shadowed; };
  return [before, shadowed, early(), inner()].join();
}
print('eval var over a global: ' + declares('var shadowed = "local"') + ' / ' + shadowed);
print('eval without the var: ' + declares('1'));
function strictDeclares() { 'use strict'; eval('var shadowed = "strict"'); return shadowed; }
print('strict eval keeps its var: ' + strictDeclares());
function catchDeclares() { try { throw 1; } catch (e) { eval('var shadowed = "caught"'); } return shadowed; }
print('eval var from a catch block: ' + catchDeclares() + ' / ' + shadowed);
// A global the eval declares at the top of the script, seen by a function
// compiled before it ran.
function readsLate() { return typeof late === 'undefined' ? 'absent' : late; }
print('before top-level eval: ' + readsLate());
eval('var late = "declared"');
print('after top-level eval: ' + readsLate());

// An inner function's eval reads and writes the outer function's locals;
// the outer function's own (static) references see its writes.
function outer() {
  var count = 1, log = [];
  function bump(src) { return eval(src); }
  log.push(count);
  bump('count += 10');
  log.push(count);
  bump('var count = 99');  // the inner function's own var
  log.push(count, bump('count'));
  var arrow = (src) => eval(src);
  arrow('count = 7; var arrowVar = 1');
  log.push(count, typeof arrowVar);
  return log.join();
}
print('outer locals through an inner eval: ' + outer());

// An arrow's eval sees the enclosing function's this and arguments.
function holder() { return ((src) => eval(src))('this.tag + ":" + arguments[0]'); }
print('arrow eval this and arguments: ' + holder.call({ tag: 't' }, 'a0'));

// Closures made in a loop, each reading a binding an eval may write.
function loopClosures() {
  var fs = [];
  for (var k = 0; k < 3; k++) {
    let j = k;
    fs.push(function (src) { if (src) eval(src); return j; });
  }
  return [fs[0](), fs[1]('j = 10'), fs[1](), fs[2]('var j = 5; j')].join();
}
print('loop closures: ' + loopClosures());

// A generator and an async function that call eval between suspensions.
function* gen() {
  var v = 1;
  yield v + SCALE;
  eval('var SCALE = 100');
  yield v + SCALE;
  yield eval('v + OFFSET');
}
print('generator: ' + Array.from(gen()).join() + ' / ' + SCALE);
async function asyncEval() {
  var a = await 1;
  eval('var OFFSET = 40');
  a += await OFFSET;
  return a + f(0);
}
asyncEval().then(function (v) { print('async: ' + v + ' / ' + OFFSET); });
