// flat and flatMap: depths, holes, the mapper and self-containing arrays.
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
var nested = [1, [2, [3, [4, [5]]]]];
var self = []; self[0] = self;
run([
  ["depth table", function () {
    return [undefined, 0, -1, NaN, 1, 2, Infinity, "2"].map(function (d) { return d + ":" + JSON_like(nested.flat(d)); }).join(" ");
  }],
  ["holes dropped", function () { return [1, , [2, , 3]].flat(); }],
  ["self-containing", function () { return self.flat(Infinity); }],
  ["self at depth 1", function () { return self.flat().length; }],
  ["flatMap", function () { return [1, 2].flatMap(function (x, i) { return [x, [i]]; }).map(function (x) { return Array.isArray(x) ? "<" + x.join() + ">" : x; }); }],
  ["flatMap thisArg", function () { var t = {}; var got; [1].flatMap(function () { got = this; return []; }, t); return got === t; }],
  ["flatMap not callable", function () { return [].flatMap(1); }],
  ["flat species", function () { class S extends Array {} return new S(1).flat() instanceof S; }],
]);
function JSON_like(a) { return "[" + a.map(function (x) { return Array.isArray(x) ? JSON_like(x) : x; }).join() + "]"; }
