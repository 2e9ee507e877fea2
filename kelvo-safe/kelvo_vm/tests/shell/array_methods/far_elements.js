// Elements written far beyond an array's stored elements (more than 65,536
// and well past double the storage) stay holes in between: a table of far
// writes and length changes on empty and dense arrays, then every
// Array.prototype method over the result. Expected output recorded from
// node 20.
function show(label, v) { print(label + ": " + v); }
function make(kind) {
  var a;
  if (kind == 0) { a = []; a[70000] = "x"; }
  else if (kind == 1) { a = [1, 2, 3]; a[80000] = "y"; a[75000] = "z"; }
  else if (kind == 2) { a = []; a.length = 90000; a[89999] = 7; a[5] = 5; }
  else { a = [4, 5]; a[70000] = 6; a[2] = 3; a[69999] = 9; }
  return a;
}
for (var kind = 0; kind < 4; kind++) {
  var a = make(kind);
  show("length", a.length);
  show("keys", Object.keys(a));
  var seen = []; for (var p in a) seen.push(p); show("for-in", seen);
  show("indexOf", [a.indexOf("x"), a.indexOf("y"), a.indexOf(7), a.indexOf(6), a.indexOf(undefined)]);
  show("lastIndexOf", [a.lastIndexOf("z"), a.lastIndexOf(5), a.lastIndexOf(9), a.lastIndexOf(1, 100)]);
  show("includes", [a.includes("x"), a.includes(undefined), a.includes(9)]);
  var visits = []; a.forEach(function (v, i) { visits.push(i + "=" + v); }); show("forEach", visits);
  show("map", Object.keys(a.map(function (v) { return v + "!"; })));
  show("filter", a.filter(function () { return true; }));
  show("some/every", [a.some(function (v) { return v === 9; }), a.every(function (v) { return v !== undefined; })]);
  show("reduce", a.reduce(function (s, v) { return s + "," + v; }));
  show("reduceRight", a.reduceRight(function (s, v) { return s + "," + v; }));
  show("find", [a.find(function (v) { return v === 7 || v === "z"; }), a.findIndex(function (v) { return v === 6; }), a.findLast(function (v) { return v !== undefined; }), a.findLastIndex(function (v) { return v === 3; })]);
  show("join length", a.join("").length + " " + a.join().length);
  var s = a.slice(2); show("slice", s.length + " " + Object.keys(s));
  var c = [0].concat(a); show("concat", c.length + " " + Object.keys(c));
  var r = make(kind); r.reverse(); show("reverse", r.length + " " + Object.keys(r) + " " + r[r.length - 1]);
  var so = make(kind); so.sort(); show("sort", so.length + " " + Object.keys(so) + " " + so.slice(0, 5));
  var sp = make(kind); var removed = sp.splice(1, 3, "a"); show("splice", sp.length + " " + Object.keys(sp) + " / " + removed);
  var sh = make(kind); show("shift", sh.shift() + " " + sh.length + " " + Object.keys(sh));
  var un = make(kind); show("unshift", un.unshift(-1) + " " + Object.keys(un));
  var pu = make(kind); pu.push("p"); show("push/pop", pu.length + " " + pu.pop() + " " + pu.pop() + " " + pu.length);
  show("at", [a.at(-1), a.at(0)]);
  show("toSorted", Object.keys(a.toSorted()).length);
  show("toReversed", a.toReversed()[0]);
  show("with", a.with(0, "w")[0] + " " + a.with(0, "w").length);
  show("flat", a.flat().length);
  var cw = make(kind); cw.copyWithin(0, a.length - 3); show("copyWithin", Object.keys(cw));
  var fi = make(kind); fi.fill(1, a.length - 2); show("fill", Object.keys(fi));
  var n = 0; for (var v of a) if (v !== undefined) n++; show("for-of", n);
  show("entries", Array.from(a.entries()).filter(function (e) { return e[1] !== undefined; }).join(";"));
  show("from", Object.keys(Array.from(a)).length);
  show("json", JSON.stringify(a).length);
  show("spread", [...a].length);
  var tr = make(kind); tr.length = 3; show("truncate", tr.length + " " + Object.keys(tr));
}
