// Generators whose yield ends a loop body (the resumption goes straight to
// the loop head), resumed by calls of next from inside a function, with
// collections while they are suspended (--gc-stress): every resumption
// form, finally blocks, nested frames and a generator left suspended.
function* counter() { var i = 0; for (;;) yield i++; }
function* guarded(log) {
  var i = 0;
  for (;;) {
    try { yield i++; } catch (e) { log.push("caught " + e); } finally { log.push("finally " + i); }
  }
}
function* nested(n) { while (n > 0) { var inner = counter(); yield inner.next().value + inner.next().value + n--; } }
function show(r) { return r.value + (r.done ? "!" : ""); }

function sum(n) {
  var it = counter(), total = 0;
  for (var i = 0; i < n; i++) total += it.next().value;
  return total;
}
print(sum(1000) + " " + sum(0));

function resumptions() {
  var log = [], g = guarded(log), out = [];
  out.push(show(g.next()), show(g.next()), show(g.throw("E")), show(g.next()));
  out.push(show(g.return(7)), show(g.next()));
  try { g.throw("late"); } catch (e) { out.push("threw " + e); }
  return out.join(" ") + " | " + log.join(", ");
}
print(resumptions());

function nest() {
  var g = nested(3), out = [];
  for (var r = g.next(); !r.done; r = g.next()) out.push(r.value);
  return out.join(",");
}
print(nest());

// A generator abandoned while suspended, then many more made and dropped:
// the collector frees them without running them.
function abandon() {
  var kept = counter();
  kept.next();
  for (var i = 0; i < 200; i++) { var g = counter(); g.next(); g.next(); }
  return kept.next().value;
}
print(abandon());

// Re-entry while running is refused, and the generator goes on after it.
var self;
function* reenter() { for (;;) { try { self.next(); } catch (e) { yield e.message; } } }
self = reenter();
print(self.next().value + " / " + self.next().value);
