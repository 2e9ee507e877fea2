// expect: Return: "a,1,b,22,c,333,d|a,b|2|1|3|A,a,|a+b+c|abc|3|pq,pq,pq,pq,pq,pq,pq,own|species,match,split|ab|Ry|a|b;c|ab|1|b22,c34|2|SyntaxError"
// split and matchAll with RegExps whose species steps meet only built-in
// answers (the splitter is a copy sharing the program), beside those that
// must run the constructor's steps: Symbol.species, constructor and
// Symbol.split replaced while a loop runs, a Symbol.match getter, a
// subclass, an own constructor, a flags getter, and a pattern that fails to
// compile.
var out = [];
out.push('a1b22c333d'.split(/(\d+)/).join(','), 'a1b2c3'.split(/\d/, 2).join(','), 'x'.split(/x/).length,
         ''.split(/a/).length, '\ud83d\ude00a\ud83d\ude00'.split(/(?:)/u).length, 'AbaB'.split(/b/i).join(','),
         'a,b;c'.split(/[,;]/g).join('+'));
var r = /-/g; r.lastIndex = 3; out.push('a-b-c'.split(r).join(''), r.lastIndex);
var seen = [], log = [];
var species = Object.getOwnPropertyDescriptor(RegExp, Symbol.species);
var ctor = RegExp.prototype.constructor, split = RegExp.prototype[Symbol.split];
for (var i = 0; i < 8; i++) {
  if (i === 1) Object.defineProperty(RegExp, Symbol.species, { get: function () { log.push('species'); return RegExp; }, configurable: true });
  if (i === 2) Object.defineProperty(RegExp, Symbol.species, species);
  if (i === 3) RegExp.prototype.constructor = function F(p, f) { log.push('F' + f); return new RegExp(p, f); };
  if (i === 4) RegExp.prototype.constructor = ctor;
  if (i === 5) Object.defineProperty(RegExp.prototype, Symbol.match, { get: function () { log.push('match'); return true; }, configurable: true });
  if (i === 6) delete RegExp.prototype[Symbol.match];
  if (i === 7) RegExp.prototype[Symbol.split] = function (s) { log.push('split'); return ['own']; };
  seen.push('p1q2'.split(/\d/).join(''));
}
RegExp.prototype[Symbol.split] = split;
out.push(seen.join(','), log.join(','));
class R extends RegExp { constructor(p, f) { log.push('R' + f); super(p, f); } }
out.push('a1b'.split(new R('\\d')).join(''), log.pop());
var own = /,/; own.constructor = function (p, f) { return /;/y; };
out.push('a,b;c'.split(own).join('|'));
var flagsLog = [], fd = Object.getOwnPropertyDescriptor(RegExp.prototype, 'flags');
Object.defineProperty(RegExp.prototype, 'flags', { get: function () { flagsLog.push(1); return fd.get.call(this); }, configurable: true });
out.push('a b'.split(/ /).join(''), flagsLog.length);
Object.defineProperty(RegExp.prototype, 'flags', fd);
var all = [], g = /(\w)(\d)/g; g.lastIndex = 2;
var it = 'a1b2c3'.matchAll(g);
for (var m of it) all.push(m[0] + m.index);
out.push(all.join(','), g.lastIndex);
try { 'abc'.split(new RegExp('[')); } catch (e) { out.push(e.constructor.name); }
return out.join('|');
