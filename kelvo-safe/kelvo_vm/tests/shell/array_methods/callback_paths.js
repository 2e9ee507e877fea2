// The callback methods read a stored element straight from storage and
// take the general lookup for the others; push appends in place while the
// array and its prototypes allow it. Each case lists what the callbacks saw.
function show(f) {
  try {
    return String(f());
  } catch (e) {
    return e.name;
  }
}
function visits(a, method, extra) {
  var seen = "";
  var r = a[method](function (x, y, z) {
    if (method == "reduce" || method == "reduceRight") {
      seen += y + "@" + z + ",";
      return x + "|" + y;
    }
    seen += x + "@" + y + ",";
    if (extra) extra(a, y);
    return method == "every" ? true : method == "map" ? x + "!" : method == "filter" ? y % 2 == 0 : false;
  }, method == "reduce" || method == "reduceRight" ? "s" : undefined);
  return seen + " => " + (Array.isArray(r) ? "[" + r.join(",") + "]" : String(r));
}
// some and every share forEach's loop: the inherited case below covers them.
var methods = ["forEach", "map", "filter", "reduce", "reduceRight"];
var shapes = [
  ["dense", function () { return [1, 2, 3, 4]; }],
  ["holes", function () { return [1, , 3, , 5]; }],
  ["length past storage", function () { var a = [1, 2]; a.length = 6; a[4] = 5; return a; }],
  ["accessor element", function () { var a = [1, 2, 3]; Object.defineProperty(a, 1, {get: function () { return "g"; }}); return a; }],
  ["frozen", function () { return Object.freeze([7, 8, 9]); }],
  ["array-like", function () { return {length: 3, 0: "a", 2: "c"}; }],
];
var mutations = [
  ["none", undefined],
  ["shrink at 1", function (a, i) { if (i == 1) a.length = 2; }],
  ["delete next", function (a, i) { delete a[i + 1]; }],
  ["overwrite next", function (a, i) { if (Array.isArray(a) && !Object.isFrozen(a)) a[i + 1] = "w" + i; }],
  ["grow", function (a, i) { if (i == 0 && !Object.isFrozen(a)) Array.prototype.push.call(a, "p"); }],
];
methods.forEach(function (m) {
  shapes.forEach(function (s) {
    mutations.forEach(function (mu) {
      var a = s[1]();
      var f = function () {
        if (m == "reduce" || m == "reduceRight") {
          var seen = "";
          var r = Array.prototype[m].call(a, function (acc, x, i) { seen += x + "@" + i + ","; if (mu[1]) mu[1](a, i); return acc + "|" + x; }, "s");
          return seen + " => " + r;
        }
        return visits(a, m, mu[1]);
      };
      if (!Array.isArray(a)) a[m] = Array.prototype[m];
      print(m + " " + s[0] + " " + mu[0] + ": " + show(f));
    });
  });
});

// Holes filled by the prototypes, inherited or from an accessor there.
Array.prototype[1] = "P1";
Object.defineProperty(Object.prototype, 3, {get: function () { return "O3"; }, configurable: true});
methods.concat(["some", "every"]).forEach(function (m) { print(m + " inherited: " + show(function () { return visits([0, , 2, , 4], m); })); });
print("reduceRight past storage inherited: " + show(function () {
  var a = [0]; a.length = 5;
  return a.reduceRight(function (acc, x, i) { return acc + "|" + x + "@" + i; }, "s");
}));
delete Array.prototype[1];
delete Object.prototype[3];

