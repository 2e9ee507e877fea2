// Object literals whose keys are quoted (as generated code writes them):
// key order, duplicates, integer texts, "__proto__", function names, values
// that throw mid-way, setters on the prototype, and many objects made at one
// site while the collector runs.
var P = typeof print === "function" ? print : console.log;
function show(label, o) {
  var keys = Reflect.ownKeys(o).map(String);
  P(label + ": " + keys.join(",") + " | " + JSON.stringify(o));
}

show("plain", { "name": "each", "hash": {}, "data": 1, "loc": { "start": { "line": 1, "column": 7 } } });
show("mixed", { a: 1, "b": 2, c: 3, "d e": 4, "": 5, "\u00e9t\u00e9": 6, "\u{1F600}": 7 });
show("escaped", { "\u0061": 1, b: 2 });
show("dup quoted", { "a": 1, "b": 2, "a": 3 });
show("dup mixed", { a: 1, "b": 2, "a": 3 });
show("dup escaped", { "\x61": 1, a: 2, b: 3 });
show("integers", { "b": 1, "1": 2, "a": 3, "0": 4 });
show("integer-like", { "z": 0, "01": 1, "-1": 2, "1.5": 3, "-0": 4, "4294967295": 5, "4294967294": 6, "9007199254740993": 7, "1e3": 8 });
show("numbers", { "z": 0, 2: 1, "y": 2, 1.5: 3 });
var lone = { "a": 1, "\uD800": 2, "b": 3 };
P("lone: " + Reflect.ownKeys(lone).map(function (k) { return k.length + ":" + k.charCodeAt(0); }).join(","));

var p1 = { "__proto__": Array.prototype, "x": 1 };
P("quoted proto: " + (Object.getPrototypeOf(p1) === Array.prototype) + " " + Object.keys(p1) + " " + Object.prototype.hasOwnProperty.call(p1, "__proto__"));
var p2 = { __proto__: null, "x": 1, "y": 2 };
P("null proto: " + (Object.getPrototypeOf(p2) === null) + " " + Object.keys(p2));
var p3 = { ["__proto__"]: 5, "x": 1 };
P("computed proto: " + (Object.getPrototypeOf(p3) === Object.prototype) + " " + Object.keys(p3) + " " + p3.__proto__);
var p4 = { "x": 1, __proto__: { inherited: true } };
P("late proto: " + p4.inherited + " " + Object.keys(p4));

var fns = { "fn": function () {}, "arrow key": () => 1, "cls": class {}, "named": function own() {}, "\u0062": function () {} };
P("names: " + Object.keys(fns).map(function (k) { return k + "=" + fns[k].name; }).join(","));

var d = Object.getOwnPropertyDescriptor({ "k": 1 }, "k");
P("descriptor: " + d.value + " " + d.writable + " " + d.enumerable + " " + d.configurable);

// A setter on Object.prototype is not called by a literal's define.
var setterCalls = 0;
Object.defineProperty(Object.prototype, "inverse", { set: function (v) { setterCalls++; }, configurable: true });
var withSetterKey = { "fn": 1, "inverse": 2 };
P("setter: " + setterCalls + " " + Object.keys(withSetterKey) + " " + withSetterKey.inverse);
delete Object.prototype.inverse;

// Values evaluated in order; a throw mid-way leaves no object behind.
var order = [];
function v(n) { order.push(n); return n; }
show("order", { "c": v(3), "a": v(1), "b": v(2) });
P("order: " + order.join(","));
try {
  var never = { "a": v(1), "b": (function () { throw new Error("mid"); })(), "c": v(3) };
  P("not reached " + never);
} catch (e) {
  P("thrown: " + e.message + " order: " + order.join(","));
}

// Literals with a getter or a spread among quoted keys still take every key.
var g = { "a": 1, get "b"() { return 2; }, "c": 3 };
show("getter", g);
show("spread", { "a": 1, ...{ "b": 2, "a": 9 }, "c": 3 });
show("method", { "a": 1, "m"() { return 1; } });

// Many objects of one site, as a template's helper calls make them, while
// the collector runs; each is its own object of the same keys.
function options(i, data) {
  return { "name": "each", "hash": {}, "fn": i, "inverse": null, "data": data,
           "loc": { "start": { "line": 1, "column": i }, "end": { "line": 1, "column": i + 10 } } };
}
var all = [], sum = 0;
for (var i = 0; i < 600; i++) {
  var o = options(i, { "i": i });
  if (i % 7 === 0) o.extra = i;
  if (i % 11 === 0) delete o.hash;
  all.push(o);
}
for (var j = 0; j < all.length; j++) sum += all[j].loc.end.column - all[j].fn + all[j].data.i + (all[j].extra || 0);
P("site: " + sum + " " + Object.keys(all[0]) + " | " + Object.keys(all[1]) + " | " + Object.keys(all[11]));
all[5].loc.start.line = 99;
P("own: " + all[5].loc.start.line + " " + all[6].loc.start.line);
var frozen = Object.freeze({ "a": 1, "b": 2 });
frozen.a = 5;
P("frozen: " + frozen.a + " " + Object.isFrozen(frozen) + " " + Object.isFrozen({ "a": 1 }));
