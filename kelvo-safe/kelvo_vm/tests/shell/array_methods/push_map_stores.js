// push onto large arrays stores into the array's own slot vector, and map
// stores its results straight into a result array that %Array% made: both
// must keep what the full element writes give.
var out = (typeof print === "function") ? print : function (s) { console.log(s); };
function attempt(f) { try { return String(f()); } catch (e) { return e.constructor.name + ": " + (e instanceof TypeError || e instanceof RangeError ? "" : e.message); } }
function sum(a) { var s = 0; for (var i = 0; i < a.length; i++) if (i in a) s += a[i]; return s; }

// Pushes past the large classes' first sizes, with every value kind.
var big = [];
for (var i = 0; i < 70000; i++) big.push(i % 3 === 0 ? i : i % 3 === 1 ? "s" + (i & 7) : i + 0.5);
out("push large: " + big.length + " " + big[0] + " " + big[65535] + " " + big[65536] + " " + big[69999]);
// Shortened, then pushed again: the slots kept beyond the length are reused.
big.length = 66000;
big.push("again");
out("after truncation: " + big.length + " " + big[66000] + " " + (66001 in big) + " " + big[66001]);
// Lengthened with holes beyond the storage, then pushed.
big.length = 70000;
big.push(-1);
out("after growth: " + big.length + " " + (69000 in big) + " " + big[70000]);
// An element with attributes: pushes take the full path and keep them.
Object.defineProperty(big, 5, { value: "fixed", writable: false });
for (var j = 0; j < 3; j++) big.push(j);
out("with an entry: " + big.length + " " + big[5] + " " + JSON.stringify(Object.getOwnPropertyDescriptor(big, 5)) + " " + big[70003]);
// A read-only length: the push throws and leaves the array as it was.
var frozenLength = big.slice(0, 67000);
Object.defineProperty(frozenLength, "length", { writable: false });
out("read-only length: " + attempt(function () { return frozenLength.push(1); }) + " " + frozenLength.length + " " + frozenLength[66999]);
// A setter on the prototype at the next index: push sets through [[Set]],
// so the setter runs and no own element is made.
var setterLog = "";
Object.defineProperty(Array.prototype, 67000, { set: function (v) { setterLog += "setter " + v; }, configurable: true });
var viaSetter = big.slice(0, 67000);
viaSetter.push("x");
var ownAfterSetter = viaSetter.hasOwnProperty(67000);
delete Array.prototype[67000];
out("prototype setter: " + setterLog + " " + viaSetter.length + " " + ownAfterSetter);

// map: the result gets every present element's value, holes stay holes.
var src = [];
for (var k = 0; k < 9000; k++) src.push(k);
delete src[10]; delete src[5000];
var m = src.map(function (x, i, a) { return x * 2; });
out("map: " + m.length + " " + m[9] + " " + (10 in m) + " " + (5000 in m) + " " + m[8999] + " " + sum(m));
var sparse = [1, , 3];
sparse.length = 100000;
sparse[99999] = 7;
var ms = sparse.map(function (x) { return x + 1; });
out("sparse map: " + ms.length + " " + Object.keys(ms).join(","));
// The array changed during the walk: the length is read once, appended
// elements are not visited, deleted ones are skipped, changed ones seen.
var grow = [1, 2, 3, 4, 5, 6];
var seen = [];
var mg = grow.map(function (x, i, a) { seen.push(x); if (i === 0) { a.push(99); a[3] = 40; delete a[4]; } if (i === 1) a.length = 5; return x; });
out("changed during map: " + mg.length + " " + JSON.stringify(mg) + " " + seen.join(","));
// A callback that throws: the error reaches the caller.
out("throwing callback: " + attempt(function () { return src.map(function (x) { if (x === 7000) throw new Error("stop at " + x); return x; }).length; }));
// Non-callable callbacks.
out("non-callable: " + [null, undefined, 1, "f", {}].map(function (c) { return attempt(function () { return [1].map(c); }); }).join(" | "));
// thisArg, sloppy and strict this.
var self = { k: 3 };
out("thisArg: " + [1, 2].map(function (x) { return x * this.k; }, self).join(","));
out("sloppy this: " + [1].map(function () { return this === globalThis; }) + " " + [1].map(function () { return typeof this; }, 5));
out("strict this: " + [1].map(function () { "use strict"; return this; }) + " " + [1].map(function () { "use strict"; return typeof this; }, 5));
out("arrow this: " + [1].map(() => typeof this));
// A setter on Array.prototype at a result index is not called: results are
// defined on the result array.
var accessorLog = "";
Object.defineProperty(Array.prototype, 1, { set: function (v) { accessorLog += "setter called " + v; }, get: function () { return "inherited"; }, configurable: true });
var withSetter = [10, 20, 30].map(function (x) { return x + 1; });
var ownAfterMap = Object.getOwnPropertyDescriptor(withSetter, 1);
delete Array.prototype[1];
out("prototype accessor: " + JSON.stringify(withSetter) + " " + JSON.stringify(ownAfterMap) + " [" + accessorLog + "]");
// Species: a subclass, a constructor of another kind, Symbol.species
// replaced, and the constructor property changed on the instance.
class Sub extends Array {}
var sub = Sub.from([1, 2, 3]).map(function (x) { return x * 3; });
out("subclass: " + (sub instanceof Sub) + " " + sub.length + " " + sub.join(","));
function Other(n) { this.made = n; }
var other = [1, 2].map(function (x) { return x; });
var withCtor = [4, 5];
withCtor.constructor = { [Symbol.species]: Other };
var mo = withCtor.map(function (x) { return x + 1; });
out("other species: " + (mo instanceof Other) + " " + mo.made + " " + mo[0] + " " + mo[1] + " " + mo.length);
var saved = Object.getOwnPropertyDescriptor(Array, Symbol.species);
Object.defineProperty(Array, Symbol.species, { get: function () { return Sub; }, configurable: true });
var viaSpecies = [7, 8].map(function (x) { return x; });
out("species replaced: " + (viaSpecies instanceof Sub) + " " + viaSpecies.join(","));
Object.defineProperty(Array, Symbol.species, { get: function () { return undefined; }, configurable: true });
out("species undefined: " + Array.isArray([7].map(function (x) { return x; })));
Object.defineProperty(Array, Symbol.species, saved);
var noCtor = [1, 2];
noCtor.constructor = undefined;
out("constructor undefined: " + noCtor.map(function (x) { return -x; }).join(","));
var badCtor = [1];
badCtor.constructor = 5;
out("constructor a number: " + attempt(function () { return badCtor.map(function (x) { return x; }); }));
// A result array the callback could not reach, whose results are any kind
// of value, past its first reserved storage.
var kinds = [];
for (var q = 0; q < 10000; q++) kinds.push(q);
var mk = kinds.map(function (x) { return x % 4 === 0 ? "t" + x : x % 4 === 1 ? { v: x } : x % 4 === 2 ? x / 2 : undefined; });
out("result kinds: " + mk.length + " " + mk[4096] + " " + mk[4097].v + " " + mk[9998] + " " + mk[9999] + " " + (9999 in mk));
// map over an array-like object.
out("array-like: " + JSON.stringify(Array.prototype.map.call({ length: 3, 0: "a", 2: "c" }, function (x) { return x + x; })));
// forEach and filter beside map.
var acc = 0;
src.forEach(function (x) { acc += x; });
out("forEach: " + acc + " filter: " + src.filter(function (x) { return x % 1000 === 0; }).join(","));
