// Every function reachable from the global object (constructors, statics,
// prototype methods, accessors, the typed array, iterator and generator
// intrinsics), called on receivers of its holder's kind with sized
// arguments of every kind it may take, at n, 2n and 4n. For each call that
// does not throw at all three sizes:
// - the steps charged grow by no more than n log n of what grew, the input
//   (by construction) or the result, whichever grew more;
// - a result that grows with n (a longer string, more elements, keys or
//   entries, a longer pattern) is seen by the limits: the steps charged and
//   the heap's measure grow with it.
// The hand-kept sweep (builtin_sweep.js) holds the cases this one cannot
// judge (work in place, work whose result stays small). Functions that
// cannot be called here are listed with the reason.
(function () {
// Inside a function, so that the sweep's own helpers are not found.
var base = typeof SWEEP_SIZE === "number" ? SWEEP_SIZE : 96;
var verbose = typeof SWEEP_VERBOSE !== "undefined";
var only = typeof SWEEP_ONLY === "string" ? SWEEP_ONLY : null;

// Not called: what blocks, and the shell's own globals.
var skipped = {
  "Atomics.wait": "blocks the thread",
  "Atomics.waitAsync": "waits on another thread",
};
// Outside the bounds, known and not yet mended: printed with the reason; a
// call outside them of another kind, or of a function not listed, fails.
var known = {};
var knownWhy = {};
function knownFault(name, why) {
  if (why.length !== 1 || why[0].indexOf("is charged") < 0) return null;
  for (var kind in known) if (known[kind].indexOf(name) >= 0) return kind;
  return null;
}
var shellGlobals = {print: true, $262: true, SWEEP_SIZE: true, SWEEP_VERBOSE: true, SWEEP_ONLY: true};

function range(n) { var a = []; for (var i = 0; i < n; i++) a.push((i * 7919) % n); return a; }
function plain(n) { var o = {}; for (var i = 0; i < n; i++) o["k" + i] = i; return o; }
function described(n) {
  var o = {};
  for (var i = 0; i < n; i++) o["k" + i] = {value: i, writable: true, enumerable: true, configurable: true};
  return o;
}
function entries(n) { var e = []; for (var i = 0; i < n; i++) e.push(["k" + i, i]); return e; }
function objects(n) { var a = []; for (var i = 0; i < n; i++) a.push({i: i}); return a; }
function* counting(n) { for (var i = 0; i < n; i++) yield i; }
async function* asyncCounting(n) { for (var i = 0; i < n; i++) yield i; }

// Receivers by the holder a function was found on.
var typedNames = ["Int8Array", "Uint8Array", "Uint8ClampedArray", "Int16Array", "Uint16Array", "Int32Array",
  "Uint32Array", "Float32Array", "Float64Array", "BigInt64Array", "BigUint64Array"];
var receivers = new Map();
function receiver(holder, makers) { if (holder) receivers.set(holder, makers); }
receiver(Object.prototype, [plain]);
receiver(Function.prototype, [function (n) { return Function("a", "return a;" + " ".repeat(n)); }]);
receiver(Array.prototype, [range, function (n) { return {length: 64 * n}; }]);
receiver(String.prototype, [function (n) { return "ab, c.D".repeat(n / 4); },
  function (n) { return "\u00e9a \u00df,".repeat(n / 4); }]);
receiver(Number.prototype, [function (n) { return 123456.789 * n; }]);
receiver(BigInt.prototype, [function (n) { return 7n ** BigInt(4 * n); }]);
receiver(Boolean.prototype, [function () { return true; }]);
receiver(Symbol.prototype, [function (n) { return Symbol("s".repeat(n)); }]);
receiver(RegExp.prototype, [function (n) { return new RegExp("(?:ab|cd)[x-z]".repeat(n / 8), "g"); }]);
receiver(Date.prototype, [function () { return new Date(86400000 * 12345); }]);
receiver(Map.prototype, [function (n) { return new Map(entries(n)); }]);
receiver(Set.prototype, [function (n) { return new Set(range(n)); }]);
receiver(WeakMap.prototype, [function (n) { var m = new WeakMap(); objects(n).forEach(function (o) { m.set(o, 1); }); return m; }]);
receiver(WeakSet.prototype, [function (n) { var m = new WeakSet(); objects(n).forEach(function (o) { m.add(o); }); return m; }]);
receiver(ArrayBuffer.prototype, [function (n) { return new ArrayBuffer(8 * n); }]);
receiver(DataView.prototype, [function (n) { return new DataView(new ArrayBuffer(8 * n)); }]);
receiver(Promise.prototype, [function () { return Promise.resolve(1); }]);
receiver(Error.prototype, [function (n) { return new Error("e".repeat(n)); }]);
var typedPrototype = Object.getPrototypeOf(Int8Array.prototype);
receiver(typedPrototype, [function (n) { return new Float64Array(range(n)); }]);
typedNames.forEach(function (name) {
  var C = globalThis[name];
  if (!C) return;
  var big = name.indexOf("Big") === 0;
  receiver(C.prototype, [function (n) { return big ? C.from(range(n), BigInt) : new C(range(n)); }]);
});
var arrayIterator = Object.getPrototypeOf([][Symbol.iterator]());
receiver(arrayIterator, [function (n) { return range(n)[Symbol.iterator](); }]);
receiver(Object.getPrototypeOf(""[Symbol.iterator]()), [function (n) { return "ab\u00e9".repeat(n)[Symbol.iterator](); }]);
receiver(Object.getPrototypeOf(new Map().entries()), [function (n) { return new Map(entries(n)).entries(); }]);
receiver(Object.getPrototypeOf(new Set().values()), [function (n) { return new Set(range(n)).values(); }]);
receiver(Object.getPrototypeOf("a".matchAll(/a/g)), [function (n) { return "ab".repeat(n).matchAll(/a/g); }]);
var generatorPrototype = Object.getPrototypeOf(counting(0));
receiver(Object.getPrototypeOf(generatorPrototype), [function (n) { return counting(n); }]);
receiver(Object.getPrototypeOf(arrayIterator), [function (n) { return range(n)[Symbol.iterator](); }]);
receiver(Object.getPrototypeOf(Object.getPrototypeOf(asyncCounting(0))), [function (n) { return asyncCounting(n); }]);
["Error", "TypeError", "RangeError", "SyntaxError", "ReferenceError", "EvalError", "URIError", "AggregateError"]
  .forEach(function (name) {
    if (globalThis[name] && !receivers.has(globalThis[name].prototype)) {
      receiver(globalThis[name].prototype, [function (n) { return new globalThis[name]("e".repeat(n)); }]);
    }
  });
if (typeof WeakRef === "function") receiver(WeakRef.prototype, [function () { return new WeakRef({}); }]);
if (typeof FinalizationRegistry === "function") {
  receiver(FinalizationRegistry.prototype, [function () { return new FinalizationRegistry(function () {}); }]);
}

// Arguments: each vector at size n.
var vectors = [
  ["()", function () { return []; }],
  ["(string)", function (n) { return ["ab, c.D%20\u00e9".repeat(n / 8)]; }],
  ["(uri)", function (n) { return ["%41%c3%a9+b/".repeat(n / 8)]; }],
  ["(count)", function (n) { return [n]; }],
  ["(array)", function (n) { return [range(n)]; }],
  ["(array-like)", function (n) { return [{length: 64 * n}]; }],
  ["(iterable)", function (n) { return [counting(n)]; }],
  ["(entries)", function (n) { return [entries(n)]; }],
  ["(object)", function (n) { return [plain(n)]; }],
  ["(object, descriptors)", function (n) { return [{}, described(n)]; }],
  ["(bigint)", function (n) { return [7n ** BigInt(4 * n)]; }],
  ["(pattern)", function (n) { return ["(?:ab|cd)[x-z]".repeat(n / 8)]; }],
  ["(callback)", function () { return [function (a, b) { return typeof a === "number" && typeof b === "number" ? a - b : a; }]; }],
  ["(count, bigint)", function (n) { return [4 * n, 7n ** BigInt(4 * n)]; }],
  ["(string, string)", function (n) { return ["ab, c".repeat(n / 4), "xy".repeat(n / 8)]; }],
  ["(...array)", function (n) { return range(n); }],
];

// What a result holds, in units the limits should see: characters,
// present elements, own keys, entries or pattern units.
function size(r) {
  if (typeof r === "string") return r.length;
  if (typeof r === "bigint") return r.toString(16).length;
  // A String object's index keys are its string's, made before.
  if (typeof r !== "object" || r === null || r instanceof String) return 0;
  if (ArrayBuffer.isView(r)) return r.length === undefined ? r.byteLength : r.length;
  if (r instanceof ArrayBuffer) return r.byteLength;
  if (r instanceof Map || r instanceof Set) return r.size;
  if (r instanceof RegExp) return r.source.length;
  if (Array.isArray(r)) {
    var present = 0;
    for (var i = 0; i < r.length; i++) if (i in r) present++;
    return present;
  }
  return Reflect.ownKeys(r).length;
}

function isConstructor(f) {
  try { Reflect.construct(String, [], f); return true; } catch (e) { return false; }
}

// One call at size n: steps charged, heap measure gained with the result
// kept, the result's size; null when it throws.
function measure(f, makeThis, vector, construct, n, collect) {
  var self = makeThis(n), args = vector(n);
  // From an emptied heap, when asked, so that no collection of what came
  // before lowers the measure during the call.
  if (collect) $262.gc();
  var result, steps = $262.chargedSteps(), heap = $262.memoryInUse();
  try {
    result = construct ? Reflect.construct(f, args) : Reflect.apply(f, self, args);
  } catch (e) {
    return null;
  }
  steps = $262.chargedSteps() - steps;
  heap = $262.memoryInUse() - heap;
  // A result that is the receiver or an argument made no new value, nor
  // does an object that a second call gives again (a stored one), nor a
  // string that takes no memory (a stored or shared one: a made string's
  // text is always counted).
  var made = result !== self && args.indexOf(result) < 0;
  if (made && typeof result === "object" && result !== null && !construct) {
    try { made = Reflect.apply(f, self, args) !== result; } catch (e) {}
  }
  if (typeof result === "string" && heap <= 0) made = false;
  // A view on the receiver's own buffer shares its storage.
  if (ArrayBuffer.isView(result) && self !== null && typeof self === "object" && result.buffer === self.buffer) made = false;
  // A string's text is counted where it is made, whoever makes it; an
  // object's storage is what must not escape the measure.
  var holds = typeof result === "object" && result !== null;
  // What the steps may grow with: the result, made or not.
  var measured = size(result);
  return {steps: steps, heap: heap, size: made ? measured : 0, grew: measured, holds: holds,
    kind: typeof result === "string" ? "string" : null};
}

// Finding: every function once, by its shortest path.
var found = [], seen = new Set();
function named(key) { return typeof key === "symbol" ? "[" + key.description + "]" : String(key); }
var queue = [
  [globalThis, ""],
  [Object.getPrototypeOf(Int8Array), "%TypedArray%"],
  [arrayIterator, "%ArrayIteratorPrototype%"],
  [Object.getPrototypeOf(arrayIterator), "%IteratorPrototype%"],
  [Object.getPrototypeOf(""[Symbol.iterator]()), "%StringIteratorPrototype%"],
  [Object.getPrototypeOf(new Map().entries()), "%MapIteratorPrototype%"],
  [Object.getPrototypeOf(new Set().values()), "%SetIteratorPrototype%"],
  [Object.getPrototypeOf("a".matchAll(/a/g)), "%RegExpStringIteratorPrototype%"],
  [Object.getPrototypeOf(function* () {}), "%GeneratorFunction.prototype%"],
  [Object.getPrototypeOf(async function () {}), "%AsyncFunction.prototype%"],
  [Object.getPrototypeOf(async function* () {}), "%AsyncGeneratorFunction.prototype%"],
];
var seenObjects = new Set();
for (var q = 0; q < queue.length; q++) {
  var holder = queue[q][0], path = queue[q][1];
  if (holder === null || (typeof holder !== "object" && typeof holder !== "function") || seenObjects.has(holder)) continue;
  seenObjects.add(holder);
  Reflect.ownKeys(holder).forEach(function (key) {
    if (holder === globalThis && shellGlobals[key]) return;
    var d = Reflect.getOwnPropertyDescriptor(holder, key);
    var name = (path ? path + "." : "") + named(key);
    [["", d.value], ["get ", d.get], ["set ", d.set]].forEach(function (pair) {
      var f = pair[1];
      if (typeof f === "function" && !seen.has(f)) {
        seen.add(f);
        found.push({name: pair[0] + name, f: f, holder: holder, setter: pair[0] === "set "});
      }
    });
    if (d.value !== null && (typeof d.value === "object" || typeof d.value === "function")) queue.push([d.value, name]);
  });
  queue.push([Object.getPrototypeOf(holder), path + ".[[Prototype]]"]);
}

var log = Math.log2;
var checked = 0, calls = 0, faults = [];
found.forEach(function (entry) {
  if (only !== null && entry.name !== only) return;
  if (skipped[entry.name]) { print("skipped " + entry.name + ": " + skipped[entry.name]); return; }
  var selves = receivers.get(entry.holder) || [function () { return entry.holder; }];
  var ways = [false];
  if (!entry.setter && isConstructor(entry.f)) ways.push(true);
  var judged = false;
  selves.forEach(function (makeThis, which) {
    ways.forEach(function (construct) {
      vectors.forEach(function (v) {
        var one = measure(entry.f, makeThis, v[1], construct, base);
        if (one === null) return;
        var two = measure(entry.f, makeThis, v[1], construct, 2 * base);
        var four = measure(entry.f, makeThis, v[1], construct, 4 * base);
        if (two === null || four === null) return;
        judged = true;
        calls++;
        var call = (construct ? "new " : "") + entry.name + v[0] + (selves.length > 1 ? " on receiver " + (which + 1) : "");
        // Growth of what the call was given or made, whichever is more.
        var grown2 = Math.max(2, one.grew > 0 ? two.grew / one.grew : 0);
        var grown4 = Math.max(4, one.grew > 0 ? four.grew / one.grew : 0);
        // Fixed costs (an error's stack text, a first reservation) are
        // not growth: below 16 steps a unit of n, none is judged.
        var floor = Math.max(one.steps, 16 * base);
        var most2 = grown2 * log(2 * base) / log(base) * 1.25, most4 = grown4 * log(4 * base) / log(base) * 1.25;
        var why = [];
        if (two.steps > most2 * floor || four.steps > most4 * floor) {
          why.push("steps grow " + one.steps + " " + two.steps + " " + four.steps);
        }
        var more = four.size - one.size;
        // A string whose measure does not grow with it shares its parent's
        // text (a substring): made in a step, as it should be.
        var shares = typeof four.kind === "string" && four.heap - one.heap < more / 2;
        if (more >= 2 * base && !shares) {
          if (four.steps - one.steps < more / 32) why.push("a result " + more + " larger is charged " + (four.steps - one.steps) + " more steps");
          // What the result holds is in the measure (element blocks come in
          // classes of capacity, so results of n and 4n may take the same).
          // A collection during a call lowers the measure: a shortfall is
          // measured again from an emptied heap.
          if (four.holds && four.heap < four.size / 2) {
            four = measure(entry.f, makeThis, v[1], construct, 4 * base, true) || four;
          }
          if (four.holds && four.heap < four.size / 2) why.push("a result of " + four.size + " holds " + four.heap + " bytes");
        }
        if (verbose) print(call + "\t" + one.steps + "\t" + two.steps + "\t" + four.steps + "\t" + one.size + "\t" + four.size + "\t" + one.heap + "\t" + four.heap);
        var kind = why.length ? knownFault(entry.name, why) : null;
        if (kind === null && why.length) faults.push(call + ": " + why.join("; "));
      });
    });
  });
  if (judged) checked++;
  else if (verbose) print("not judged " + entry.name + ": throws with every receiver and argument vector");
});
// The known list as it stands (which of them a run meets depends on the
// paths it takes: the generic paths charge some of them).
Object.keys(known).forEach(function (kind) {
  print("known, not yet mended: " + knownWhy[kind] + " (" + known[kind].join(", ") + ")");
});
faults.forEach(function (f) { print("outside bounds: " + f); });
print(found.length > 400 ? "found more than 400 functions" : "found only " + found.length + " functions");
print(faults.length === 0 ? "every call within bounds" : faults.length + " calls outside bounds");
if (verbose) print(checked + " functions judged, " + calls + " calls");
})();
