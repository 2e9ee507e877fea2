// for-await's next requests on async generators: the result objects are
// made in the realm of the next method that answers them (a "then" getter
// on each realm's Object.prototype shows which), a replaced next is called,
// and a completed generator answers done at once. (A read repeated at once
// is logged once: awaiting another realm's promise resolves it again.)
var other = $262.createRealm().global;
var log = [];
function watch(global, name) {
  Object.defineProperty(global.Object.prototype, "then", {
    configurable: true, get: function () {
      var entry = name + ":" + this.value;
      if (log[log.length - 1] !== entry) log.push(entry);
      return undefined;
    } });
}
function unwatch(global) { delete global.Object.prototype.then; }
async function* here(n) { for (var i = 0; i < n; i++) yield i; }
var there = other.eval("(async function* (n) { for (var i = 0; i < n; i++) yield 'o' + i; })");
var forAwaitThere = other.eval("(async function (g, out) { for await (var v of g) out.push(v); })");

async function main() {
  watch(globalThis, "here");
  watch(other, "other");
  var sum = 0;
  for await (var v of here(3)) sum += v;
  print("same realm " + sum + " [" + log.join() + "]");
  log = [];
  var got = [];
  for await (var w of there(2)) got.push(w);
  print("other realm's generator " + got.join() + " [" + log.join() + "]");
  log = [];
  got = [];
  await forAwaitThere(here(2), got);
  print("looped in the other realm " + got.join() + " [" + log.join() + "]");
  unwatch(globalThis);
  unwatch(other);

  var proto = Object.getPrototypeOf(here.prototype), next = proto.next, calls = 0;
  proto.next = function (x) { calls++; return next.call(this, x); };
  sum = 0;
  for await (var v of here(4)) sum += v;
  proto.next = next;
  print("replaced next " + sum + " calls " + calls);

  var g = here(5), first = [];
  for await (var v of g) { first.push(v); if (v == 1) break; }
  var rest = 0;
  for await (var v of g) rest++;
  var r = await g.next();
  print("after break " + first.join() + " rest " + rest + " " + JSON.stringify(r));

  async function* ends() { yield 1; return 2; }
  var e = ends(), seen = [];
  for await (var v of e) seen.push(v);
  for await (var v of e) seen.push("again " + v);
  print("completed " + seen.join() + " " + JSON.stringify(await e.next()));

  async function* throws() { yield 1; throw new TypeError("body"); }
  try { for await (var v of throws()) print("got " + v); } catch (err) { print("caught " + err.message); }
}
main().then(function () { print("done") }, function (e) { print("failed " + e) });
