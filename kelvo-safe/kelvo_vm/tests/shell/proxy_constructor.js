// The Proxy constructor and Proxy.revocable.
function show(label, f) {
  try { print(label + ': ' + f()); } catch (e) { print(label + ': ' + e.name + ': ' + e.message); }
}

show('Proxy call', function () { return Proxy({}, {}); });
show('Proxy call invalid', function () { return Proxy(1, 2); });
show('Proxy primitive target', function () { return new Proxy(1, 2); });
show('Proxy null handler', function () { return new Proxy({}, null); });
show('Proxy of proxy and function', function () {
  var p = new Proxy(new Proxy(function () { return 'called'; }, {}), {});
  return typeof p + ' ' + p();
});
show('Proxy traps', function () {
  var p = new Proxy({a: 1}, {get: function (t, k) { return k === 'a' ? 'trapped' : t[k]; }});
  return p.a + ' ' + Object.prototype.toString.call(new Proxy([], {}));
});
show('Proxy.revocable', function () { try { Proxy.revocable({}, {}); } catch (e) { return e.constructor.name + ': ' + e.message; } });

