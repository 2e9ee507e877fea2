// Top-level loops read and write their `var` globals through warm sites of
// the script's own code; halfway through, the global changes under them.
var out = [];
function note(label, fn) {
  try { out.push(label + ": " + fn()); } catch (e) { out.push(label + ": " + e.constructor.name); }
}

// Deleted mid-loop (a property, not a `var`, so that it can go): reads
// throw, a sloppy write recreates it.
globalThis.gone = 0;
var trace = [];
for (var k = 0; k < 100; k++) {
  if (k === 50) delete globalThis.gone;
  try { gone = gone + 1; } catch (e) { trace.push(k + e.constructor.name); gone = 1000; }
}
note("deleted", function () { return gone + " " + trace.join(); });

// Redefined as an accessor mid-loop: the getter and setter run.
globalThis.acc = 0;
var sets = 0;
for (var k = 0; k < 100; k++) {
  if (k === 50) {
    var held = acc;
    Object.defineProperty(globalThis, "acc", {
      get: function () { return held; }, set: function (v) { sets++; held = v + 1000; }, configurable: true,
    });
  }
  acc = acc + 1;
}
note("accessor", function () { return acc + " " + sets; });

// Made non-writable mid-loop: sloppy writes are ignored.
var ro = 0;
for (var k = 0; k < 100; k++) {
  if (k === 50) Object.defineProperty(globalThis, "ro", { writable: false });
  ro = ro + 1;
}
note("read-only", function () { return ro; });

// Strict top-level code: the same change makes the write throw, and a
// write to an undeclared name is a ReferenceError while a sloppy one
// creates the global.
$262.evalScript("'use strict'; var sro = 0; var strictTrace = [];" +
  "for (var k = 0; k < 100; k++) { if (k === 50) Object.defineProperty(globalThis, 'sro', { writable: false });" +
  "  try { sro = sro + 1; } catch (e) { strictTrace.push(k + e.constructor.name); break; } }");
note("strict read-only", function () { return sro + " " + strictTrace.join(); });
for (var k = 0; k < 60; k++) created = k;
note("sloppy undeclared", function () { return created; });
note("strict undeclared", function () {
  return $262.evalScript("'use strict'; for (var k = 0; k < 60; k++) undeclared = k;");
});

// Shadowed mid-loop by another script's `let`: the loop's sites then name
// the lexical binding.
globalThis.shadow = 0;
for (var k = 0; k < 100; k++) {
  if (k === 50) $262.evalScript("let shadow = 1000;");
  shadow = shadow + 1;
}
note("shadowed", function () { return shadow + " " + globalThis.shadow; });

// The global object's prototype gains a property of a name the loop reads
// before its own property exists, and the own property then wins.
var seen = [];
for (var k = 0; k < 100; k++) {
  if (k === 30) Object.prototype.inherited = "proto";
  if (k === 60) globalThis.inherited = "own";
  if (k === 29 || k === 30 || k === 59 || k === 60) seen.push(typeof inherited === "undefined" ? "none" : inherited);
}
delete Object.prototype.inherited;
note("prototype chain", function () { return seen.join(); });

// Many globals added mid-loop move the global object's values to a larger
// array; a collection mid-loop empties every memo.
var grow = 0;
for (var k = 0; k < 100; k++) {
  if (k === 30) for (var j = 0; j < 300; j++) globalThis["extra" + j] = j;
  if (k === 60) $262.gc();
  grow = grow + 1;
}
note("growth and collection", function () { return grow + " " + extra299; });

// As a prototype the global object gets a shape of its own, whose keys
// (and values) move in place when one before the loop's global goes.
globalThis.early = "early";
globalThis.late = 0;
globalThis.after = "after";
var heir = Object.create(globalThis);
for (var k = 0; k < 100; k++) {
  if (k === 50) delete globalThis.early;
  late = late + 1;
}
note("own shape, key deleted", function () { return late + " " + heir.late + " " + typeof early + " " + after; });

// Another realm's top-level loop over a global of the same name.
var twin = 0;
var other = $262.createRealm();
for (var k = 0; k < 100; k++) {
  twin = twin + 1;
  if (k % 25 === 0) other.evalScript("var twin = (typeof twin === 'number' ? twin : 0) + 10;");
}
note("two realms", function () { return twin + " " + other.global.twin; });

// Objects of the global object's values class, made mid-loop, grow that
// class's storage until it moves to a new buffer: the loop's sites then
// read and write the global where the object's other paths do.
var moved = 0;
var movedSeen = [];
var keep = [];
for (var k = 0; k < 100; k++) {
  if (k === 50) {
    var n = Object.getOwnPropertyNames(globalThis).length;
    for (var j = 0; j < 16; j++) {
      var o = {};
      for (var p = 0; p < n; p++) o["p" + p] = p;
      keep.push(o);
    }
  }
  moved = moved + 1;
  if (k === 50 || k === 99) movedSeen.push(moved + "/" + globalThis.moved);
}
note("values storage moved", function () { return movedSeen.join() + " " + moved + " " + globalThis.moved; });

for (var line of out) print(line);
