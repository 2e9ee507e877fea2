// A proxy's ownKeys trap answering many keys: the duplicate check over the
// trap's list answers at every count (a list past 16 keys once probed a
// table that never grew, for ever).
function keys(n) { return Array.from({length: n}, function (_, i) { return "k" + i; }); }
function proxyOf(list) {
  return new Proxy({}, {
    ownKeys: function () { return list; },
    getOwnPropertyDescriptor: function (t, k) { return {value: k, enumerable: true, configurable: true}; },
    get: function (t, k) { return typeof k === "string" ? k.length : undefined; },
  });
}
function describe(f) {
  try { return f(); } catch (e) { return e.constructor.name; }
}
for (var n of [1, 16, 17, 33, 1000]) {
  var p = proxyOf(keys(n));
  var spread = {...p};
  print(n, Reflect.ownKeys(p).length, Object.keys(p).length, Object.entries(p).length,
        Object.keys(Object.assign({}, p)).length, Object.keys(spread).length, JSON.stringify(p).length);
}
// A key twice is refused wherever it falls in the list, with a symbol too.
for (var at of [1, 16, 17, 999]) {
  var list = keys(1000);
  list[at] = "k0";
  print(at, describe(function () { return Reflect.ownKeys(proxyOf(list)).length; }));
}
var s = Symbol("s");
print(describe(function () { return Reflect.ownKeys(proxyOf(keys(40).concat([s, "k5"]))).length; }),
      describe(function () { return Reflect.ownKeys(proxyOf(keys(40).concat([s, s]))).length; }),
      describe(function () { return Reflect.ownKeys(proxyOf(keys(40).concat([s]))).length; }));
// The target's checks after the duplicate check: a non-extensible target
// must be listed exactly.
var target = {};
for (var k of keys(50)) target[k] = 1;
Object.preventExtensions(target);
var exact = new Proxy(target, {ownKeys: function () { return keys(50).reverse(); }});
var extra = new Proxy(target, {ownKeys: function () { return keys(51); }});
var missing = new Proxy(target, {ownKeys: function () { return keys(49); }});
print(Reflect.ownKeys(exact)[0], describe(function () { return Reflect.ownKeys(extra); }),
      describe(function () { return Reflect.ownKeys(missing); }));
// Object rest with many excluded keys builds the same kind of set.
var src = {};
for (var k of keys(40)) src[k] = 1;
src.left = 2;
var {k0, k1, k2, k3, k4, k5, k6, k7, k8, k9, k10, k11, k12, k13, k14, k15, k16, k17, k18, k19, ...rest} = src;
print(Object.keys(rest).length, rest.left);
