// Global variables read and written through warm global sites (top-level
// code and functions, sloppy and strict) stay right when the global
// object's property changes under them: each case warms its sites, changes
// the property another way, and reads and writes through the same sites.
var log = [];
// Declared first: a global lexical declaration empties the cached slots.
class Base { constructor(o) { return o; } }
class Stamp extends Base { #mark = 1; static has(o) { return #mark in o; } }
function warm(fn) { for (var n = 0; n < 200; n++) fn(n); }

// Sites of functions: a sloppy and a strict reader and writer per name.
var read = {}, writeSloppy = {}, writeStrict = {};
for (var name of ["gDel", "gAcc", "gRo", "gShadow", "gOther", "gMove", "gConst"]) {
  read[name] = Function("return " + name + ";");
  writeSloppy[name] = Function("v", name + " = v; return 'ok';");
  writeStrict[name] = Function("v", "'use strict'; " + name + " = v; return 'ok';");
}
function attempt(fn, v) {
  try { return String(fn(v)); } catch (e) { return e.constructor.name; }
}
function probe(name, v) {
  return [attempt(read[name]), attempt(writeSloppy[name], v), attempt(writeStrict[name], v + 1),
          attempt(read[name])].join(" ");
}

// Deleted: a configurable global property goes away and comes back.
globalThis.gDel = 0;
warm(function (n) { writeSloppy.gDel(n); writeStrict.gDel(read.gDel() + 1); });
log.push("deleted before: " + gDel);
delete globalThis.gDel;
log.push("deleted read: " + attempt(read.gDel) + ", strict write: " + attempt(writeStrict.gDel, 1) +
         ", exists: " + ("gDel" in globalThis));
log.push("deleted sloppy write: " + attempt(writeSloppy.gDel, 5) + ", then " + probe("gDel", 10));

// Redefined as an accessor: the getter and setter run from the warm sites.
globalThis.gAcc = 0;
warm(function (n) { writeSloppy.gAcc(n); read.gAcc(); });
var stored = "none";
Object.defineProperty(globalThis, "gAcc", {
  get: function () { return "got " + stored; },
  set: function (v) { stored = v; },
  configurable: true,
});
log.push("accessor: " + probe("gAcc", 20) + " (stored " + stored + ")");
Object.defineProperty(globalThis, "gAcc", { get: function () { return "new getter"; }, configurable: true });
log.push("getter replaced, setter kept: " + probe("gAcc", 30) + " (stored " + stored + ")");
Object.defineProperty(globalThis, "gAcc", { set: undefined });
log.push("getter only: " + probe("gAcc", 40) + " (stored " + stored + ")");

// Made non-writable: the sloppy write is silent, the strict one throws.
var gRo = 1;
warm(function (n) { writeSloppy.gRo(n); writeStrict.gRo(n); read.gRo(); });
Object.defineProperty(globalThis, "gRo", { writable: false });
log.push("read-only: " + probe("gRo", 40));
for (var k = 0; k < 3; k++) gRo = 99;
log.push("read-only top-level sloppy write: " + gRo);

// Shadowed by a later script's `let`: the lexical binding wins at every
// site that had cached the global object's property.
globalThis.gShadow = "property";
warm(function (n) { writeSloppy.gShadow("property"); read.gShadow(); });
$262.evalScript("let gShadow = 'lexical';");
log.push("shadowed: " + probe("gShadow", 50) + ", property " + globalThis.gShadow);

// Written through globalThis and through the sites alternately.
var gOther = 0;
var seen = [];
for (var k = 0; k < 300; k++) {
  if (k % 3 === 0) globalThis.gOther = k;
  else if (k % 3 === 1) writeStrict.gOther(k);
  else gOther = k;
  if (k % 100 < 3) seen.push(read.gOther() + "/" + globalThis.gOther + "/" + gOther);
}
log.push("other paths: " + seen.join(" "));

// Keys moved in place: many properties added, one deleted before the
// cached slot, a private field stamped onto the global object, and a
// collection, each between warm reads.
var gMove = "moved";
warm(function (n) { read.gMove(); writeStrict.gMove("moved"); });
for (var k = 0; k < 40; k++) globalThis["extra" + k] = k;
log.push("after growth: " + read.gMove() + " " + extra39);
delete globalThis.extra0;
// As a prototype the global object gets a shape of its own, whose keys
// the private field below moves in place.
var heir = Object.create(globalThis);
warm(function (n) { read.gMove(); });
var moved = [read.gMove(), heir.gMove];
new Stamp(globalThis);
moved.push(Stamp.has(globalThis), read.gMove(), attempt(writeStrict.gMove, "written"), gMove, extra1);
$262.gc();
moved.push(read.gMove());
log.push("after moves: " + moved.join(" "));

// A global `const` and `let` through warm sites.
$262.evalScript("const gConst = 'fixed'; let gLet = 0;");
warm(function (n) { read.gConst(); });
function bumpLet() { gLet = gLet + 1; return gLet; }
warm(bumpLet);
log.push("const: " + probe("gConst", 60) + ", let: " + gLet + " " + attempt(bumpLet));

// Another realm's code reads and writes its own global of the same name.
var other = $262.createRealm();
other.evalScript("var gOther = 'theirs'; function theirs(v) { gOther = v; return gOther; }");
var mixed = [];
for (var k = 0; k < 100; k++) {
  var a = other.global.theirs("t" + k), b = read.gOther();
  if (k > 96) mixed.push(a + "/" + b);
}
log.push("realms: " + mixed.join(" ") + " " + other.global.gOther + " " + gOther);

for (var line of log) print(line);
