// Own keys read by expression key (`o[k]`) at one site, again and again, so
// that later reads answer from what earlier ones found; between rounds the
// objects change in place in every way that moves, hides or replaces a key:
// a delete before the key (later keys move down), a delete of the key itself
// (the prototype's then answers), a re-add at the end, a getter or a
// non-writable value put in its place, freezing, a prototype swap, and
// objects of many keys (a table) that lose and gain keys. Keys that name the
// same property by different values ("1" and 1) and symbols share the site.
var out = (typeof print === "function") ? print : function (s) { console.log(s); };
function show(v) {
  if (typeof v === "symbol") return v.toString();
  if (typeof v === "function") return "fn";
  return typeof v === "string" ? JSON.stringify(v) : String(v);
}
function read(o, k) {
  try { return show(o[k]); } catch (e) { return e.constructor.name + ":" + e.message; }
}
// Every key of `keys` read from each target at one site, three rounds.
function ask(targets, keys) {
  var r;
  for (var round = 0; round < 3; round++) {
    r = [];
    for (var t = 0; t < targets.length; t++) {
      var row = [];
      for (var i = 0; i < keys.length; i++) row.push(read(targets[t], keys[i]));
      r.push(row.join(","));
    }
  }
  return r.join(" | ");
}

var sym = Symbol("s");
var proto = { b: "proto-b", c: "proto-c" };
var tree1 = { a: 1, b: 2, c: 3 };
var tree2 = { c: 30, b: 20, a: 10 };
var withProto = Object.create(proto);
withProto.a = "wa";
withProto.b = "wb";
var numeric = { 1: "one", 2: "two", a: "na" };
var symbolic = { a: "sa" };
symbolic[sym] = "sym";
var bare = Object.create(null);
bare.a = "bare-a";
bare.b = "bare-b";
var targets = [tree1, tree2, withProto, numeric, symbolic, bare];
var keys = ["a", "b", "c", 1, "1", 2, sym, "zz"];
out("start " + ask(targets, keys));

// A key before "b" taken out: "b" and "c" move down one position.
delete tree1.a;
delete withProto.a;
delete bare.a;
out("delete before " + ask(targets, keys));
// The key itself taken out: the prototype's answers, or nothing.
delete tree1.b;
delete withProto.b;
delete numeric[1];
delete symbolic[sym];
out("delete key " + ask(targets, keys));
// Added again, now last.
tree1.b = "b-again";
withProto.b = "wb-again";
numeric["1"] = "one-again";
symbolic[sym] = "sym-again";
tree1.a = "a-again";
out("re-add " + ask(targets, keys));
// A getter in a data property's place, one that throws, a value written.
Object.defineProperty(tree2, "a", { get: function () { return "getter-a"; }, configurable: true });
Object.defineProperty(tree2, "b", { get: function () { throw new RangeError("from getter"); }, configurable: true });
Object.defineProperty(bare, "b", { value: "fixed-b", writable: false });
tree2.c = "c-written";
out("accessors " + ask(targets, keys));
// Frozen, then a prototype swapped under an object that lacks the key.
Object.freeze(tree1);
Object.setPrototypeOf(withProto, { c: "swapped-c", zz: "swapped-zz" });
out("frozen and swapped " + ask(targets, keys));

// A table of many keys read by every key, changed between rounds.
var table = {};
var names = [];
for (var i = 0; i < 80; i++) {
  names.push("k" + i);
  table["k" + i] = i;
}
function sum(t) {
  var s = 0, missing = 0;
  for (var round = 0; round < 3; round++) {
    s = 0;
    missing = 0;
    for (var j = 0; j < names.length; j++) {
      var v = t[names[j]];
      if (v === undefined) missing++;
      else s += typeof v === "number" ? v : 1000;
    }
  }
  return s + "/" + missing;
}
out("table " + sum(table));
for (var d = 0; d < 80; d += 3) delete table["k" + d];
out("table deleted " + sum(table));
for (var d2 = 0; d2 < 80; d2 += 6) table["k" + d2] = "back";
out("table back " + sum(table));
Object.defineProperty(table, "k1", { get: function () { return 5000; } });
Object.setPrototypeOf(table, { k3: 7, k0: 9 });
out("table getter " + sum(table));

