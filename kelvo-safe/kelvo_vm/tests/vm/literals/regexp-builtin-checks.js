// expect: Return: "0:true;b;a<bb>c<b>;bb,b;1;a/c/;bb1b4|true;b;a<bb>c<b>;bb,b;1;a/c/;bb1b4 1:true;b;a<bb>c<b>;bb,b;1;a/c/;bb1b4|true;b;a<bb>c<b>;bb,b;1;a/c/;bb1b4 2:true;B;a<BB>c<B>;BB,B;1;a/c/;BB1B4|true;b;a<bb>c<b>;bb,b;1;a/c/;BB1B4 3:true;b;a<bb>c<b>;bb,b;1;a/c/;bb1b4|true;b;a<bb>c<b>;bb,b;1;a/c/;bb1b4 4:true;b;a<bb>c<b>;bb,b;1;a/c/;bb1b4|true;b;a<bb>c<b>;bb,b;1;a/c/;bb1b4 5:true;b;a<bb>c<b>;bb,b;1;a/c/;bb1b4|true;b;a<bb>c<b>;bb,b;1;a/c/;bb1b4|50|true;[x];a<[x]>;[x],[x];1;a/b/;[x]1[x]3 true;x;a<x>b<x>;x,x;1;a/b/;x1x3 true true true;[x];a<[x]>;[x],[x];1;a/b/;[x]1[x]3 true;x;a<x>b<x>;x,x;1;a/b/;x1x3 true true true;[x];a<[x]>;[x],[x];1;a/b/;[x]1[x]3 true;x;a<x>b<x>;x,x;1;a/b/;x1x3 true true true;[x];a<[x]>;[x],[x];1;a/b/;[x]1[x]3 true;x;a<x>b<x>;x,x;1;a/b/;x1x3 true true|82|azq,,false,ayy,mine:aqqz,,false,mine:aqqy,azq,,false,ayy,azq,i,yes,ayy||a+b+c,a+b,a+b+c,a+b,a+b+c,a+b|species,species,species,sym:y|x+y+,x0y0,own+xoyo+,x0y0,own+xoyo+,own:xoyo"
// The built-in checks of the RegExp methods, made once a call, while loops
// run them over RegExps whose exec is overridden on the instance and on the
// prototype (then put back), subclasses with an exec of their own, a
// replaced Symbol.replace and flag getter, and species constructors for
// Symbol.split; each round calls test, exec, replace, match, search, split
// and matchAll on the same RegExps.
var out = [];
var proto = RegExp.prototype, exec = proto.exec, replace = proto[Symbol.replace];
var calls = 0;
function round(re, s) {
  re.lastIndex = 0;
  var parts = [re.test(s), String(re.exec(s)), s.replace(re, '<$&>'), String(s.match(re)), s.search(re),
               s.split(re).join('/')];
  if (re.global) parts.push(Array.from(s.matchAll(re), function (m) { return m[0] + m.index; }).join(''));
  return parts.join(';');
}
var plain = /b+/g, inst = /b+/g, seen = [];
for (var i = 0; i < 6; i++) {
  if (i === 1) inst.exec = function (s) { calls++; return exec.call(this, s); };
  if (i === 2) proto.exec = function (s) { calls++; var m = exec.call(this, s); if (m) m[0] = m[0].toUpperCase(); return m; };
  if (i === 3) proto.exec = exec;
  if (i === 4) delete inst.exec;
  seen.push(i + ':' + round(plain, 'abbcb') + '|' + round(inst, 'abbcb'));
}
out.push(seen.join(' '), calls);
class Upper extends RegExp {
  exec(s) { var m = super.exec(s); if (m) m[0] = '[' + m[0] + ']'; return m; }
}
class Counting extends RegExp {}
var sub = [], up = new Upper('x', 'g'), counting = new Counting('x', 'g');
for (var i = 0; i < 4; i++) {
  if (i === 2) Counting.prototype.exec = function (s) { calls++; return exec.call(this, s); };
  sub.push(round(up, 'axbx'), round(counting, 'axbx'), up instanceof Upper, counting.constructor === Counting);
}
out.push(sub.join(' '), calls);
var swapped = [], r = /q/;
for (var i = 0; i < 4; i++) {
  if (i === 1) proto[Symbol.replace] = function (s, v) { return 'mine:' + s + v; };
  if (i === 2) proto[Symbol.replace] = replace;
  if (i === 3) Object.defineProperty(proto, 'ignoreCase', { get: function () { return 'yes'; }, configurable: true });
  swapped.push('aqq'.replace(r, 'z'), r.flags, r.ignoreCase, 'aqq'.replace(/q/g, 'y'));
}
delete proto.ignoreCase;
out.push(swapped.join(','), /q/.ignoreCase);
var species = [], made = [];
class Splitter extends RegExp {
  static get [Symbol.species]() { made.push('species'); return RegExp; }
}
class Plain extends RegExp {}
var sp = new Splitter(',', 'g'), pl = new Plain('-');
for (var i = 0; i < 3; i++) {
  if (i === 1) pl.constructor = function (src, flags) { made.push('ctor:' + flags); return new RegExp(src, flags); };
  if (i === 2) pl.constructor = { [Symbol.species]: function (src, flags) { made.push('sym:' + flags); return new RegExp(src, flags); } };
  species.push('a,b,c'.split(sp).join('+'), 'a-b-c'.split(pl, 2).join('+'));
}
out.push(species.join(','), made.join(','));
var own = /o/g, owned = [];
for (var i = 0; i < 3; i++) {
  if (i === 1) own[Symbol.split] = function (s, lim) { return ['own', s, lim]; };
  if (i === 2) own[Symbol.replace] = function (s) { return 'own:' + s; };
  owned.push('xoyo'.split(own).join('+'), 'xoyo'.replace(own, '0'));
}
out.push(owned.join(','));
return out.join('|');
