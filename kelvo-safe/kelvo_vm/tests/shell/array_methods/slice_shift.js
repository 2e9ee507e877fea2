// slice, shift and unshift on arrays and array-likes.
function dump(a) {
  var out = "[";
  for (var i = 0; i < a.length; i++) out += (i ? "," : "") + (i in a ? String(a[i]) : "<hole>");
  return out + "]";
}
function show(f) {
  try {
    var r = f();
    return Array.isArray(r) ? dump(r) : String(r);
  } catch (e) {
    return e.name + ": " + e.message;
  }
}
function run(cases) {
  cases.forEach(function (c) { print(c[0] + " -> " + show(c[1])); });
}
run([
  ["slice table", function () { var a = [1, 2, 3, 4]; return [dump(a.slice()), dump(a.slice(1, 3)), dump(a.slice(-2)), dump(a.slice(2, 1)), dump(a.slice(1, -1)), dump(a.slice(-Infinity, Infinity))].join(" "); }],
  ["slice keeps holes", function () { return [1, , 3].slice(0); }],
  ["slice reads the prototype", function () { Array.prototype[1] = "p"; try { return [0, , 2].slice(0); } finally { delete Array.prototype[1]; } }],
  ["slice array-like", function () { var r = Array.prototype.slice.call({length: 3, 0: "a", 2: "c"}, 1); return dump(r) + " " + r.length; }],
  ["slice into a species result with a fixed element", function () {
    class A extends Array { static get [Symbol.species]() { return function (n) { return Object.defineProperty(new Array(n), "0", {value: "x"}); }; } }
    return new A(1, 2, 3).slice(0, 2);
  }],
  ["slice subclass", function () { class S extends Array {} return new S(1, 2, 3).slice(1) instanceof S; }],
  ["shift", function () { var a = [1, 2, 3]; return a.shift() + " " + dump(a) + " " + [].shift(); }],
  ["shift keeps holes", function () { var a = [1, 2, , 4]; a.shift(); return dump(a); }],
  ["shift array-like", function () { var o = {length: 2, 0: "a", 1: "b"}; return Array.prototype.shift.call(o) + " " + o.length + " " + o[0] + " " + (1 in o); }],
  ["shift read-only length", function () {
    var a = Object.defineProperty([1, 2, 3], "length", {writable: false});
    try { a.shift(); } catch (e) { return e.name + " " + dump(a); }
  }],
  ["unshift", function () { var a = [1, 2]; return a.unshift(8, 9) + " " + dump(a); }],
  ["unshift keeps holes", function () { var a = [1, , 3]; a.unshift(0); return dump(a); }],
  ["unshift no arguments writes length", function () { var o = {length: "2"}; return Array.prototype.unshift.call(o) + " " + typeof o.length; }],
  ["unshift overflow", function () { var o = {length: 9007199254740991}; return Array.prototype.unshift.call(o, 1); }],
  ["unshift overflow with no arguments", function () { var o = {length: 9007199254740991}; return Array.prototype.unshift.call(o); }],
]);
