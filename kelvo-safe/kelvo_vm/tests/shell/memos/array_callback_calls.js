// The array methods call their callback through one prepared frame reused
// across the loop: every kind of callback, this binding, throw, mutation of
// the array, recursion and collection inside the loop must see what the
// general call gives.
var out = (typeof print === "function") ? print : function (s) { console.log(s); };
var small = [3, 1, 4, 1, 5, 9, 2, 6];
var big = [];
for (var i = 0; i < 400; i++) big.push(i);

// Each method with a plain function, an arrow, a function with a default
// or rest parameter, one using `arguments`, and callbacks taking fewer or
// more parameters than are passed.
var kinds = {
  plain: function (x, k) { return x % 2 === 0 || k === 5; },
  arrow: (x, k) => x % 2 === 0 || k === 5,
  defaults: function (x, k = 0) { return x % 2 === 0 || k === 5; },
  rest: function (...r) { return r[0] % 2 === 0 || r[1] === 5 || r.length !== 3; },
  args: function () { return arguments[0] % 2 === 0 || arguments[1] === 5 || arguments.length !== 3; },
  none: function () { return true; },
  extra: function (x, k, a, more, andMore) { return (x % 2 === 0 || k === 5) && more === undefined && andMore === undefined && a.length > 0; },
  bound: function (x, k) { return (x % 2 === 0 || k === 5) && this.tag === "b"; }.bind({ tag: "b" }),
  builtin: Boolean,
};
var methods = ["forEach", "map", "filter", "some", "every", "find", "findIndex", "findLast", "findLastIndex"];
Object.keys(kinds).forEach(function (name) {
  var f = kinds[name];
  var row = methods.map(function (m) {
    var r = small[m](f);
    return m + "=" + JSON.stringify(r);
  });
  out(name + ": " + row.join(" ") + " reduce=" + small.reduce(function (s, x, k) { return s + (f(x, k, small) ? 1 : 0); }, 0));
});

// `this` in sloppy and strict callbacks, with and without thisArg, over
// primitives (boxed only in sloppy code) and arrows (lexical).
var sloppy = function () { return typeof this + ":" + (this === globalThis ? "global" : String(this)); };
var strict = function () { "use strict"; return typeof this + ":" + String(this); };
var holder = { tag: "h", run: function () { return [1].map(() => this.tag)[0]; } };
[undefined, null, 7, "s", true, { toString: function () { return "obj"; } }].forEach(function (t) {
  out("this " + String(t) + ": " + [0].map(sloppy, t)[0] + " " + [0].map(strict, t)[0] + " " +
      [0].filter(function () { return this !== undefined; }, t).length);
});
out("arrow this: " + holder.run());

// Throws at several points of each method; the loop stops there and
// the same method runs again cleanly afterwards.
methods.concat(["reduce", "reduceRight", "sort"]).forEach(function (m) {
  var calls = 0;
  var caught;
  try {
    if (m === "reduce" || m === "reduceRight") {
      big[m](function (s, x) { calls++; if (calls === 200) throw new TypeError(m + " at " + x); return s + x; }, 0);
    } else if (m === "sort") {
      big.slice().sort(function (a, b) { calls++; if (calls === 200) throw new TypeError("sort"); return a - b; });
    } else {
      big[m](function (x) { calls++; if (calls === 200) throw new TypeError(m + " at " + x); return m === "every"; });
    }
  } catch (e) {
    caught = e.name + " " + e.message;
  }
  var again = m === "sort" ? small.slice().sort(function (a, b) { return a - b; }).join() :
      m.indexOf("reduce") === 0 ? small[m](function (s, x) { return s + x; }) :
      JSON.stringify(small[m](function (x) { return x > 4; }));
  out("throw " + m + ": " + calls + " " + caught + " then " + again);
});

// Callbacks that change the array being walked: pushes (not visited),
// shortening, deletes (holes skipped), writes ahead (visited), element
// kinds changed, and a getter placed at an index.
function mutated(m) {
  var a = [1, 2, 3, 4, 5, 6, 7, 8, 9, 10];
  var seen = [];
  var r = a[m](function (x, k, arr) {
    seen.push(k + ":" + x);
    if (k === 0) arr.push(99);
    if (k === 1) arr[5] = "five";
    if (k === 2) delete arr[3];
    if (k === 4) arr.length = 8;
    if (k === 5) Object.defineProperty(arr, 6, { get: function () { return "got"; }, configurable: true });
    if (k === 6) arr[7] = { o: 1 };
    return m === "every" || (m === "map" ? [x] : false);
  });
  return seen.join(",") + " => " + JSON.stringify(r) + " / " + JSON.stringify(a);
}
["forEach", "map", "filter", "some", "every", "find", "findIndex"].forEach(function (m) { out("mutate " + m + ": " + mutated(m)); });
var grown = [1, 2, 3];
out("reduce grown: " + grown.reduce(function (s, x, k, a) { if (k < 3) a.push(k); return s + x; }));
var shrunk = [1, 2, 3, 4, 5];
out("reduceRight shrunk: " + shrunk.reduceRight(function (s, x, k, a) { a.length = k > 1 ? k - 1 : a.length; return s + "," + x; }, "r"));

