// A method read on an array from its prototypes is remembered at its site,
// and push appends in line: each change below comes after reads and pushes
// that filled the memos, and the next read or push must see it.
var out = (typeof print === "function") ? print : function (s) { console.log(s); };
function attempt(f) { try { return String(f()); } catch (e) { return e.constructor.name; } }
// One read site each, warmed on arrays before every change.
function read(a) { return a.push; }
function readOwn(a) { return a.hasOwnProperty; }
function pushAt(a, v) { return a.push(v); }
function warm(a) { for (var i = 0; i < 8; i++) { read(a); readOwn(a); pushAt(a, i); } return a; }
function show(a) { return a.length + " [" + Array.prototype.join.call(a, ",") + "]"; }
var push = Array.prototype.push;
var hasOwn = Object.prototype.hasOwnProperty;

// Replaced, turned into a getter, deleted and put back on Array.prototype.
var a = warm([]);
Array.prototype.push = function (v) { return "replaced " + v; };
out("replaced: " + pushAt(a, 1) + " " + (read(a) === push));
Object.defineProperty(Array.prototype, "push", { get: function () { return function (v) { return "got " + v; }; }, configurable: true });
out("getter: " + pushAt(a, 2) + " " + (read(a) === push));
delete Array.prototype.push;
out("deleted: " + typeof read(a) + " " + attempt(function () { return pushAt(a, 3); }));
Object.prototype.push = function (v) { return "object " + v; };
out("on Object.prototype: " + pushAt(a, 4));
delete Object.prototype.push;
Object.defineProperty(Array.prototype, "push", { value: push, writable: true, configurable: true, enumerable: false });
out("restored: " + pushAt(a, 5) + " " + show(a));

// An Object.prototype method shadowed on Array.prototype, then unshadowed.
var b = warm([]);
Array.prototype.hasOwnProperty = function () { return "shadow"; };
out("shadowed: " + readOwn(b)() + " " + (readOwn(b) === hasOwn));
delete Array.prototype.hasOwnProperty;
out("unshadowed: " + (readOwn(b) === hasOwn) + " " + readOwn(b).call(b, 0));

// An own method on the array, and another prototype.
var c = warm([]);
c.push = function (v) { return "own " + v; };
out("own: " + pushAt(c, 1) + " " + pushAt(warm([]), 9));
var d = warm([]);
Object.setPrototypeOf(d, { push: function (v) { return "other " + v; }, hasOwnProperty: hasOwn });
out("other prototype: " + pushAt(d, 1) + " " + (readOwn(d) === hasOwn) + " " + show(d));
Object.setPrototypeOf(d, Array.prototype);
out("back: " + pushAt(d, 2) + " " + show(d));
var proto = Object.getPrototypeOf(Array.prototype);
Object.setPrototypeOf(Array.prototype, { hasOwnProperty: function () { return "chain"; } });
out("prototype's prototype: " + readOwn(warm([]))() + " " + pushAt(warm([]), 9));
Object.setPrototypeOf(Array.prototype, proto);
out("its prototype back: " + (readOwn(b) === hasOwn));

// Index properties on the prototypes: a setter and a read-only element at
// the next index.
[Array.prototype, Object.prototype].forEach(function (p, n) {
  var e = warm([]);
  var seen = "";
  Object.defineProperty(p, 8, { set: function (v) { seen += v; }, configurable: true });
  var r = pushAt(e, "s");
  delete p[8];
  Array.prototype.length = 0;
  Object.defineProperty(p, 9, { value: "p", writable: false, configurable: true });
  var q = attempt(function () { return pushAt(e, "t"); });
  delete p[9];
  Array.prototype.length = 0;
  out("index on prototype " + n + ": " + r + " " + seen + " " + q + " " + show(e) + " " + pushAt(e, "u"));
});

// Frozen, sealed and non-extensible arrays, and a read-only length.
var f = warm([]);
Object.freeze(f);
out("frozen: " + attempt(function () { return pushAt(f, 1); }) + " " + (read(f) === push) + " " + show(f));
var g = warm([]);
Object.seal(g);
out("sealed: " + attempt(function () { return pushAt(g, 1); }) + " " + show(g));
var h = warm([]);
Object.preventExtensions(h);
out("non-extensible: " + attempt(function () { return pushAt(h, 1); }) + " " + show(h));
var k = warm([]);
Object.defineProperty(k, "length", { writable: false });
out("read-only length: " + attempt(function () { return pushAt(k, 1); }) + " " + show(k));

// Holes, growth past each storage size, and other values.
var m = [];
m[3] = "x";
warm(m);
out("holes: " + show(m));
var n = Array(65533).fill(1);
for (var i = 0; i < 6; i++) pushAt(n, i);
out("grown: " + n.length + " " + n[0] + " " + n[65533] + " " + n[65536] + " " + n[65538]);
var o = warm([]);
pushAt(o, undefined);
pushAt(o, -0);
pushAt(o, "s");
out("values: " + o.length + " " + (1 / o[9]) + " " + o[8] + " " + o[10]);

// Callbacks that change the array they walk.
var p = warm([]);
var walked = [];
p.forEach(function (x, i, arr) { walked.push(x); if (i < 3) pushAt(arr, "added"); if (i === 4) arr.length = 6; });
out("forEach changing: " + walked.join(",") + " " + show(p));
var q = warm([]);
var mapped = q.map(function (x, i, arr) { if (i === 1) { arr.pop(); arr.push = null; } return x * 2; });
out("map changing: " + show(mapped) + " " + show(q) + " " + attempt(function () { return pushAt(q, 1); }));

// One site met by arrays, objects and strings in turn.
var shapes = [[], { push: function () { return "object"; } }, "str", warm([]), Object.create(Array.prototype)];
out("mixed: " + shapes.map(function (s) { return typeof read(s); }).join(","));
out("mixed again: " + shapes.map(function (s) { return typeof read(s); }).join(","));
