// %GeneratorPrototype%.return and .throw: before the start, at a yield (with
// the finally blocks run, which may yield again or replace the value), and
// after completion.
function show(label, f) {
  try { print(label + ": " + f()); } catch (e) { print(label + ": thrown " + (e && e.message !== undefined ? e.message : e)); }
}
function result(r) { return r.value + " " + r.done; }
var log = "";
function* guarded() {
  try { log += "a"; yield 1; log += "b"; yield 2; } finally { log += "f"; }
}
show("return before the start", () => { log = ""; var g = guarded(); return result(g.return(5)) + " " + result(g.next()) + " [" + log + "]"; });
show("return at a yield", () => { log = ""; var g = guarded(); g.next(); return result(g.return(7)) + " " + result(g.next()) + " [" + log + "]"; });
show("return after completion", () => { var g = guarded(); g.next(); g.next(); g.next(); return result(g.return(9)); });
function* yieldsInFinally() { try { yield 1; } finally { yield 2; } }
show("finally yields on return", () => { var g = yieldsInFinally(); g.next(); return result(g.return(3)) + " " + result(g.next()); });
function* replaces() { try { yield 1; } finally { return 4; } }
show("finally replaces the value", () => { var g = replaces(); g.next(); return result(g.return(3)); });
function* catches() { for (;;) { try { yield 1; } catch (e) { yield "caught " + e; } } }
show("throw caught at a yield", () => { var g = catches(); g.next(); return result(g.throw("x")) + " " + result(g.next()); });
show("throw before the start", () => { var g = catches(); try { g.throw(new Error("early")); } catch (e) { return e.message + " " + result(g.next()); } });
show("throw after completion", () => { var g = guarded(); g.return(0); g.throw(new Error("late")); });
show("throw uncaught ends the generator", () => { log = ""; var g = guarded(); g.next(); try { g.throw(new Error("out")); } catch (e) { return e.message + " " + result(g.next()) + " [" + log + "]"; } });
var proto = Object.getPrototypeOf(guarded.prototype);
show("return on a non-generator", () => proto.return.call({}));
show("throw on a non-generator", () => proto.throw.call({}));
var self;
function* reentrant() { yield self.return(1); }
self = reentrant();
show("return while running", () => self.next());
show("break out of for-of runs finally", () => { log = ""; for (var v of guarded()) break; return log; });
