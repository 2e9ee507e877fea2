// Object.keys and for-in listed straight from a shape known to hold names
// only, and for-in's end read from the remembered nameless prototype chain:
// each case lists an object several times, changes it (or its prototype)
// between listings and lists it again, beside a fresh object on the same
// shapes. The lists allocate, so that collections happen between listings.
var out = typeof print === "function" ? print : function (s) { console.log(s); };
function walk(o) { var r = []; for (var k in o) r.push(k); return r.join(",") || "-"; }
function list(o) {
  var s;
  for (var i = 0; i < 3; i++) s = Object.keys(o).join(",") + " | " + walk(o) + " | " + JSON.stringify(Object.values(o));
  return s;
}
function make() { return { a: 1, b: 2, c: 3 }; }
function show(label, change) {
  var o = make();
  list(o);
  list(make());
  if (change) change(o);
  out(label + ": " + list(o) + " || fresh: " + list(make()));
}

// The object's own keys change between listings.
show("unchanged");
show("key added", function (o) { o.d = 4; });
show("key deleted", function (o) { delete o.b; });
show("last key deleted", function (o) { delete o.c; });
show("deleted and re-added", function (o) { delete o.a; o.a = 9; });
show("reordered", function (o) { var b = o.b; delete o.a; delete o.b; o.b = b; o.a = 1; });
show("integer key added", function (o) { o[5] = 0; o[1] = 1; });
show("integer-like keys", function (o) { o["01"] = 0; o["4294967295"] = 1; o["-1"] = 2; });
show("symbol added", function (o) { o[Symbol("s")] = 0; o.e = 5; });
show("made non-enumerable", function (o) { Object.defineProperty(o, "b", { enumerable: false }); });
show("non-enumerable added", function (o) { Object.defineProperty(o, "h", { value: 1, enumerable: false }); o.z = 1; });
show("accessor added", function (o) { Object.defineProperty(o, "g", { get: function () { return 7; }, enumerable: true }); });
show("frozen", function (o) { Object.freeze(o); });
show("prototype changed", function (o) { Object.setPrototypeOf(o, { p: 1, a: 0 }); });
show("prototype made null", function (o) { Object.setPrototypeOf(o, null); });
show("prototype chain lengthened", function (o) { Object.setPrototypeOf(o, Object.create(Object.create({ deep: 1 }))); });

// A key added to, hidden on and deleted from a prototype between listings.
Object.prototype.added = 1;
show("Object.prototype gains a key");
Object.defineProperty(Object.prototype, "added", { enumerable: false });
show("Object.prototype key hidden");
delete Object.prototype.added;
show("Object.prototype key deleted");
var proto = {};
function child() { var o = Object.create(proto); o.a = 1; o.b = 2; return o; }
var c = child();
list(c);
proto.late = 1;
out("prototype gains a key: " + list(c) + " || fresh: " + list(child()));
proto.a = 0;
out("prototype gains a shadowed key: " + list(c));
delete proto.late;
delete proto.a;
out("prototype keys deleted: " + list(c));
Object.prototype[3] = "three";
out("integer key on Object.prototype: " + list(c) + " || " + list(make()));
delete Object.prototype[3];
out("and deleted: " + list(c) + " || " + list(make()));

// Objects without a prototype, and objects that are not plain.
function bare() { var o = Object.create(null); o.x = 1; o.y = 2; return o; }
var n = bare();
list(n);
out("null prototype: " + list(n) + " || fresh: " + list(bare()));
Object.setPrototypeOf(n, { up: 1 });
out("null prototype replaced: " + list(n));
var fn = function f(a, b) {};
fn.own = 1;
var ex = [
  ["array", [1, , 3]],
  ["array with a name", Object.assign([1, 2], { n: 1 })],
  ["string", "abc"],
  ["String object", Object.assign(new String("ab"), { t: 1 })],
  ["function", fn],
  ["class", class K { static s() {} }],
  ["proxy", new Proxy({ a: 1, b: 2 }, { ownKeys: function () { return ["b", "a", "c"]; } })],
  ["proxy of a plain object", new Proxy(make(), {})],
  ["arguments", (function () { return arguments; })(1, 2)],
  ["empty", {}],
  ["number", 5],
];
for (var i = 0; i < ex.length; i++) out(ex[i][0] + ": " + list(ex[i][1]));
try { Object.keys(null); } catch (e) { out("null: " + e.constructor.name); }
try { Object.keys(undefined); } catch (e) { out("undefined: " + e.constructor.name); }
