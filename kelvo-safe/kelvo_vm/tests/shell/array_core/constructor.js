// The Array constructor and Array.from, Array.of and Array.isArray.
function show(f) {
  try {
    var r = f();
    if (Array.isArray(r)) {
      var out = "[";
      for (var i = 0; i < r.length; i++) out += (i ? "," : "") + (i in r ? String(r[i]) : "<hole>");
      return out + "] length " + r.length;
    }
    return String(r);
  } catch (e) {
    return e.name + ": " + e.message;
  }
}
var cases = [
  ["Array(3)", function () { return Array(3); }],
  ["new Array(3)", function () { return new Array(3); }],
  ["new Array(-1)", function () { return new Array(-1); }],
  ["new Array(1.5)", function () { return new Array(1.5); }],
  ["new Array(NaN)", function () { return new Array(NaN); }],
  ["new Array(-0)", function () { return new Array(-0); }],
  ["new Array(2 ** 32 - 1), sparse", function () { var a = new Array(4294967295); a[7] = 1; return a.length + " " + (6 in a) + " " + a[7]; }],
  ["new Array(2 ** 32)", function () { return new Array(4294967296); }],
  ["Array('3')", function () { return Array("3"); }],
  ["new Array(1, 2)", function () { return new Array(1, 2); }],
  ["new Array()", function () { return new Array(); }],
  ["Array.of()", function () { return Array.of(); }],
  ["Array.of.call(undefined, 1, 2)", function () { return Array.of.call(undefined, 1, 2); }],
  ["Array.of.call(Object, 1, 2).length", function () { return Array.of.call(Object, 1, 2).length; }],
  ["Array.from({length: 2})", function () { return Array.from({length: 2}); }],
  ["Array.from({length: 2, 0: 'a'}, f)", function () { return Array.from({length: 2, 0: "a"}, function (v, k) { return v + k; }); }],
  ["Array.from([5, 6], f, this)", function () { return Array.from([5, 6], function (v) { return v * this.m; }, {m: 2}); }],
  ["Array.from({[Symbol.iterator]: 1})", function () { return Array.from({[Symbol.iterator]: 1}); }],
  ["Array.from(bad next)", function () { return Array.from({[Symbol.iterator]() { return {next: 1}; }}); }],
  ["Array.from(primitive iterator)", function () { return Array.from({[Symbol.iterator]() { return 1; }}); }],
  ["Array.from([], 5)", function () { return Array.from([], 5); }],
  ["Array.isArray()", function () { return Array.isArray(); }],
  ["Array.isArray([])", function () { return Array.isArray([]); }],
  ["Array.isArray(Array.prototype)", function () { return Array.isArray(Array.prototype); }],
  ["Array.isArray({length: 0})", function () { return Array.isArray({length: 0}); }],
];
for (var i = 0; i < cases.length; i++) print(cases[i][0] + " -> " + show(cases[i][1]));

// The map function is tested before anything of items is read.
var log = "";
var items = {get length() { log += "length "; return 0; }, get [Symbol.iterator]() { log += "iterator "; return undefined; }};
print("from(items, 5): " + show(function () { return Array.from(items, 5); }) + " read: [" + log + "]");
log = "";
Array.from(items);
print("from(items) read: [" + log + "]");

// A throwing map function closes the iterator once; a throwing next does not.
function counted(nextThrows) {
  var closes = 0, n = 0;
  var iterable = {[Symbol.iterator]() {
    return {
      next() { if (nextThrows) throw new Error("next"); n++; return {value: n, done: n > 3}; },
      return() { closes++; return {}; }
    };
  }};
  var r = show(function () { return Array.from(iterable, function (v) { if (v === 2) throw new Error("map"); return v; }); });
  return r + ", return called " + closes;
}
print("map throws: " + counted(false));
print("next throws: " + counted(true));

// A subclass keeps its prototype.
class Sub extends Array {}
var s = new Sub(2);
print("subclass: " + (Object.getPrototypeOf(s) === Sub.prototype) + " " + s.length + " " + Array.isArray(s));
var fromSub = Sub.from([1, 2, 3]);
print("Sub.from: " + (fromSub instanceof Sub) + " " + fromSub.length);
var ofSub = Sub.of(7);
print("Sub.of: " + (ofSub instanceof Sub) + " " + ofSub[0] + " " + ofSub.length);
