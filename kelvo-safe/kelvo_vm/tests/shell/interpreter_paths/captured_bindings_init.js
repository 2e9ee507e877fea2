// Captured let, const and parameter-scope bindings initialised through their
// binding sites, on every call of the functions that make them: in order,
// after direct evals added or deleted names of the same record, with a
// closure reading a binding before its initialisation (the TDZ error stays),
// and in loops whose bodies make a fresh record per iteration.
function show(label, f) {
  try { print(label + ': ' + f()); } catch (e) { print(label + ': ' + e.name + ' ' + (e instanceof ReferenceError)); }
}
function four(a, b) {
  const x = a + 1; let y = b + 2; const z = x * 2; let w = y - 1;
  if (a < 0) return () => x + y + z + w;
  return () => [x, y, z, w].join(',');
}
var out = [];
for (var i = 0; i < 5; i++) out.push(four(i, 10 - i)());
show('four', () => out.join(' ') + ' ' + four(-1, 0)());
// A closure that runs before a later binding is initialised.
function early(call) {
  const first = 'f';
  const peek = () => first + later;
  if (call) return peek();
  let later = 'l';
  return peek();
}
show('early read', () => early(true));
show('late read', () => early(false));
show('late again', () => [early(false), early(false)].join(''));
// Direct evals change the record between calls: names added ahead of the
// captured ones, and deleted so that the last entry moves.
function evaled(code) {
  eval(code);
  let kept = 'k' + (typeof added === 'undefined' ? '-' : added);
  const also = kept + '!';
  var g = () => kept + also;
  if (typeof added !== 'undefined') delete added;
  let after = g() + (typeof added);
  return () => after + kept;
}
var e = [];
for (var r = 0; r < 4; r++) e.push(evaled(r % 2 ? 'var added = ' + r : '')());
show('evaled', () => e.join(' '));
// A fresh record per iteration, each capturing its own bindings.
show('loop', () => {
  var fs = [];
  for (let i = 0; i < 4; i++) { const sq = i * i; let s = 's' + sq; fs.push(() => i + ':' + sq + ':' + s); }
  return fs.map(f => f()).join(' ');
});
// Parameters with defaults that capture, and a class's captured constant.
function params(a, b = () => a, { c } = { c: 3 }) { const d = a + c; return () => [a, b(), c, d].join('/'); }
show('params', () => [params(1)(), params(2, () => 'b', { c: 5 })()].join(' '));
show('class', () => { const base = 7; class K { get v() { return base; } } let k = new K(); return k.v + (() => base)(); });
// Many calls, so that the sites settle and the collector moves records.
show('many', () => { var t = 0; for (var j = 0; j < 3000; j++) { var f = four(j, j); t += f().length; } return t; });
