// Keys read by expression key on boolean and number primitives (`true[k]`,
// `n[k]`, as a table of options read where the option is `true`), three
// rounds at one site so that later rounds answer from what the first found;
// then Boolean.prototype, Number.prototype and Object.prototype change under
// them: a data key added and deleted, a getter (whose receiver is the
// primitive, boxed in sloppy code and not in strict), an index key, a
// prototype swapped for a proxy and for a null-prototype object.
var out = (typeof print === "function") ? print : function (s) { console.log(s); };
function show(v) {
  if (typeof v === "function") return "fn";
  return typeof v === "string" ? JSON.stringify(v) : String(v);
}
var bases = [true, false, 0, 5, -1.5, 2e300, NaN];
var keys = ["a", "name", "toString", "valueOf", "toFixed", "0", 0, 3, "length", "undefined", "x"];
function ask(label) {
  var r;
  for (var round = 0; round < 3; round++) {
    r = [];
    for (var b = 0; b < bases.length; b++) {
      var row = [];
      for (var i = 0; i < keys.length; i++) {
        var v;
        try { v = show(bases[b][keys[i]]); } catch (e) { v = e.constructor.name; }
        row.push(v);
      }
      r.push(row.join(","));
    }
  }
  out(label + " " + r.join(" | "));
}
ask("plain");
Boolean.prototype.name = "bool";
Object.prototype.x = "obj";
ask("added");
Number.prototype[0] = "zero";
Boolean.prototype[3] = "three";
ask("indices");
Object.defineProperty(Number.prototype, "a", {
  get: function () { return typeof this + ":" + this; }, configurable: true
});
Object.defineProperty(Boolean.prototype, "a", {
  get: function () { "use strict"; return typeof this + ":" + this; }, configurable: true
});
ask("getters");
Object.defineProperty(Object.prototype, "undefined", {
  get: function () { throw new RangeError("no"); }, configurable: true
});
ask("throwing");
delete Object.prototype.undefined;
delete Number.prototype.a;
delete Boolean.prototype.a;
delete Boolean.prototype.name;
delete Number.prototype[0];
delete Boolean.prototype[3];
delete Object.prototype.x;
ask("deleted");
var numberParent = Object.getPrototypeOf(Number.prototype);
Object.setPrototypeOf(Number.prototype, new Proxy({}, {
  get: function (t, k, receiver) { return "trap:" + String(k) + ":" + typeof receiver; }
}));
ask("proxy");
Object.setPrototypeOf(Number.prototype, Object.create(null, { x: { value: "bare" } }));
ask("bare");
Object.setPrototypeOf(Number.prototype, numberParent);
Object.freeze(Boolean.prototype);
ask("restored");
