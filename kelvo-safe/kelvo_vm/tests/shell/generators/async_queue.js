// The async generator request queue: requests settle strictly in arrival
// order whatever state they meet; return and throw before the start never
// run the body; a yield with further requests queued goes on at once.
var out = [];
function log(s) { out.push(s); }
function show(r) { return r.value + "/" + r.done; }
function fail(e) { return "rejected " + (e && e.message !== undefined ? e.constructor.name + " " + e.message : e); }
var checks = [];
function check(label, f) { checks.push([label, f]); }

check("three nexts before the first settles", function () {
  var g = (async function* () { yield 1; yield 2; })();
  return Promise.all([g.next(), g.next(), g.next()]).then(function (rs) { return rs.map(show).join(" "); });
});
check("return before the start waits for its promise", function () {
  var ran = false;
  var g = (async function* () { ran = true; try { yield 1; } finally { ran = "finally"; } })();
  return g.return(Promise.resolve(4)).then(function (r) { return show(r) + " body ran: " + ran; });
});
check("return before the start with a rejected promise", function () {
  var g = (async function* () { yield 1; })();
  return g.return(Promise.reject(new Error("no"))).then(show, fail).then(function (s) {
    return g.next().then(function (r) { return s + ", then " + show(r); });
  });
});
check("throw before the start rejects, next is done", function () {
  var g = (async function* () { log("never"); })();
  return g.throw(7).then(show, fail).then(function (s) {
    return g.next().then(function (r) { return s + ", then " + show(r); });
  });
});
check("return queued behind a pending next", function () {
  var order = [];
  var g = (async function* () { await null; yield "a"; order.push("after a"); })();
  var first = g.next().then(function (r) { order.push("next " + show(r)); });
  var second = g.return("r").then(function (r) { order.push("return " + show(r)); });
  return Promise.all([first, second]).then(function () { return order.join(", "); });
});
check("a yield with requests queued does not suspend", function () {
  var ticks = 0, running = true;
  (function tick() { if (running) { ticks++; Promise.resolve().then(tick); } })();
  var g = (async function* () { var a = yield 1; var b = yield a; yield b; })();
  var at = [];
  var ps = [g.next(), g.next("x"), g.next("y")].map(function (p) {
    return p.then(function (r) { at.push(show(r) + "@" + ticks); });
  });
  return Promise.all(ps).then(function () { running = false; return at.join(" "); });
});
check("the body's throw rejects, the rest drains", function () {
  var g = (async function* () { yield 1; throw new RangeError("body"); })();
  var ps = [g.next(), g.next(), g.next(), g.throw("t"), g.return(Promise.resolve("z"))];
  return Promise.all(ps.map(function (p) { return p.then(show, fail); })).then(function (s) { return s.join(", "); });
});
check("await in the body, a rejection caught", function () {
  var g = (async function* () {
    var v = await Promise.resolve(5);
    try { await Promise.reject("bad"); } catch (e) { v += ":" + e; }
    yield v;
    return "end";
  })();
  return Promise.all([g.next(), g.next(), g.next()]).then(function (rs) { return rs.map(show).join(" "); });
});
check("throw into the body is caught", function () {
  var g = (async function* () { while (true) { try { yield 1; } catch (e) { yield "caught " + e; } } })();
  return g.next().then(function () { return g.throw("x"); }).then(function (r) { return show(r); });
});
check("return through finally that yields", function () {
  var g = (async function* () { try { yield 1; } finally { yield 2; } })();
  return g.next().then(function () { return Promise.all([g.return(9), g.next()]); })
      .then(function (rs) { return rs.map(show).join(" "); });
});
check("return at a yield awaits its value; a rejection is thrown there", function () {
  var g = (async function* () { try { yield 1; } catch (e) { yield "caught " + e; } })();
  return g.next().then(function () { return g.return(Promise.reject("r")); })
      .then(function (r) { return show(r) + " " ; });
});
check("a yielded promise is awaited", function () {
  var g = (async function* () { yield Promise.resolve("p"); })();
  return g.next().then(show);
});
check("yield* over an async and a sync iterable", function () {
  async function* inner() { yield "i1"; var x = yield "i2"; return "ret " + x; }
  var g = (async function* () { var r = yield* inner(); yield r; yield* ["s1", Promise.resolve("s2")]; })();
  return Promise.all([g.next(), g.next(), g.next("sent"), g.next(), g.next(), g.next()])
      .then(function (rs) { return rs.map(show).join(" "); });
});
check("yield* forwards return and throw", function () {
  var seen = [];
  var inner = {
    [Symbol.asyncIterator]() { return this; },
    next(v) { seen.push("next"); return { value: "n", done: false }; },
    return(v) { seen.push("return " + v); return { value: "rv", done: true }; },
    throw(v) { seen.push("throw " + v); return { value: "tv", done: false }; },
  };
  var g = (async function* () { yield* inner; })();
  return g.next().then(function () { return g.throw("e"); }).then(function (r1) {
    return g.return("q").then(function (r2) { return show(r1) + " " + show(r2) + " [" + seen.join(", ") + "]"; });
  });
});
check("for await over an async generator, break runs finally", function () {
  var got = [];
  async function* src() { try { yield 1; yield 2; yield 3; } finally { got.push("finally"); } }
  return (async function () {
    for await (var v of src()) { got.push(v); if (v === 2) break; }
    return got.join(",");
  })();
});
check("wrong receiver rejects, nothing is thrown", function () {
  var proto = Object.getPrototypeOf(async function* () {}).prototype;
  var ps = [proto.next.call({}), proto.return.call(1), proto.throw.call((function* () {})())];
  return Promise.all(ps.map(function (p) { return p.then(show, fail); })).then(function (s) { return s.join(", "); });
});
check("a request from inside the running body waits", function () {
  var g, inner;
  g = (async function* () { inner = g.next(); yield 1; yield 2; })();
  return g.next().then(function (r) { return inner.then(function (r2) { return show(r) + " " + show(r2); }); });
});
check("next after completion, return after completion", function () {
  var g = (async function* () { return 3; })();
  return Promise.all([g.next(), g.next(), g.return(Promise.resolve(8))])
      .then(function (rs) { return rs.map(show).join(" "); });
});

var i = 0;
(function run() {
  if (i === checks.length) { print(out.join("\n")); return; }
  var c = checks[i++];
  var p;
  try { p = Promise.resolve(c[1]()); } catch (e) { p = Promise.reject(e); }
  p.then(function (s) { log(c[0] + ": " + s); }, function (e) { log(c[0] + ": " + fail(e)); }).then(run);
})();
