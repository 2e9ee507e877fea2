// Warm global sites read and written in loops that delete keys from other
// objects on private shapes (a large dictionary, a prototype) and from the
// global object itself: a delete elsewhere leaves the sites' memo, a delete
// from the global object moves its later keys and the sites must follow.
var dict = {};
for (var i = 0; i < 80; i++) dict["k" + i] = i;
var sum = 0, reads = 0;
for (i = 0; i < 80; i += 2) {
  delete dict["k" + i];
  sum += i;
  reads++;
}
print("dict " + Object.keys(dict).length + " " + sum + " " + reads + " " + dict.k1 + " " + dict.k0);

function P() {}
P.prototype.a = 1; P.prototype.b = 2; P.prototype.c = 3;
var inst = new P(), seen = "";
for (i = 0; i < 3; i++) {
  delete P.prototype[["a", "b", "c"][i]];
  seen += inst.a + "," + inst.b + "," + inst.c + ";";
  sum += i;
}
print("proto " + seen + " " + sum);

// Global properties made by assignment are configurable: deleting an early
// one moves the later ones down while loops keep reading and writing them.
globalThis.g0 = "zero"; globalThis.g1 = "one"; globalThis.g2 = "two";
var after = 10, log = [];
for (i = 0; i < 6; i++) {
  if (i === 1) delete globalThis.g0;
  if (i === 3) delete globalThis.g1;
  if (i === 4) globalThis.g0 = "again";
  after = after + i;
  log.push(typeof g0 === "undefined" ? "-" : g0, typeof g1 === "undefined" ? "-" : g1, g2, after);
}
print("globals " + log.join(" "));
try { print(g1); } catch (e) { print(e.constructor.name); }

// Deletes from the dictionary and the global object taking turns.
var mixed = 0;
for (i = 0; i < 20; i++) {
  globalThis["t" + i] = i;
  delete dict["k" + (2 * i + 1)];
  if (i % 3 === 0) delete globalThis["t" + i];
  mixed += (typeof globalThis["t" + i] === "number" ? globalThis["t" + i] : 100) + after;
}
print("mixed " + mixed + " " + Object.keys(dict).length + " " + ("t3" in globalThis) + " " + ("t4" in globalThis));
