// The steps around one exec or test call: lastIndex read and written as the
// flags ask, a user exec found on the object or its prototype, a stopped run.
function p() {
  var o = '';
  for (var i = 0; i < arguments.length; i++) {
    var a = arguments[i];
    o += (i ? ' ' : '') + (typeof a == 'string' ? a : JSON.stringify(a));
  }
  print(o);
}
function fails(f) {
  try { return 'no error ' + JSON.stringify(f()); } catch (e) { return e.name; }
}

// Without g or y lastIndex is left alone, whatever it holds.
var plain = /b/; plain.lastIndex = 7;
p(plain.test('abc'), plain.lastIndex, plain.exec('abc').index, plain.lastIndex, plain.test('x'), plain.lastIndex);
// g and y start at lastIndex and leave it at the match's end, or 0.
[/b/g, /b/y, /b/gy].forEach(function (re) {
  var out = [];
  for (var i = 0; i < 5; i++) out.push(re.test('abcb'), re.lastIndex);
  re.lastIndex = 1; var m = re.exec('abcb'); out.push(m && m.index, re.lastIndex);
  re.lastIndex = 4; out.push(re.test('abcb'), re.lastIndex);
  re.lastIndex = 5; out.push(re.test('abcb'), re.lastIndex, re.exec('abcb'), re.lastIndex);
  p(re.flags, out);
});
// An empty match at the end, and lastIndex equal to the length.
var empty = /$/g; empty.lastIndex = 3; p(empty.test('abc'), empty.lastIndex, empty.test('abc'), empty.lastIndex);
// lastIndex values the record does not hold as an index.
[-1, 1.7, '2', 4294967294, 4294967295, 4294967296, 2 ** 53, Infinity, NaN, null, true].forEach(function (v) {
  var re = /a/g; re.lastIndex = v;
  var t = re.test('aaa'), after = re.lastIndex;
  re.lastIndex = v;
  var m = re.exec('aaa');
  p(String(v), t, after, m && m.index, re.lastIndex);
});
// valueOf is called once a call, for every flag set.
[/a/, /a/g, /a/y].forEach(function (re) {
  var calls = 0;
  re.lastIndex = { valueOf: function () { calls++; return 1; } };
  var t = re.test('aa');
  var li = typeof re.lastIndex;
  re.lastIndex = { valueOf: function () { calls++; return 1; } };
  var m = re.exec('aa');
  p(re.flags, t, li, m && m.index, calls, typeof re.lastIndex);
});
// A frozen RegExp: the write of g or y throws, on a match and on a failure;
// without them nothing is written.
[/a/, /a/g, /a/y].forEach(function (re) {
  Object.freeze(re);
  p(re.flags, fails(function () { return re.test('a'); }), fails(function () { return re.test('b'); }),
    fails(function () { return re.exec('a'); }), re.lastIndex);
});
var frozenPast = /a/g; frozenPast.lastIndex = 9; Object.freeze(frozenPast);
p(fails(function () { return frozenPast.test('a'); }), frozenPast.lastIndex);
// A user exec: own, on the prototype, RegExp.prototype.exec replaced, a subclass's.
var own = /a/; var seen = [];
own.exec = function (s) { seen.push(s); return null; };
p(own.test('a'), seen);
var Sub = class extends RegExp { exec(s) { seen.push('sub:' + s); return super.exec(s); } };
var sub = new Sub('a', 'g');
p(sub.test('ba'), sub.lastIndex, sub.test('ba'), sub.lastIndex, seen);
var original = RegExp.prototype.exec;
RegExp.prototype.exec = function (s) { seen.push('proto:' + s); return { length: 0 }; };
p(/z/.test('a'), /z/g.test('b'), fails(function () { return /z/.exec('c'); }), seen);
RegExp.prototype.exec = function () { return 1; };
p(fails(function () { return /a/.test('a'); }));
RegExp.prototype.exec = original;
p(/a/.test('a'), /a/g.exec('ba').index);
// test on an object with an exec of its own.
p(RegExp.prototype.test.call({ exec: function () { return {}; } }, 'x'),
  fails(function () { return RegExp.prototype.exec.call({}, 'x'); }));
// The subject is converted before the steps; a non-ASCII subject from lastIndex.
var u = /é(.)/g; u.lastIndex = 2;
p(u.test({ toString: function () { return 'aéxéy'; } }), u.lastIndex, u.exec('aéxéy'), u.lastIndex);
var uy = /\u{1F600}/uy; uy.lastIndex = 1; p(uy.test('x\u{1F600}'), uy.lastIndex, uy.test('x\u{1F600}'), uy.lastIndex);
// Match arrays of every shape through the same steps.
var d = /(?<x>a)(b)?/dg; var md = d.exec('zab');
p(md, md.index, md.groups.x, d.lastIndex);
p(/(a)|(b)/.exec('b'), /(a)|(b)/g.exec('xa'));
// Last (its lines are the engine's own: the step budget stops the run). A
// run stopped by the budget throws and leaves lastIndex as it was.
var heavy = /(a*)*b/g; heavy.lastIndex = 1;
p(fails(function () { return heavy.test('a'.repeat(40)); }), heavy.lastIndex);
p(fails(function () { return heavy.exec('a'.repeat(40)); }), heavy.lastIndex, heavy.test('aab'), heavy.lastIndex);
