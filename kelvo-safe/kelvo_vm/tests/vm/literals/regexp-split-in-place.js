// expect: Return: "a,1,b|a,1|5|a|0|0|a,b,c|abc|2|a,b,|a,-,undefined,b,undefined,_,c|x,y,z|233,252,223|3|2|a,1|3|5|5001|10001|a,b|true|pqr,pqr,pqr,pqr,pqr,pqr,pqr,pqr,pqr,pqr|exec,exec,exec,exec,exec,species,flags|ab|sub|ab|sub"
// split by RegExps whose splitter no script sees, run in place by searches
// of the RegExp's own program: limits (fractional, negative, past 2^32, NaN
// and an object whose valueOf replaces exec), empty and final matches,
// groups that do not take part, sticky and non-ASCII subjects, a split of
// more than 4,096 pieces, and the built-in steps replaced after the path ran
// (exec, Symbol.species, the flags getter, Symbol.split, a subclass).
var out = [];
var d = /(\d)/;
out.push('a1b2c3'.split(d, 3).join(','), 'a1b2c3'.split(d, 2.9).join(','), 'a1b2'.split(d, -1).length,
         'a1b2'.split(d, 4294967297).join(','), 'a1b2'.split(d, NaN).length, 'a1b2'.split(d, 0).length);
out.push('abc'.split(/(?:)/).join(','), 'abc'.split(/$/).join(','), 'abc'.split(/c/).length, 'aXbX'.split(/x/i).join(','),
         'a-b_c'.split(/(-)|(_)/).map(String).join(','), 'xaybz'.split(/[ab]/y).join(','), 'é1ü22ß'.split(/\d+/).map(function (t) { return t.charCodeAt(0); }).join(','),
         'é1ü'.split(/(?:)/).length, 'q'.split(/q/).length, 'a1b'.split(/(\d)/, 2).join(','));
var r = /;/g; r.lastIndex = 5; out.push('a;b;c'.split(r).length, r.lastIndex);
var long = new Array(5001).join('x;'); out.push(long.split(/;/).length, long.split(/(;)/).length);
var limitLog = [], exec = RegExp.prototype.exec;
var lim = { valueOf: function () { limitLog.push('limit'); RegExp.prototype.exec = function (t) { limitLog.push('exec'); return exec.call(this, t); }; return 9; } };
out.push('a1b'.split(/\d/, lim).join(','), limitLog.length > 1);
RegExp.prototype.exec = exec;
var seen = [], log = [];
var species = Object.getOwnPropertyDescriptor(RegExp, Symbol.species);
var fd = Object.getOwnPropertyDescriptor(RegExp.prototype, 'flags');
for (var i = 0; i < 10; i++) {
  if (i === 2) RegExp.prototype.exec = function (t) { log.push('exec'); return exec.call(this, t); };
  if (i === 3) RegExp.prototype.exec = exec;
  if (i === 4) Object.defineProperty(RegExp, Symbol.species, { get: function () { log.push('species'); return RegExp; }, configurable: true });
  if (i === 5) Object.defineProperty(RegExp, Symbol.species, species);
  if (i === 6) Object.defineProperty(RegExp.prototype, 'flags', { get: function () { log.push('flags'); return fd.get.call(this); }, configurable: true });
  if (i === 7) Object.defineProperty(RegExp.prototype, 'flags', fd);
  seen.push('p1q2r'.split(/\d/).join(''));
}
out.push(seen.join(','), log.join(','));
class Sub extends RegExp { exec(t) { log.push('sub'); return super.exec(t); } }
out.push('a1b'.split(new Sub('\\d')).join(''), log.pop());
var own = /\d/; own.exec = function (t) { log.push('own'); return null; };
out.push('a1b'.split(own).join(''), log.pop());
return out.join('|');
