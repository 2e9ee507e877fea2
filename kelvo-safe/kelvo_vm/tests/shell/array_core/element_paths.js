// Array elements read and written by constant and computed keys, compound
// assignments on elements, and the cases the element shortcuts must leave to
// the full paths: holes, accessors, frozen and read-only elements,
// prototypes with indexed elements, length changes mid-loop, strings. Run
// with a collection at every stress point.
var out = (typeof print === 'function') ? print : function (s) { console.log(s); };
function text(v) {
  if (Array.isArray(v)) { var s = []; for (var i = 0; i < v.length; i++) s.push(i in v ? text(v[i]) : '<hole>'); return '[' + s.join(',') + ']'; }
  return typeof v === 'string' ? JSON.stringify(v) : String(v);
}
function show(label, v) { out(label + ': ' + text(v)); }

// Plain dense arrays: constant keys, computed keys, ++/--/+= on elements.
(function () {
  var a = [5, 6, 7], c = [0, 0, 0];
  for (var i = 0; i < 30; i++) {
    a[0] = a[0] + 1; a[2] = a[1] * 2;
    c[i % 3]++; c[(i + 1) % 3] -= 2; c[2] += i;
  }
  show('dense', [a, c, a[0], a[3]]);
})();

// Holes read through the prototype, and a prototype with indexed elements.
(function () {
  var h = [1, , 3];
  var seen = [];
  for (var i = 0; i < 4; i++) seen.push(h[i], h[1]);
  Array.prototype[1] = 'proto';
  for (var j = 0; j < 3; j++) seen.push(h[1], h[j]);
  h[1] = 'own';
  seen.push(h[1]);
  delete h[1];
  seen.push(h[1], 1 in h);
  h[1]++;
  seen.push(h[1], Array.prototype[1]);
  delete Array.prototype[1];
  seen.push(h[1]);
  show('holes', seen);
})();

// A setter on the prototype for an index that is a hole in the array.
(function () {
  var log = '';
  Object.defineProperty(Array.prototype, 4, {
    configurable: true,
    get: function () { log += ' get'; return 'g'; },
    set: function (v) { log += ' set ' + v; }
  });
  var a = [0, 1, 2, 3];
  a.length = 6;
  for (var i = 0; i < 2; i++) { log += ' ' + a[4]; a[4] = i; a[4] += 1; }
  log += ' ' + a.hasOwnProperty(4);
  delete Array.prototype[4];
  show('proto accessor', log);
})();

// Accessor, read-only and frozen elements.
(function () {
  var a = [1, 2, 3], n = 0;
  Object.defineProperty(a, 1, { get: function () { return ++n * 10; }, set: function (v) { n = v; } });
  var r = [];
  for (var i = 0; i < 3; i++) { r.push(a[1]); a[1] = i; a[1]++; }
  Object.defineProperty(a, 2, { writable: false });
  for (var j = 0; j < 2; j++) { a[2] = 99; a[2]++; r.push(a[2]); }
  var f = Object.freeze([4, 5]);
  f[0] = 1; f[1]++; r.push(f[0], f[1]);
  (function () {
    'use strict';
    try { f[0] = 7; } catch (e) { r.push(e.constructor.name); }
    try { f[1]--; } catch (e) { r.push(e.constructor.name); }
    try { a[2] += 1; } catch (e) { r.push(e.constructor.name); }
  })();
  show('restricted', r);
})();

// Length changes in the middle of a loop, and writes past the length.
(function () {
  var a = [1, 2, 3, 4, 5, 6], r = [];
  for (var i = 0; i < 8; i++) {
    if (i === 3) a.length = 2;
    if (i === 5) a.push(9);
    r.push(a[i]);
    a[i] = i * 10;
    a[0]++;
  }
  show('length', [r, a, a.length]);
})();

// Elements reached from an array subclass, an arguments object, an object
// with index keys and a string (whose indices are its own and read-only).
(function () {
  class List extends Array {}
  var l = new List(), r = [];
  for (var i = 0; i < 3; i++) { l[i] = i; l[i] += 5; l[0]--; }
  r.push(l.length, l[0], l[2], l instanceof List);
  var o = { 0: 'a', 1: 'b', length: 2 };
  for (var j = 0; j < 2; j++) { o[j] = o[j] + j; o[1] += '!'; }
  r.push(o[0], o[1]);
  (function () { arguments[0]++; arguments[1] = arguments[0] + 1; r.push(arguments[0], arguments[1]); })(1, 2);
  var s = 'héllo';
  r.push(s[0], s[1], s[5], s[-1]);
  String.prototype[9] = 'nine';
  r.push(s[9]);
  delete String.prototype[9];
  r.push(s[9]);
  show('others', r);
})();

// Negative, fractional and large integer keys, which are not array indices.
(function () {
  var a = [1, 2];
  a[-1] = 'm'; a[-1] += '!'; a[1.5] = 'f'; a[4294967295] = 'big'; a[4294967295] += '?';
  show('keys', [a[-1], a[1.5], a[4294967295], a.length, Object.keys(a)]);
})();