// Generator, async and class callbacks, and a non-callable one.
function* gen(x) { yield x; }
async function asy(x) { return x; }
class K { constructor(x) { this.x = x; } }
out("generator: " + [1, 2].map(gen).map(function (g) { return g.next().value; }).join());
out("async: " + [1, 2].map(asy).map(function (p) { return p instanceof Promise; }).join());
try { [1].forEach(K); } catch (e) { out("class: " + e.constructor.name); }
// (A proxy of a function is left out: this engine's callback check does
// not yet take one.)
try { [1].map({}); } catch (e) { out("not callable: " + e.constructor.name); }
var asyncSum = 0;
Promise.all([1, 2, 3].map(async function (x) { await null; asyncSum += x; return x * 10; })).then(function (v) {
  out("async results: " + v.join() + " sum " + asyncSum);
});

// Recursion through the prepared call: each level's frame is its own, and
// a runaway recursion ends in the same RangeError as a direct one.
function depth(n) { return n === 0 ? 0 : [n].map(function (x) { return depth(x - 1) + 1; })[0]; }
out("nested: " + depth(20));
function runaway() { [0].forEach(runaway); }
try { runaway(); } catch (e) { out("runaway: " + (e instanceof RangeError)); }
out("after runaway: " + [1, 2, 3].map(function (x) { return x + 1; }).join());
// A prepared callback called again from inside its own loop.
var inner = function (x) { return x < 3 ? [x + 1].map(inner)[0] + x : x; };
out("reentrant: " + [0, 1].map(inner).join());

// Allocation in the callback: collections run during the loop, over
// records the loop holds (the receiver, the result, the callback's
// closure and the elements).
var mid = big.slice(0, 200);
var keep = [];
var mapped = mid.map(function (x) { var o = { v: x, s: "s" + x, a: [x, x] }; if (x % 50 === 0) keep.push(o); return o; });
var okay = true;
for (var j = 0; j < mid.length; j++) okay = okay && mapped[j].v === j && mapped[j].s === "s" + j && mapped[j].a[1] === j;
out("allocating map: " + okay + " " + keep.length + " " + JSON.stringify(mapped[199]));
var total = mid.filter(function (x) { return { x: x }.x % 3 === 0; }).reduce(function (s, x) { return s + [x][0]; }, 0);
out("allocating filter+reduce: " + total);
var counter = 0;
var closures = mid.map(function (x) { return function () { return x + counter; }; });
counter = 1;
out("closures: " + closures[0]() + " " + closures[199]());

// Holes read through the prototype chain, where an index is defined.
Array.prototype[2] = "from proto";
var holey = [1, , , 4];
out("proto holes: " + holey.find(function (x, k) { return k === 2; }) + " " +
    holey.findIndex(function (x) { return x === "from proto"; }) + " " +
    holey.findLast(function (x, k) { return k === 1; }) + " " + holey.map(function (x) { return x; }).join("|"));
delete Array.prototype[2];
out("proto holes gone: " + holey.find(function (x, k) { return k === 2; }) + " " + holey.map(function (x) { return x; }).join("|"));

// `this` over several calls of one loop: a sloppy callback boxes a primitive
// afresh at every call and sees the same object or the global this each
// time; a strict one sees the value as given; one that keeps its
// parameters in a closure (a fresh environment per call) the same.
[undefined, 7, "s", { tag: "o" }].forEach(function (t) {
  var seen = [];
  var same = function () { seen.push(this); return this === seen[0]; };
  var strictSeen = [3, 4, 5].map(function () { "use strict"; return this === t; }, t);
  var closed = [3, 4, 5].map(function (x) { var f = () => x; return [f(), this === globalThis, typeof this]; }, t);
  out("this per call " + String(t) + ": " + [3, 4, 5].map(same, t) + " " + typeof seen[1] + " " +
      (seen[1] === globalThis) + " " + strictSeen + " " + JSON.stringify(closed) + " " +
      [1, 2].reduce(function (s) { "use strict"; return s + typeof this; }, ""));
});
