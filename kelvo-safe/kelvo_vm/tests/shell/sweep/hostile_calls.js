// Every function reachable from the global object, called (and, where it
// constructs, constructed) with arguments whose conversions, iteration and
// callbacks run script that allocates, under the collector's stress mode
// (see the .args file): a built-in that holds a raw handle across script
// code meets a collection there. Any stale handle stops the engine.
(function () {
  var garbage = function () { return [{}, [1], "g" + Math.random()]; };
  var hostile = {
    valueOf: function () { garbage(); return 7; },
    toString: function () { garbage(); return "7"; },
    get length() { garbage(); return 3; },
    get 0() { garbage(); return hostile; },
    next: function () { garbage(); return {done: true}; },
  };
  hostile[Symbol.iterator] = function () { garbage(); return hostile; };
  var callback = function () { garbage(); return hostile; };
  var argumentLists = [[hostile], [hostile, hostile], [callback], [[hostile, hostile], callback], [{}, {a: hostile}],
    ["x", hostile], [7, hostile, hostile]];
  var roots = [globalThis, Object.getPrototypeOf(Int8Array), Object.getPrototypeOf([][Symbol.iterator]()),
    Object.getPrototypeOf(function* () {}), Object.getPrototypeOf(async function () {})];
  var skip = new Set([globalThis.print, globalThis.$262]);
  if (typeof Atomics === "object") { skip.add(Atomics.wait); skip.add(Atomics.waitAsync); }
  var objects = new Set(), functions = [];
  for (var i = 0; i < roots.length; i++) {
    var o = roots[i];
    if (o === null || (typeof o !== "object" && typeof o !== "function") || objects.has(o)) continue;
    objects.add(o);
    roots.push(Object.getPrototypeOf(o));
    for (var key of Reflect.ownKeys(o)) {
      var d = Reflect.getOwnPropertyDescriptor(o, key);
      for (var part of [d.value, d.get, d.set]) {
        if (typeof part === "function" && !skip.has(part)) { functions.push([part, o]); skip.add(part); }
        if (part !== null && typeof part === "object") roots.push(part);
      }
      if (typeof d.value === "function") roots.push(d.value);
    }
  }
  var calls = 0;
  for (var [f, holder] of functions) {
    for (var args of argumentLists) {
      for (var self of [holder, hostile, "text", [hostile, 1]]) {
        try { Reflect.apply(f, self, args); } catch (e) {}
        calls++;
      }
      try { Reflect.construct(f, args); } catch (e) {}
    }
  }
  print(functions.length > 400 ? "called more than 400 functions" : "called only " + functions.length + " functions");
})();