// this argument and callback kinds: strict and sloppy functions, arrows,
// bound functions, builtins, generators and async functions, classes.
print("sloppy this: " + show(function () { var t = []; [1, 2].forEach(function () { t.push(typeof this); }, 5); return t.join(); }));
print("strict this: " + show(function () { var t = []; [1, 2].forEach(function () { "use strict"; t.push(typeof this); }, 5); return t.join(); }));
print("undefined this: " + show(function () { var t = []; [1].forEach(function () { t.push(this === globalThis); }); return t.join(); }));
print("arrow: " + show(function () { return [1, 2, 3].map((x) => x * 10).join(); }));
print("bound: " + show(function () { return [1, 2].map(function (p, x) { return p + x; }.bind(null, "b")).join(); }));
print("builtin: " + show(function () { return ["1", "2", "x"].map(Number).join(); }));
print("generator: " + show(function () { return [1, 2].map(function* (x) { yield x; }).map(function (g) { return g.next().value; }).join(); }));
print("async: " + show(function () { return [1, 2].map(async function (x) { return x; }).map(function (p) { return p instanceof Promise; }).join(); }));
print("class: " + show(function () { return [1].map(class {}); }));
print("not callable: " + show(function () { return [1].forEach({}); }));
print("throws at 2: " + show(function () { var n = 0; [1, 2, 3, 4].forEach(function (x) { n++; if (x == 2) throw new Error("at " + n); }); }));
print("throws then reused: " + show(function () {
  var f = function (x) { if (x == 1) throw 1; return x; };
  try { [1].map(f); } catch (e) {}
  return [2, 3].map(f).join();
}));
print("re-entrant: " + show(function () {
  var out = [];
  [1, 2].forEach(function g(x) { out.push(x); if (x < 3) [x + 10].forEach(g); });
  return out.join();
}));
print("extra and missing parameters: " + show(function () {
  return [5, 6].map(function (a, b, c, d) { return a + ":" + b + ":" + (c.length) + ":" + d; }).join() + " " +
         [5].map(function () { return arguments.length; }).join();
}));
print("allocating callback: " + show(function () {
  var keep = [];
  var r = [];
  for (var i = 0; i < 60; i++) r.push(i);
  var m = r.map(function (x) { var o = {v: x, s: "s" + x}; keep.push(o); return o; });
  return m.length + " " + m[59].s + " " + keep[30].v + " " + r.filter(function (x) { return {x: x}.x % 7 == 0; }).length;
}));

// push in place and where the array or its prototypes forbid it.
var pushes = [
  ["plain", function () { var a = []; for (var i = 0; i < 5; i++) a.push(i); return a.join() + " " + a.length; }],
  ["many items", function () { var a = [0]; return a.push(1, 2, 3) + " " + a.join(); }],
  ["after holes", function () { var a = [1, , 3]; a.push(4); return a.length + " " + (1 in a); }],
  ["past storage", function () { var a = []; a.length = 3; a.push("x"); return a.length + " " + a[3]; }],
  ["frozen", function () { var a = Object.freeze([1]); return a.push(2); }],
  ["sealed", function () { var a = Object.seal([1]); return a.push(2); }],
  ["length read-only", function () { var a = [1]; Object.defineProperty(a, "length", {writable: false}); return a.push(2); }],
  ["element descriptors", function () { var a = [1]; Object.defineProperty(a, 0, {writable: false}); a.push(2); return a.join(); }],
  ["own named keys", function () { var a = [1]; a.tag = "t"; a.push(2); return a.join() + " " + a.tag; }],
  ["prototype setter", function () {
    var log = [];
    Object.defineProperty(Array.prototype, 1, {set: function (v) { log.push("set " + v); }, configurable: true});
    var a = [0]; var n = a.push(5); delete Array.prototype[1];
    return n + " " + log.join() + " " + (1 in a);
  }],
  ["Object.prototype read-only", function () {
    Object.defineProperty(Object.prototype, 2, {value: "ro", writable: false, configurable: true});
    var a = [0, 1]; var r = show(function () { return a.push(9); }); delete Object.prototype[2];
    return r + " " + a.length;
  }],
  ["subclass", function () { class A extends Array {} var a = new A(); a.push(1, 2); return a.length + " " + (a instanceof A); }],
  ["other prototype", function () { var a = [1]; Object.setPrototypeOf(a, {}); return show(function () { return Array.prototype.push.call(a, 2) + " " + a[1]; }); }],
  ["array-like", function () { var o = {length: 1}; Array.prototype.push.call(o, "y"); return o.length + " " + o[1]; }],
];
pushes.forEach(function (c) { print("push " + c[0] + ": " + show(c[1])); });
