// The Iterator constructor, the %IteratorPrototype% methods and the
// toStringTag accessor, and %ArrayIteratorPrototype%.next.
function show(f) {
  try {
    return String(f());
  } catch (e) {
    return e.name + ": " + e.message;
  }
}
// An iterator over `values` that logs its return calls; `returns` is what
// return answers (or throws, when it is "throw").
function logged(values, returns) {
  var it = Object.create(Iterator.prototype);
  it.i = 0;
  it.log = "";
  it.next = function () {
    return this.i < values.length ? {value: values[this.i++], done: false} : {value: undefined, done: true};
  };
  it.return = function () {
    this.log += "return ";
    if (returns === "throw") throw new Error("from return");
    return returns === undefined ? {} : returns;
  };
  return it;
}
class MyIterator extends Iterator {}
var cases = [
  ["Iterator()", function () { return Iterator(); }],
  ["new Iterator()", function () { return new Iterator(); }],
  ["subclass", function () { var m = new MyIterator(); return (Object.getPrototypeOf(Object.getPrototypeOf(m)) === Iterator.prototype) + " " + (m instanceof Iterator); }],
  ["constructor is Object", function () { return Iterator.prototype.constructor === Object; }],
  ["no map, no from", function () { return typeof Iterator.prototype.map + " " + typeof Iterator.from; }],
  ["every on empty", function () { return logged([]).every(function () { return false; }); }],
  ["some on empty", function () { return logged([]).some(function () { return true; }); }],
  ["find on empty", function () { return logged([]).find(function () { return true; }); }],
  ["forEach on empty", function () { return logged([]).forEach(function () {}); }],
  ["every with counter", function () { var seen = ""; var r = logged([5, 6]).every(function (v, k) { seen += v + ":" + k + " "; return true; }); return r + " " + seen; }],
  ["every stops and closes", function () { var it = logged([1, 2, 3]); return it.every(function (v) { return v < 2; }) + " " + it.log + it.i; }],
  ["some stops and closes", function () { var it = logged([1, 2, 3]); return it.some(function (v) { return v === 2; }) + " " + it.log + it.i; }],
  ["find closes after match", function () { var it = logged([1, 2, 3]); return it.find(function (v) { return v > 1; }) + " " + it.log + it.i; }],
  ["find with primitive return", function () { return logged([1], 1).find(function () { return true; }); }],
  ["non-callable predicate closes once", function () { var it = logged([1]); return show(function () { return it.every(1); }) + " " + it.log; }],
  ["TypeError wins over throwing return", function () { return logged([1], "throw").some(null); }],
  ["forEach non-callable", function () { return logged([]).forEach({}); }],
  ["callback throw closes", function () { var it = logged([1, 2]); return show(function () { return it.forEach(function () { throw new Error("cb"); }); }) + " " + it.log; }],
  ["reduce sum", function () { return logged([1, 2, 3]).reduce(function (a, v) { return a + v; }); }],
  ["reduce counters", function () { var seen = ""; logged([1, 2, 3]).reduce(function (a, v, k) { seen += k; return a; }); return seen; }],
  ["reduce with undefined initial", function () { return logged([1]).reduce(function (a, v) { return a + "," + v; }, undefined); }],
  ["reduce empty, one argument", function () { return logged([]).reduce(function () {}); }],
  ["reduce empty, initial", function () { return logged([]).reduce(function () {}, 9); }],
  ["reduce non-callable", function () { return logged([]).reduce(); }],
  ["toArray", function () { var a = logged([1, 2, 3]).toArray(); return (a instanceof Array) + " " + a.length + " " + a[2]; }],
  ["every on non-object", function () { return Iterator.prototype.every.call(1, function () {}); }],
  ["toArray on non-object", function () { return Iterator.prototype.toArray.call("s"); }],
  ["next not callable", function () { return Iterator.prototype.toArray.call({next: 1}); }],
  ["toStringTag", function () { return Iterator.prototype[Symbol.toStringTag]; }],
  ["set tag on prototype", function () { Iterator.prototype[Symbol.toStringTag] = "x"; }],
  ["set tag on heir", function () { var o = Object.create(Iterator.prototype); o[Symbol.toStringTag] = "mine"; return Object.getOwnPropertyDescriptor(o, Symbol.toStringTag).value + " " + Iterator.prototype[Symbol.toStringTag]; }],
  ["set tag on primitive", function () { Object.getOwnPropertyDescriptor(Iterator.prototype, Symbol.toStringTag).set.call(1, "x"); }],
  ["array iterator next", function () { var it = [7, 8].values(); var a = it.next(), b = it.next(), c = it.next(); return a.value + " " + a.done + " " + b.value + " " + c.value + " " + c.done; }],
  ["keys iterator", function () { var it = ["a", "b"].keys(); return it.next().value + "," + it.next().value + "," + it.next().done; }],
  ["next on non-iterator", function () { return [].values().next.call({}); }],
  ["array iterator to string", function () { return Object.prototype.toString.call([].values()); }],
  ["array iterator methods", function () { return [1, 2, 3].values().toArray().length + " " + [1, 2].keys().some(function (k) { return k === 1; }); }],
  ["generator toArray", function () { function* g() { yield 1; yield 2; yield 3; } return g().toArray().length; }],
  ["generator throws midway", function () { function* g() { yield 1; throw new Error("midway"); } return g().toArray(); }],
];
for (var i = 0; i < cases.length; i++) print(cases[i][0] + " -> " + show(cases[i][1]));
