// Generators suspended with 0 to 5 pending values of an expression, inside
// 1 to 3 nested try blocks and for-of loops, so that each yield saves (and
// each resumption restores) parts of every stack of one, two and more
// entries, in order. Resumed by next calls and by for-of steps, with
// collections while suspended (--gc-stress).
function* operands(n) {
  for (var round = 0; round < 3; round++) {
    if (n === 0) yield round;
    if (n === 1) yield [round, yield "a"].join();
    if (n === 2) yield [round, round + 1, yield "a"].join();
    if (n === 3) yield [round, round + 1, round + 2, yield "a"].join();
    if (n === 5) yield [round, 1, 2, 3, 4, yield "a", yield "b"].join();
  }
}
function* handlers(depth, log) {
  for (var i = 0; i < 3; i++) {
    try {
      if (depth === 1) { yield "h1." + i; continue; }
      try {
        if (depth === 2) { yield "h2." + i; continue; }
        try { yield "h3." + i; } finally { log.push("in" + i); }
      } catch (e) { log.push("mid " + e); } finally { log.push("mid" + i); }
    } finally { log.push("out" + i); }
  }
}
function* loops(depth) {
  for (var a of ["x", "y"]) {
    if (depth === 1) { yield a; continue; }
    for (var b of [1, 2]) {
      if (depth === 2) { yield a + b; continue; }
      for (var c of "pq") yield a + b + c;
    }
  }
}
function* references(o) {
  // A call's callee and this wait across the yield of its argument.
  for (var i = 0; i < 3; i++) yield o.f(yield "arg" + i);
  yield o.g(o.f(yield "inner"), yield "second");
}

function byNext(g, feed) {
  var out = [], k = 0;
  for (var r = g.next(); !r.done; r = g.next(feed ? feed[k++ % feed.length] : k++)) out.push(r.value);
  return out.join(" ");
}
function bySteps(g) {
  var out = [];
  for (var v of g) out.push(v);
  return out.join(" ");
}

for (var n of [0, 1, 2, 3, 5]) print("operands " + n + ": " + byNext(operands(n), ["p", "q", "r"]) + " | " + bySteps(operands(n)));
for (var d = 1; d <= 3; d++) {
  var log = [];
  print("handlers " + d + ": " + byNext(handlers(d, log)) + " | " + bySteps(handlers(d, log)) + " | " + log.join(","));
}
var thrown = [], h = handlers(3, thrown);
h.next();
print("throw into 3 tries: " + JSON.stringify(h.throw("E")) + " " + JSON.stringify(h.next()) + " | " + thrown.join(","));
for (var d = 1; d <= 3; d++) print("loops " + d + ": " + byNext(loops(d)) + " | " + bySteps(loops(d)));
var o = { f(x) { return "f(" + x + ")" + (this === o); }, g(x, y) { return "g(" + x + "," + y + ")"; } };
print("references: " + byNext(references(o), ["u", "v", "w"]) + " | " + bySteps(references(o)));
// Two generators alternating, each with its own parts, and one left in the middle.
var p = operands(5), q = handlers(3, []), mixed = [];
for (var i = 0; i < 6; i++) mixed.push(p.next(i).value, q.next().value);
print("alternating: " + mixed.join(" "));
