// The cases where the storage paths of concat, copyWithin, fill, shift,
// unshift, reverse, toReversed, with, join and toSorted must step aside or
// give exactly the generic answer: holes, elements on the prototype,
// accessors, frozen and non-extensible arrays, read-only lengths, storage
// shared with the result.
function dump(a) {
  var out = "[";
  for (var i = 0; i < a.length; i++) out += (i ? "," : "") + (i in a ? String(a[i]) : "<hole>");
  return out + "]";
}
function show(f) {
  try {
    var r = f();
    return Array.isArray(r) ? dump(r) : String(r);
  } catch (e) {
    return e.name;
  }
}
function run(cases) {
  cases.forEach(function (c) { print(c[0] + " -> " + show(c[1])); });
}
function withProto(index, value, f) {
  Array.prototype[index] = value;
  try { return f(); } finally { delete Array.prototype[index]; }
}
var log = [];
function getterArray() {
  var a = [1, 2, 3];
  Object.defineProperty(a, 1, {get: function () { log.push("get"); return 20; }, configurable: true, enumerable: true});
  return a;
}
function readOnlyLength(a) { return Object.defineProperty(a, "length", {writable: false}); }
run([
  ["concat dense", function () { return [1, 2].concat([3, 4], [5]); }],
  ["concat itself", function () { var a = [1, 2]; return a.concat(a, a); }],
  ["concat hole through the prototype", function () { return withProto(1, "p", function () { return [0].concat([1, , 3]); }); }],
  ["concat getter element", function () { log = []; var r = [0].concat(getterArray()); return dump(r) + " " + log.join(); }],
  ["concat into a species result", function () {
    class S extends Array {}
    var r = new S(1, 2).concat([3, 4]);
    return (r instanceof S) + " " + dump(r);
  }],
  ["concat copy is independent", function () { var b = [1, 2]; var r = [].concat(b); b[0] = 9; return r; }],
  ["copyWithin overlap forwards", function () { return [1, 2, 3, 4, 5, 6].copyWithin(1, 2); }],
  ["copyWithin overlap backwards", function () { return [1, 2, 3, 4, 5, 6].copyWithin(2, 0); }],
  ["copyWithin fractional bounds", function () { return [1, 2, 3, 4, 5].copyWithin(0.5, 2.9, "4"); }],
  ["copyWithin non-extensible dense", function () { return Object.preventExtensions([1, 2, 3]).copyWithin(0, 1); }],
  ["copyWithin non-extensible with holes", function () {
    var a = Object.preventExtensions([1, , 3]);
    a.copyWithin(1, 2);
    return dump(a);
  }],
  ["copyWithin frozen", function () { return Object.freeze([1, 2, 3]).copyWithin(0, 1); }],
  ["copyWithin read-only length", function () { return readOnlyLength([1, 2, 3]).copyWithin(0, 1); }],
  ["copyWithin getter element", function () { log = []; var r = getterArray().copyWithin(0, 1); return dump(r) + " " + log.join(); }],
  ["fill holes", function () { return [, 1, , ].fill(7); }],
  ["fill holes with a setter on the prototype", function () {
    log = [];
    Object.defineProperty(Array.prototype, 1, {set: function (v) { log.push("set " + v); }, configurable: true});
    try {
      var a = new Array(3).fill(5);
      return dump(a) + " " + (1 in a) + " " + log.join();
    } finally {
      delete Array.prototype[1];
    }
  }],
  ["fill a non-extensible array with holes", function () { var a = Object.preventExtensions([1, , 3]); try { a.fill(0); } catch (e) { return e.name + " " + dump(a); } }],
  ["fill a non-extensible dense array", function () { return Object.preventExtensions([1, 2, 3]).fill(0, 1); }],
  ["fill frozen", function () { var a = Object.freeze([1, 2]); try { a.fill(0); } catch (e) { return e.name + " " + dump(a); } }],
  ["fill read-only length", function () { return readOnlyLength([1, 2, 3]).fill(4); }],
  ["fill bounds", function () { return [1, 2, 3, 4, 5].fill(0, -3, -1); }],
  ["fill fractional bounds", function () { return [1, 2, 3, 4, 5].fill(0, 1.5, "3"); }],
  ["shift dense", function () { var a = [1, 2, 3]; return a.shift() + " " + dump(a) + " " + a.length; }],
  ["shift read-only length", function () {
    var a = readOnlyLength([1, 2, 3]);
    try { a.shift(); } catch (e) { return e.name + " " + dump(a); }
  }],
  ["shift with a hole through the prototype", function () {
    return withProto(1, "p", function () { var a = [0, , 2]; a.shift(); return dump(a) + " " + a.hasOwnProperty(0); });
  }],
  ["shift getter element", function () { log = []; var a = getterArray(); a.shift(); return dump(a) + " " + log.join(); }],
  ["unshift dense", function () { var a = [3, 4]; return a.unshift(1, 2) + " " + dump(a); }],
  ["unshift many", function () { var a = [9]; a.unshift.apply(a, new Array(50).fill(1)); return a.length + " " + a[49] + " " + a[50]; }],
  ["unshift with an element on the prototype", function () {
    return withProto(2, "p", function () { var a = [1]; a.unshift(0); return dump(a) + " " + a.hasOwnProperty(2); });
  }],
  ["unshift with holes", function () { var a = [1, , 3]; a.unshift(0); return dump(a); }],
  ["unshift no items, read-only length", function () { return readOnlyLength([1]).unshift(); }],
  ["unshift non-extensible", function () { var a = Object.preventExtensions([1]); try { a.unshift(0); } catch (e) { return e.name + " " + dump(a); } }],
  ["reverse dense", function () { return [1, 2, 3, 4, 5].reverse(); }],
  ["reverse holes", function () { return [1, , 3, 4].reverse(); }],
  ["reverse hole through the prototype", function () { return withProto(1, "p", function () { return [0, , 2, 3].reverse(); }); }],
  ["reverse getter element", function () { log = []; var r = getterArray(); try { r.reverse(); } catch (e) { return e.name; } return dump(r) + " " + log.join(); }],
  ["reverse frozen", function () { return Object.freeze([1, 2]).reverse(); }],
  ["toReversed copy", function () { var a = [1, 2, 3]; var r = a.toReversed(); r[0] = 9; return dump(a) + " " + dump(r); }],
  ["toReversed prototype", function () {
    class S extends Array {}
    var r = new S(1, 2).toReversed();
    return (Object.getPrototypeOf(r) === Array.prototype) + " " + dump(r);
  }],
  ["toReversed holes through the prototype", function () { return withProto(1, "p", function () { return [0, , 2].toReversed(); }); }],
  ["toReversed getter element", function () { log = []; var r = getterArray().toReversed(); return dump(r) + " " + log.join(); }],
  ["toReversed frozen", function () { return Object.freeze([1, 2]).toReversed(); }],
  ["with copy", function () { var a = [1, 2, 3]; var r = a.with(0, 9); return dump(a) + " " + dump(r) + " " + Object.isFrozen(r); }],
  ["with negative index", function () { return [1, 2, 3].with(-3, 0); }],
  ["with index too large", function () { return [1, 2, 3].with(3, 0); }],
  ["with index too small", function () { return [1, 2, 3].with(-4, 0); }],
  ["with fractional index", function () { return [1, 2, 3].with(1.7, 0); }],
  ["with holes", function () { return [1, , 3].with(0, 0); }],
  ["with frozen", function () { return Object.freeze([1, 2]).with(1, 0); }],
  ["join kinds", function () { return [1, -0, 1.5, true, false, "s", null, undefined, 1e21, NaN].join("|"); }],
  ["join hole through the prototype", function () { return withProto(1, "p", function () { return [1, , 3].join(); }); }],
  ["join object in the middle", function () { return [1, {toString: function () { return "o"; }}, 3].join("-"); }],
  ["join symbol", function () { return [1, Symbol("s")].join(); }],
  ["join bigint", function () { return [1, 2n, 3].join(); }],
  ["join getter element", function () { log = []; var r = getterArray().join(); return r + " " + log.join(); }],
  ["join separator changes the array", function () {
    var a = [1, 2, 3];
    return a.join({toString: function () { a.length = 1; return "+"; }});
  }],
  ["join element changes the array", function () {
    var a = [1, {toString: function () { a[2] = "z"; a.length = 4; return "o"; }}, 3];
    return a.join();
  }],
  ["sort, the comparator shortens the array", function () { var a = [3, 1, 2]; a.sort(function (x, y) { a.length = 1; return x - y; }); return a; }],
  ["sort, the comparator freezes the array", function () { var a = [3, 1, 2]; a.sort(function (x, y) { Object.freeze(a); return x - y; }); return a; }],
  ["sort, the comparator sets a setter on the prototype", function () {
    var a = [3, , 1], seen = [];
    try {
      a.sort(function (x, y) {
        Object.defineProperty(Array.prototype, 1, {set: function (v) { seen.push(v); }, configurable: true});
        return x - y;
      });
      return dump(a) + " " + a.hasOwnProperty(1) + " " + seen.join();
    } finally {
      delete Array.prototype[1];
    }
  }],
  ["sort holes go last", function () { var a = [3, , 1, , 2]; a.sort(); return dump(a) + " " + (3 in a) + " " + (4 in a); }],
  ["map past the first storage reservation", function () {
    var a = [];
    for (var i = 0; i < 10000; i++) a[i] = i;
    var r = a.map(function (x) { return x * 2; });
    return r.length + " " + r[9999] + " " + r.every(function (x, i) { return x === 2 * i; });
  }],
  ["map of a sparse array", function () {
    var s = [];
    s[100] = 2;
    s[9000] = 1;
    var r = s.map(function (x) { return x; });
    return r.length + " " + Object.keys(r).join();
  }],
  ["default order of mixed texts", function () {
    var parts = ["", "a", "\0", "k", "\uFF61", "\uD83D\uDE00", "\uE000", "\u00E9", "\uD800", "\uDC00", "z", "\u07FF"];
    var seed = 3, texts = [];
    function next(n) { seed = (seed * 1103515245 + 12345) % 2147483648; return seed % n; }
    for (var i = 0; i < 400; i++) {
      var t = "";
      for (var n = next(10); n > 0; n--) t += parts[next(parts.length)];
      texts.push(t);
    }
    var sorted = texts.slice().sort();
    for (var j = 1; j < sorted.length; j++) {
      var x = sorted[j - 1], y = sorted[j];
      for (var c = 0; c < x.length && c < y.length && x.charCodeAt(c) === y.charCodeAt(c); c++);
      var ordered = c === x.length ? true : c === y.length ? false : x.charCodeAt(c) < y.charCodeAt(c);
      if (!ordered) return "out of order at " + j;
    }
    var sum = 0;
    for (var k = 0; k < sorted.length; k++) for (var m = 0; m < sorted[k].length; m++) sum = (sum * 31 + sorted[k].charCodeAt(m) + k) % 1000000007;
    return "ordered " + sum;
  }],
  ["toSorted copy", function () { var a = [3, 1, 2]; var r = a.toSorted(); r[0] = 9; return dump(a) + " " + dump(r); }],
  ["toSorted holes", function () { return withProto(1, "p", function () { return [3, , 1, , 2].toSorted(); }); }],
  ["toSorted comparator", function () { return [1, 3, 2].toSorted(function (x, y) { return y - x; }); }],
  ["toSorted then push", function () { var r = [2, 1].toSorted(); r.push(3); return dump(r) + " " + r.length; }],
  ["toSorted empty", function () { return [].toSorted().length; }],
]);
