// WeakRef and FinalizationRegistry.
function show(label, f) {
  try { print(label + ': ' + f()); } catch (e) { print(label + ': ' + e.name + ': ' + e.message); }
}

show('WeakRef', function () {
  var o = {};
  var w = new WeakRef(o);
  return typeof new WeakRef({}).deref() + ' ' + (w.deref() === o) + ' ' + (new WeakRef(Symbol('u')).deref() !== undefined);
});
show('WeakRef number', function () { return new WeakRef(5); });
show('WeakRef registered symbol', function () { return new WeakRef(Symbol.for('r')); });
show('WeakRef call', function () { return WeakRef({}); });
show('WeakRef deref receiver', function () { return WeakRef.prototype.deref.call({}); });
show('FinalizationRegistry call', function () { return FinalizationRegistry(function () {}); });
show('FinalizationRegistry callback', function () { return new FinalizationRegistry(new Proxy(function () {}, {})); });
show('register and unregister', function () {
  var r = new FinalizationRegistry(function () {});
  var t = {}, tok = {};
  var first = r.register(t, 1, tok);
  r.register(t, 2);
  return first + ' ' + r.unregister(tok) + ' ' + r.unregister(tok) + ' ' + r.unregister({});
});
show('two tokens of one target', function () {
  var r = new FinalizationRegistry(function () {});
  var t = {}, a = {}, b = {};
  r.register(t, 1, a);
  r.register(t, 2, b);
  return r.unregister(a) + ' ' + r.unregister(b);
});
show('unregister undefined', function () { return new FinalizationRegistry(function () {}).unregister(undefined); });
show('register held is target', function () { var t = {}; return new FinalizationRegistry(function () {}).register(t, t); });
show('register primitive', function () { return new FinalizationRegistry(function () {}).register(1, 2); });
show('register bad token', function () { return new FinalizationRegistry(function () {}).register({}, 1, 5); });
show('register receiver', function () { return FinalizationRegistry.prototype.register.call({}, {}, 1); });
show('register registered symbol', function () {
  return new FinalizationRegistry(function () {}).register(Symbol.for('t'), 1);
});