// Keys built at run time (other string values of the same text) and many
// shapes through one site, more than the memo holds.
var shapes = [];
for (var n = 0; n < 300; n++) {
  var o = {};
  o["p" + (n % 7)] = n;
  o["q" + (n % 5)] = -n;
  shapes.push(o);
}
var total = 0;
for (var round2 = 0; round2 < 3; round2++) {
  for (var m = 0; m < shapes.length; m++) {
    var v1 = shapes[m]["p" + (m % 7)], v2 = shapes[m][["q", m % 5].join("")], v3 = shapes[m]["p" + ((m + 1) % 7)];
    total += 3 * v1 + v2 + (v3 === undefined ? 0 : 1);
  }
}
out("many shapes " + total);

// Writes and hasOwnProperty by expression key at one site each, as a counting
// table takes them (`has(t, k) ? ++t[k] : t[k] = 1`), with the table
// changed in place between rounds: keys taken out before others, a key made
// read-only, one given a setter, the table frozen.
var has = Object.prototype.hasOwnProperty;
function count(t, words) {
  for (var i = 0; i < words.length; i++) {
    var w = words[i];
    if (has.call(t, w)) ++t[w];
    else t[w] = 1;
  }
  var r = [];
  for (var j = 0; j < words.length; j++) r.push(words[j] + "=" + (has.call(t, words[j]) ? read(t, words[j]) : "-"));
  return r.join(",");
}
var words = [];
for (var w = 0; w < 40; w++) words.push("w" + (w % 9));
var counts = {};
out("count " + count(counts, words));
delete counts.w0;
delete counts.w2;
out("count deleted " + count(counts, words));
Object.defineProperty(counts, "w3", { value: 100, writable: false });
var seen = [];
Object.defineProperty(counts, "w4", { get: function () { return 7; }, set: function (v) { seen.push(v); } });
out("count fixed " + count(counts, words) + " set " + seen.join(" "));
Object.freeze(counts);
out("count frozen " + count(counts, words));
var strictWrite = (function () {
  "use strict";
  return function (t, k, v) {
    try { t[k] = v; return "ok"; } catch (e) { return e.constructor.name; }
  };
})();
out("strict " + ["w1", "w3", "w0", "w4"].map(function (k) { return k + ":" + strictWrite(counts, k, 0); }).join(","));
var many = Object.create(null);
for (var x = 0; x < 60; x++) many["m" + x] = x;
var tally = 0;
for (var rr = 0; rr < 3; rr++) {
  for (var y = 0; y < 60; y++) {
    var key = "m" + y;
    if (has.call(many, key)) many[key] += 1;
    if (y % 10 === rr) delete many[key];
  }
}
for (var z = 0; z < 60; z++) tally += has.call(many, "m" + z) ? many["m" + z] : 0;
out("many " + tally + " " + Object.keys(many).length);

// hasOwnProperty at one site with keys of every primitive kind, some of
// them naming the same property ("1" and 1, true and "true"), before and
// after the properties go.
var prims = { 1: 0, "true": 0, "null": 0, "1.5": 0 };
prims[sym] = 0;
var primKeys = [1, "1", true, "true", null, "null", undefined, "undefined", 1.5, "1.5", sym, 2];
function owns() {
  var r;
  for (var n = 0; n < 3; n++) {
    r = "";
    for (var i = 0; i < primKeys.length; i++) r += has.call(prims, primKeys[i]) ? "+" : "-";
  }
  return r;
}
out("primitive keys " + owns());
delete prims[1];
delete prims[true];
prims[undefined] = 0;
out("primitive keys changed " + owns());
delete prims[null];
delete prims[sym];
prims[2] = 0;
out("primitive keys again " + owns());
