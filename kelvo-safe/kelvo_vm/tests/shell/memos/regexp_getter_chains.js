// replace, match, split and the "flags" getter skip the flag getters while a
// RegExp's chain holds the built-in ones. Each probe runs warm (several times,
// so that the remembered chain is used), after every change of an own
// property, of %RegExp.prototype%, of %Object.prototype%, of a prototype
// replaced or made a dictionary, and on subclasses; the getters' calls are
// logged, so a skipped read that a script could see shows. The expected
// output is the generic path's (node agrees on every answer; it reads
// "global" and "unicode" where replace and match here read "flags").
var log = [];
function probe(make) {
  var out;
  for (var i = 0; i < 4; i++) {
    log.length = 0;
    var g = make('\\d', 'g'), plain = make(',', '');
    g.lastIndex = 3;
    out = [
      'a1b22c'.replace(g, '#'), g.lastIndex,
      JSON.stringify('a1b22c'.match(g)), g.lastIndex,
      JSON.stringify('x,y,,z'.split(plain)),
      JSON.stringify('x1y'.split(g)),
      g.flags, plain.flags, make('q', 'dimsuy').flags,
      'a1b22c'.replace(g, function (d) { return '<' + d + '>'; }),
    ].join(' ') + (log.length ? ' log=' + log.join(',') : '');
  }
  return out;
}
function lit(p, f) { return new RegExp(p, f); }
function show(what, make) { print(what + ': ' + probe(make || lit)); }

show('plain');
var RP = RegExp.prototype, OP = Object.prototype;
var saved = {};
['flags', 'global', 'ignoreCase', 'multiline', 'dotAll', 'unicode', 'unicodeSets', 'sticky', 'hasIndices'].forEach(
    function (k) { saved[k] = Object.getOwnPropertyDescriptor(RP, k); });
function logged(k) {
  var d = saved[k];
  return { get: function () { log.push(k); return d.get.call(this); }, configurable: true };
}
function restore(k) { Object.defineProperty(RP, k, saved[k]); }

// Each getter replaced by a logging one in turn, then put back.
['flags', 'global', 'ignoreCase', 'multiline', 'dotAll', 'unicode', 'unicodeSets', 'sticky', 'hasIndices'].forEach(
    function (k) {
      Object.defineProperty(RP, k, logged(k));
      show('logged ' + k);
      restore(k);
      show('restored ' + k);
    });

// A getter that answers something else.
Object.defineProperty(RP, 'global', { get: function () { log.push('global!'); return false; }, configurable: true });
show('global answers false');
restore('global');

// A getter deleted: the read falls through to %Object.prototype%.
delete RP.sticky;
show('sticky deleted');
Object.defineProperty(OP, 'sticky', { get: function () { log.push('Object sticky'); return true; }, configurable: true });
show('sticky on Object.prototype');
delete OP.sticky;
restore('sticky');
show('sticky back');

// A data property in place of a getter, then written.
Object.defineProperty(RP, 'ignoreCase', { value: true, writable: true, configurable: true });
show('ignoreCase data');
RP.ignoreCase = 0;
show('ignoreCase written');
restore('ignoreCase');

// exec replaced by plain assignment (a data property's value changes in
// place), then put back.
var exec = RP.exec;
RP.exec = function (s) { log.push('exec'); return exec.call(this, s); };
show('exec replaced');
RP.exec = exec;
show('exec back');

// Own properties of the RegExp: a data "flags", a logging flag getter, an
// own exec.
show('own flags', function (p, f) { var r = new RegExp(p, f); Object.defineProperty(r, 'flags', { value: 'y' }); return r; });
show('own multiline getter', function (p, f) {
  var r = new RegExp(p, f);
  Object.defineProperty(r, 'multiline', { get: function () { log.push('own multiline'); return false; } });
  return r;
});
show('own exec', function (p, f) {
  var r = new RegExp(p, f);
  r.exec = function (s) { log.push('own exec'); return exec.call(this, s); };
  return r;
});
// An own property that shadows nothing: the layout differs, the answers do not.
show('own other', function (p, f) { var r = new RegExp(p, f); r.tag = 1; return r; });
show('plain again');

// Prototypes replaced: an object on the chain with its own getter, and one
// whose getters are the built-in ones.
var mid = Object.create(RP);
Object.defineProperty(mid, 'dotAll', { get: function () { log.push('mid dotAll'); return true; } });
show('prototype with dotAll', function (p, f) { return Object.setPrototypeOf(new RegExp(p, f), mid); });
var bare = Object.create(RP);
show('prototype without getters', function (p, f) { return Object.setPrototypeOf(new RegExp(p, f), bare); });
Object.defineProperty(bare, 'unicode', { get: function () { log.push('bare unicode'); return false; }, configurable: true });
show('that prototype gains unicode', function (p, f) { return Object.setPrototypeOf(new RegExp(p, f), bare); });
delete bare.unicode;
show('and loses it', function (p, f) { return Object.setPrototypeOf(new RegExp(p, f), bare); });
Object.setPrototypeOf(bare, Object.create(RP, {
  hasIndices: { get: function () { log.push('deep hasIndices'); return false; } } }));
show('its prototype replaced', function (p, f) { return Object.setPrototypeOf(new RegExp(p, f), bare); });

// A prototype made a dictionary by many adds and deletes, then given a getter.
var dict = Object.create(RP);
for (var i = 0; i < 40; i++) dict['k' + i] = i;
for (i = 0; i < 40; i += 2) delete dict['k' + i];
show('dictionary prototype', function (p, f) { return Object.setPrototypeOf(new RegExp(p, f), dict); });
Object.defineProperty(dict, 'global', { get: function () { log.push('dict global'); return true; }, configurable: true });
show('dictionary gains global', function (p, f) { return Object.setPrototypeOf(new RegExp(p, f), dict); });
delete dict.global;
dict.k99 = 1;
show('dictionary loses it', function (p, f) { return Object.setPrototypeOf(new RegExp(p, f), dict); });

// Subclasses: with and without their own getters.
class Quiet extends RegExp {}
show('subclass', function (p, f) { return new Quiet(p, f); });
class Loud extends RegExp {
  get global() { log.push('Loud global'); return super.global; }
  get flags() { log.push('Loud flags'); return super.flags; }
}
show('subclass with getters', function (p, f) { return new Loud(p, f); });

// %RegExp.prototype% itself as the receiver of the flags getter, and
// objects that are not RegExps.
print('prototype flags: ' + JSON.stringify(RP.flags));
var fake = { global: true, sticky: 1, hasIndices: 'yes', unicode: 0 };
print('object flags: ' + saved.flags.get.call(fake));
try { saved.flags.get.call(1); } catch (e) { print('number flags: ' + e.constructor.name); }
show('plain at the end');
