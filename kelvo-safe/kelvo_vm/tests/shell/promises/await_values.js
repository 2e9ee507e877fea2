// Awaiting values that are no objects (numbers, strings made at run time,
// BigInts, symbols, null, undefined) in async functions and async
// generators: each resumes one tick later with the value itself, in the
// same order as awaiting an already-fulfilled promise, and awaited heap
// values survive the collections between the await and its job.
var ticks = 0, running = true, log = [];
(function tick() { if (running) { ticks++; Promise.resolve().then(tick); } })();
function L(s) { log.push(s + "@" + ticks); }
var sym = Symbol("s");
var values = [1, 2.5, "str" + ticks, 10n ** 20n, sym, null, undefined, true];
function show(v) { return typeof v == "symbol" ? v.toString() : typeof v == "bigint" ? v + "n" : String(v); }
(async function () {
  for (var i = 0; i < values.length; i++) L("f " + show(await values[i]));
})();
(async function () {
  var p = Promise.resolve("p");
  L("g " + (await p) + " " + (await "q"));
})();
async function* gen() {
  for (var i = 0; i < 3; i++) { var x = await ("a" + i); yield x + (await i); }
}
(async function () {
  for await (var v of gen()) L("fa " + v);
  var strings = [];
  for (var j = 0; j < 200; j++) strings.push(await ("s" + j).repeat(3));
  L("long " + strings.length + " " + strings[199]);
  running = false;
  print(log.join("\n"));
})();
