// Property reads on generator objects at one site, as the site's cache sees
// them change: an own property on one generator, a prototype method added,
// replaced by a getter and deleted, a missing key; and the result objects
// next builds: their keys, order and attributes, and each one its own.
function* counter() { var i = 0; for (;;) yield i++; }
function* other() { yield "o"; }
var gens = [counter(), counter(), other(), counter()];
var ownNext = function () { return { value: "own", done: false }; };
gens[1].next = ownNext;
function readAll(key) {
  var out = [];
  for (var k = 0; k < gens.length; k++) {
    var v = gens[k][key];
    out.push(typeof v === "function" ? (v === ownNext ? "own" : v.name || "anonymous") : String(v));
  }
  return out.join(",");
}
var rounds = [];
for (var round = 0; round < 6; round++) {
  if (round === 2) counter.prototype.tag = function tagged() {};
  if (round === 3) Object.defineProperty(counter.prototype, "tag", { get: function () { return "got"; }, configurable: true });
  if (round === 4) delete counter.prototype.tag;
  if (round === 5) delete gens[1].next;
  rounds.push(readAll("next") + " | " + readAll("tag") + " | " + readAll("missing"));
}
print(rounds.join("\n"));

// The next read at a hot call site, the results each a plain object.
var it = counter(), sum = 0, last = null, distinct = true;
for (var n = 0; n < 2000; n++) {
  var r = it.next();
  if (r === last) distinct = false;
  sum += r.value;
  last = r;
}
print(sum + " " + distinct);
var r1 = it.next(), r2 = it.next();
r1.value = "changed";
r1.extra = 1;
print(JSON.stringify(Object.keys(r1)) + " " + JSON.stringify(r2) + " " +
      JSON.stringify(Object.getOwnPropertyDescriptor(r2, "done")) + " " +
      (Object.getPrototypeOf(r2) === Object.prototype));
var ended = other();
print(JSON.stringify([ended.next(), ended.next(), ended.next()]));
