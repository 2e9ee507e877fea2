// Method calls entered as inline frames: the this value each callee sees
// (objects of every kind, primitives, sloppy and strict callees) at one call
// site, and methods read through a prototype memo while the prototype
// changes (a method replaced, shadowed, deleted, turned into a getter, its
// holder's values moved by many new properties), each in a loop so that the
// site's memo fills before it changes.
function show(label, f) {
  try { print(label + ': ' + f()); } catch (e) { print(label + ': ' + e.name + ' ' + e.message); }
}
function kind(t) {
  if (t === undefined || t === null) return String(t);
  return typeof t + ':' + Object.prototype.toString.call(t).slice(8, -1);
}
function sloppy() { return kind(this); }
function strict() { 'use strict'; return kind(this); }
var receivers = [{}, [1], function () {}, new Date(0), /x/, new Map(), Object('s'), Object(1)];
show('objects', function () {
  var out = [];
  for (var i = 0; i < receivers.length; i++) {
    var r = receivers[i];
    r.m = sloppy; r.n = strict;
    out.push(r.m() + '/' + r.n() + '/' + r['m']());
  }
  return out.join(' ');
});
show('primitives', function () {
  var out = [];
  [1, 'a', true, Symbol.iterator, 2n].forEach(function (p) {
    var proto = Object.getPrototypeOf(p);
    proto.m = sloppy; proto.n = strict;
    out.push(p.m() + '/' + p.n());
    delete proto.m; delete proto.n;
  });
  return out.join(' ');
});
show('plain calls', function () {
  var o = {f: sloppy, g: strict};
  var f = o.f, g = o.g;
  return [f() === kind(globalThis), g(), o.f(), o.g(), sloppy.call(null) === kind(globalThis),
          strict.call(null), strict.call(7)].join(' ');
});
function P(v) { this.v = v; }
P.prototype.get = function () { return this.v; };
P.prototype.add = function (k) { return this.v + k; };
show('prototype memo', function () {
  var a = new P(1), b = new P(2), log = [];
  for (var i = 0; i < 12; i++) {
    if (i === 3) P.prototype.get = function () { return 'new' + this.v; };
    if (i === 5) a.get = function () { return 'own'; };
    if (i === 6) delete a.get;
    if (i === 7) Object.defineProperty(P.prototype, 'get', {get: function () { var s = this; return function () { return 'getter' + s.v; }; }, configurable: true});
    if (i === 8) Object.defineProperty(P.prototype, 'get', {value: function () { return 'data' + this.v; }, writable: true, configurable: true});
    if (i === 9) for (var k = 0; k < 40; k++) P.prototype['x' + k] = k;
    if (i === 10) Object.setPrototypeOf(P.prototype, {get: function () { return 'above'; }}), delete P.prototype.get;
    log.push(a.get() + ',' + b.get() + ',' + a.add(i));
  }
  return log.join(' ');
});
show('missing method', function () {
  var o = new P(3), out = [];
  for (var i = 0; i < 4; i++) {
    if (i === 2) delete P.prototype.add;
    try { out.push(o.add(1)); } catch (e) { out.push(e.name); }
  }
  return out.join(' ');
});
