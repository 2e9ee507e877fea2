// Stores to many top-level vars taking turns (their slots share low bits
// with each other's), then one of them made read-only, an accessor, or the
// whole global object frozen while the loops are warm: each store after the
// change must see it, as a store that finds no remembered pass does.
var g0 = 0, g1 = 0, g2 = 0, g3 = 0, g4 = 0, g5 = 0, g6 = 0, g7 = 0, g8 = 0, g9 = 0;
var g10 = 0, g11 = 0, g12 = 0, g13 = 0, g14 = 0, g15 = 0, g16 = 0, g17 = 0, g18 = 0, g19 = 0;
function attempt(f) { try { return String(f()); } catch (e) { return e.constructor.name; } }
function spin(n) {
  for (var i = 0; i < n; i++) {
    g0 = i; g1 = i + 1; g2 = g0 + g1; g3 = i; g4 = i; g5 = i; g6 = i; g7 = i; g8 = i; g9 = i;
    g10 = i; g11 = i; g12 = i; g13 = i; g14 = i; g15 = i; g16 = i; g17 = i; g18 = i; g19 = i;
  }
  return [g0, g2, g9, g10, g19].join(",");
}
var k;
for (k = 0; k < 200; k++) spin(3);
print("warm: " + spin(5) + " " + k);

// Read-only in the middle of a loop: later sloppy stores are ignored, a
// strict one throws.
var log = [];
for (k = 0; k < 50; k++) {
  g9 = k;
  if (k === 20) Object.defineProperty(globalThis, "g9", { writable: false });
  log.push(g9);
}
print("read-only: " + log.slice(18, 24).join(",") + " " + g9);
print("strict write: " + attempt(function () { "use strict"; g9 = 5; return g9; }));
print("after: " + spin(4));

// An accessor in place of a warm configurable global property.
globalThis.h0 = 0; globalThis.h1 = 0; globalThis.h2 = 0;
for (k = 0; k < 40; k++) { h0 = k; h1 = k; h2 = h0 + h1; }
var seen = [];
for (k = 0; k < 6; k++) {
  h0 = k; h1 = k; h2 = k;
  if (k === 2) Object.defineProperty(globalThis, "h1", { get: function () { return "got"; }, set: function (v) { seen.push(v); } });
}
print("accessor: " + h0 + " " + h1 + " " + h2 + " " + seen.join(","));

// A configurable property deleted and declared again by another script.
globalThis.extra = 1;
for (k = 0; k < 30; k++) extra = k;
delete globalThis.extra;
$262.evalScript("var extra = 7;");
for (k = 0; k < 3; k++) extra = extra + 1;
print("redeclared: " + extra);

// The whole global object frozen: every store is ignored.
Object.freeze(globalThis);
print("frozen: " + spin(2) + " " + attempt(function () { "use strict"; g0 = 9; }));
k = 99;
print("frozen k: " + k);
