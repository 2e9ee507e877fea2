// Runs of binding instructions made in one step: a single captured var at a
// function's entry, captured let and const of a body after its pattern and
// default parameters, a block's per iteration, and a run into a record that
// already holds names (a direct eval's). Parameter scope rules stay: a
// default sees earlier parameters and meets later ones uninitialised, a
// closure in a default sees the parameter scope and not the body's vars,
// and an eval in a default declares into a scope of its own. (Arguments
// objects are unmapped here in every function.)
var print = typeof print === 'function' ? print : console.log;
function show(label, f) {
  try { print(label + ': ' + f()); } catch (e) { print(label + ': ' + e.name); }
}
var Config = { location: 0, distance: 100 };
// One captured var at the entry, then one captured const.
function oneVar(t) { var len = t.length; return () => len; }
function oneConst(t) { const len = t.length; return () => len * 2; }
show('one var', () => [oneVar('abc')(), oneVar('')(), oneVar('xy')()].join(','));
show('one const', () => [oneConst('abc')(), oneConst('abcd')()].join(','));
// Destructured options with defaults, captured lets and consts after them.
function search(text, { location = Config.location, distance = Config.distance, strict = false } = {}) {
  const len = text.length;
  let best = location;
  const score = (e, at) => (strict ? e : e / len + Math.abs(best - at) / distance);
  for (let i = 0; i < len; i++) if (text[i] === 'a') { best = i; break; }
  return score(1, 2).toFixed(4) + '@' + best;
}
show('search', () => [search('xxa'), search('abc', { distance: 10 }), search('q', { strict: true }), search('bba', { location: 7 })].join(' '));
// A closure reading a captured let before its initialisation.
function tdz(first) {
  const peek = () => later;
  if (first) return peek();
  let later = 'ok';
  return peek();
}
show('tdz before', () => tdz(true));
show('tdz after', () => tdz(false));
// Defaults see earlier parameters; a later one is uninitialised.
function earlier(a, b = a + 1, { c = b * 2 } = {}) { const s = [a, b, c]; return () => s.join('/'); }
show('earlier', () => [earlier(1)(), earlier(1, 5)(), earlier(1, undefined, { c: 0 })()].join(' '));
function later(a = b, b = 2) { return a + b; }
show('later', () => later());
// A closure in a default sees the parameter, not the body's var of the same name.
var x = 'outer';
function closureDefault(x = 'param', f = () => x) { var x = 'body'; const g = () => x; return f() + ',' + g(); }
show('closure default', () => closureDefault());
function closureDefaultOuter(f = () => typeof y, { z = 1 } = {}) { var y = 'body'; const k = () => y + z; return f() + ',' + k(); }
show('closure default outer', () => closureDefaultOuter());
// An eval in a default declares its var in a scope of its own.
function evalDefault(a = eval('var q = 5; q'), b = () => typeof q) { const r = a; return [r, b(), typeof q].join(','); }
show('eval default', () => evalDefault());
// A direct eval in the body adds names ahead of the body's lexical run.
function evalBody(code) {
  eval(code);
  const k = typeof added === 'undefined' ? '-' : added;
  let m = k + '!';
  return (() => k + m)();
}
show('eval body', () => [evalBody('var added = 1'), evalBody(''), evalBody('var added = 2')].join(' '));
// A block's run per iteration: each closure keeps its own bindings.
show('blocks', () => {
  var fs = [];
  for (var i = 0; i < 4; i++) { const sq = i * i; let s = 's' + sq; fs.push(() => sq + s); }
  return fs.map((f) => f()).join(' ');
});
// A write to the arguments object leaves the captured parameter as it was.
function unmappedDefault(a = 0) { arguments[0] = 'm'; const k = () => a; return k(); }
function unmappedPattern({ a }) { arguments[0] = 'm'; const k = () => a; return k(); }
function unmappedStrict(a) { 'use strict'; arguments[0] = 'm'; const k = () => a; return k(); }
show('arguments', () => [unmappedDefault(1), unmappedPattern({ a: 1 }), unmappedStrict(1)].join(','));
// Many calls, so that the runs settle and the collector moves records.
show('many', () => {
  var t = 0;
  for (var j = 0; j < 3000; j++) t += search('ab' + j, { distance: j + 1 }).length + oneConst('x'.repeat(j % 7))();
  return t;
});
