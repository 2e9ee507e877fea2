// For-in over plain objects whose walk reads the names from the object's
// shape without copying them, and Object.keys / Object.entries over the
// same objects: the objects change while the walk runs (keys deleted,
// added, hidden, the prototype changed or given names), and every name is
// checked when it is reached. Each case runs four walks, so that objects made
// the same way share their shapes and the remembered forms are in use, and
// the body allocates, so that collections happen mid-walk.
function listed(o, during) {
  var r = [], step = 0;
  for (var k in o) {
    r.push(k + "#" + String(step));
    if (during) during(o, step, k);
    step++;
    var junk = { a: [step], b: "x" + step };
    r.length += junk.a.length - 1;
  }
  return r.join(",") || "-";
}
function warm(make, during) {
  var s;
  for (var i = 0; i < 4; i++) s = listed(make(), during);
  return s;
}
function flat() { var o = { a: 1, b: 2, c: 3, d: 4, e: 5 }; return o; }
function fromProto(p) { return function () { var o = Object.create(p); o.a = 1; o.b = 2; o.c = 3; return o; }; }

print("plain: " + warm(flat));
print("later key deleted: " + warm(flat, function (o, step) { if (step === 1) delete o.d; }));
print("current key deleted: " + warm(flat, function (o, step, k) { delete o[k]; }));
print("earlier key deleted: " + warm(flat, function (o, step) { if (step === 2) delete o.a; }));
print("key added: " + warm(flat, function (o, step) { if (step === 0) o.z = 26; }));
print("deleted and re-added: " + warm(flat, function (o, step) { if (step === 0) { delete o.c; o.c = 3; } }));
print("frozen mid-walk: " + warm(flat, function (o, step) { if (step === 1) Object.freeze(o); }));
print("integer key added: " + warm(flat, function (o, step) { if (step === 0) o[7] = 0; }));
print("symbol added: " + warm(flat, function (o, step) { if (step === 0) o[Symbol("s")] = 0; }));
print("break and walk again: " + warm(function () { var o = flat(); for (var k in o) break; return o; }));

// Names from the prototype: shadowed, uncovered by a delete, added mid-walk.
var p = { b: "p", q: "p" };
print("with a prototype: " + warm(fromProto(p)));
// (The order of an uncovered name is left open: the names are sorted.)
print("own shadow deleted: " + warm(fromProto(p), function (o, step) { if (step === 0) delete o.b; })
  .split(",").map(function (e) { return e.split("#")[0]; }).sort().join(","));
var bare = {};
print("nameless prototype: " + warm(fromProto(bare)));
print("prototype gains a name mid-walk: " + warm(fromProto(bare), function (o, step) {
  if (step === 0) Object.getPrototypeOf(o).late = 1;
}));
delete bare.late;
print("prototype gains a shadowed name: " + warm(fromProto(bare), function (o, step) {
  if (step === 2) Object.getPrototypeOf(o).a = 1;
}));
delete bare.a;
print("prototype made null mid-walk: " + warm(fromProto(bare), function (o, step) {
  if (step === 1) Object.setPrototypeOf(o, null);
}));
Object.prototype.shared = 1;
print("Object.prototype name: " + warm(flat));
delete Object.prototype.shared;
print("Object.prototype name deleted: " + warm(flat));

// Names that are never listed from the shape.
var s1 = Symbol("one");
print("symbols: " + warm(function () { var o = { a: 1 }; o[s1] = 2; o.b = 3; return o; }));
print("integer keys: " + warm(function () { var o = { b: 1, 2: 2, a: 3, 1: 4 }; return o; }));
print("hidden own: " + warm(function () {
  var o = { a: 1, b: 2 }; Object.defineProperty(o, "h", { value: 3, enumerable: false }); o.c = 4; return o;
}));
print("accessors: " + warm(function () { return { get a() { return 1; }, b: 2, set c(v) {} }; }));
class WithPrivate { #x = 1; constructor() { this.a = 1; this.b = 2; } }
print("private names: " + warm(function () { return new WithPrivate(); }));

// Nested walks over one object, and a generator suspended inside a walk.
var n = flat(), pairs = [];
for (var i = 0; i < 3; i++) {
  pairs = [];
  for (var x in n) for (var y in n) if (x < y && y < "d") pairs.push(x + y);
}
print("nested: " + pairs.join(","));
function* names(o) { for (var k in o) yield k; }
var g = names(flat()), got = [];
for (var j = 0; j < 20; j++) new Array(100).fill({ j: j });
for (var v of g) got.push(v);
print("generator: " + got.join(","));

// Exotic objects fall back to the general walk.
print("array: " + warm(function () { var a = [1, 2, 3]; a.x = 1; return a; }));
print("proxy: " + warm(function () { return new Proxy({ a: 1, b: 2 }, { ownKeys: function () { return ["b", "a"]; } }); }));
print("string object: " + warm(function () { var s = new String("ab"); s.t = 1; return s; }));
print("arguments: " + warm(function () { return (function () { return arguments; })(1, 2); }));

// Object.keys and Object.entries over the same kinds of objects.
function both(o) { return Object.keys(o).join(",") + " / " + JSON.stringify(Object.entries(o)); }
var m = flat();
for (var w = 0; w < 4; w++) both(m);
print("keys: " + both(m));
delete m.b;
print("keys after a delete: " + both(m));
m.b = 9;
print("keys after re-adding: " + both(m));
Object.defineProperty(m, "a", { enumerable: false });
print("keys after hiding: " + both(m));
m[0] = "zero";
print("keys with an integer key: " + both(m));
var sym = { a: 1 };
sym[Symbol("s")] = 1;
print("keys with a symbol: " + both(sym));
print("keys of an accessor: " + both({ get g() { return 7; }, h: 8 }));
print("keys of a prototype's child: " + both(fromProto({ inherited: 1 })()));
print("JSON: " + JSON.stringify(m) + " " + JSON.stringify(fromProto({ inherited: 1 })()));
