// Assignments to top-level var bindings (declarations with an initialiser,
// for-in and for-of heads) go to the global object through a global site:
// they must behave as the full assignment does when the property is an
// accessor, read-only, deleted, or added by eval.
var log = [];
function attempt(f) { try { return String(f()); } catch (e) { return e.constructor.name; } }

// Warm declarations in a loop.
for (var i = 0; i < 100; i++) { var warm = i; var other = warm + 1; }
print("warm: " + warm + " " + other + " " + i);
for (var k in { a: 1, b: 2 }) var last = k;
print("for-in head: " + k + " " + last);
for (var v of [1, 2, 3]) var seen = v;
print("for-of head: " + v + " " + seen);
var [d1, d2] = [5, 6];
var { e1, e2 = 8 } = { e1: 7 };
print("patterns: " + d1 + d2 + e1 + e2);

// An accessor on the global object, defined before the declaring script.
Object.defineProperty(globalThis, "acc", {
  get: function () { return "got"; },
  set: function (x) { log.push("set " + x); },
  configurable: true,
});
$262.evalScript("for (var n = 0; n < 3; n++) { var acc = n; } for (var acc in { p: 1 }) ;");
print("accessor: " + acc + " " + log.join(","));

// A read-only global property: sloppy writes are ignored, strict ones throw.
Object.defineProperty(globalThis, "ro", { value: 1, writable: false, configurable: true });
$262.evalScript("for (var n = 0; n < 3; n++) { var ro = n; }");
print("read-only, sloppy: " + ro);
print("read-only, strict: " + attempt(function () { return $262.evalScript("'use strict'; var ro = 2; ro;"); }));

// A configurable global deleted under warm sites.
globalThis.gone = 0;
$262.evalScript("function setGone(x) { var r; for (var n = 0; n < 3; n++) r = $262.evalScript('var gone = ' + x + '; gone'); return r; }");
print("before delete: " + setGone(1));
delete globalThis.gone;
print("after delete: " + ("gone" in globalThis) + " " + $262.evalScript("var gone = 2; gone") + " " + globalThis.gone);
// The initialiser deletes the configurable property its declaration found:
// the name was resolved before it ran, so a strict write finds it gone.
globalThis.gone2 = 0; globalThis.gone3 = 0;
print("strict, deleted by the initialiser: " +
      attempt(function () { return $262.evalScript("'use strict'; var gone2 = (delete globalThis.gone2, 3); gone2"); }) +
      " " + ("gone2" in globalThis));
print("sloppy, deleted by the initialiser: " + $262.evalScript("var gone3 = (delete globalThis.gone3, 4); gone3") +
      " " + Object.getOwnPropertyDescriptor(globalThis, "gone3").configurable);
var sticky = 0;
for (var n = 0; n < 3; n++) { var sticky = n; }
print("deleting a declared var: " + delete globalThis.sticky + " " + sticky);

// A script with a direct eval: its names are looked up by name, and eval
// adds a var the warm sites of another script then write.
$262.evalScript(
  'eval("var fromEval = 1");\n' +
  'print("eval var: " + fromEval + " " + delete globalThis.fromEval + " " + typeof fromEval);\n' +
  'var late = (eval("var inner = 4"), inner + 1);\n' +
  'print("initialiser running eval: " + late + " " + inner);');
$262.evalScript('for (var n = 0; n < 3; n++) var inner = n; eval("var addedLater = 0");');
for (var n = 0; n < 3; n++) { var addedLater = n; var inner = inner + 1; }
print("after eval: " + addedLater + " " + inner + " " + Object.getOwnPropertyDescriptor(globalThis, "addedLater").configurable);
var sameName = (delete globalThis.sameName, 9);
print("initialiser deleting its own name: " + sameName + " " + Object.getOwnPropertyDescriptor(globalThis, "sameName").configurable);
