// Job-by-job order of async generator steps (yield*, finally blocks that
// await, return and throw requests queued while running, awaits of
// rejected promises, for await over async and sync sources), each event
// tagged with the number of promise ticks so far.
var ticks = 0, running = true, log = [];
(function tick() { if (running) { ticks++; Promise.resolve().then(tick); } })();
function L(s) { log.push(s + "@" + ticks); }
function show(r) { return r.value + "/" + r.done; }
async function* inner() { L("inner start"); yield "i1"; L("inner after i1"); try { yield "i2"; } finally { L("inner finally"); await null; L("inner finally after await"); } }
async function* outer() { L("outer start"); try { var r = yield* inner(); L("outer got " + r); } finally { L("outer finally"); } yield "o"; }
var g = outer();
[g.next(), g.next(), g.next(), g.return(Promise.resolve("R")), g.next(), g.throw("T")].forEach(function (p, i) {
  p.then(function (r) { L(i + " ok " + show(r)); }, function (e) { L(i + " err " + e); });
});
var h = (async function* () { try { await Promise.reject("A"); } catch (e) { L("h caught " + e); } var x = yield 1; L("h x " + x); return Promise.resolve("ret"); })();
[h.next(), h.next("X"), h.next()].forEach(function (p, i) { p.then(function (r) { L("h" + i + " " + show(r)); }); });
(async function () {
  async function* src() { yield 1; yield Promise.resolve(2); }
  for await (var v of src()) L("fa " + v);
  for await (var w of [Promise.resolve("s1"), "s2"]) L("fa sync " + w);
  L("fa done");
})();
setTimeoutLike();
function setTimeoutLike() {
  var n = 0;
  (function wait() { if (++n < 60) Promise.resolve().then(wait); else { running = false; print(log.join("\n")); } })();
}
