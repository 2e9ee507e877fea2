// Several for-await loops over async generators run at once, each step
// tagged with the promise ticks so far: more suspended runs are in flight
// than the engine keeps spare boxes for, loops break early (closing their
// generator) or catch a throw from it, and a plain promise chain ticks
// beside them.
var ticks = 0, running = true, log = [];
(function tick() { if (running) { ticks++; Promise.resolve().then(tick); } })();
function L(s) { log.push(s + "@" + ticks); }
async function* count(name, n, fail) {
  try {
    for (var i = 0; i < n; i++) {
      if (i === fail) throw new Error(name + " failed");
      yield name + i;
      await null;
    }
  } finally {
    L(name + " finally");
  }
}
async function loop(name, n, fail, stop) {
  var seen = 0;
  try {
    for await (var v of count(name, n, fail)) {
      L(v);
      if (++seen === stop) break;
    }
  } catch (e) {
    L("caught " + e.message);
  }
  L(name + " done");
}
var loops = [loop("a", 3), loop("b", 4, 2), loop("c", 5, -1, 2), loop("d", 2), loop("e", 3, 0), loop("f", 3)];
Promise.all(loops).then(function () { running = false; print(log.join("\n")); });
