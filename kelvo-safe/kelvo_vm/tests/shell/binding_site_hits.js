// Binding and global sites hit from the interpreter loop once filled: each
// case runs its site warm, then changes what the site names.
function redeclared() {
  var s = 0;
  for (var i = 0; i < 1000; i++) s = (s + i) | 0;
  for (var i = 0; i < 10; i++) s += i;
  return s + " " + i;
}
print(redeclared());

function closures() {
  var count = 0;
  const fixed = 5;
  var bump = function () { count++; return count; };
  var write = function () { fixed = 1; };
  for (var k = 0; k < 100; k++) bump();
  var message;
  try { for (var k = 0; k < 3; k++) write(); } catch (e) { message = e.constructor.name; }
  return count + " " + fixed + " " + message;
}
print(closures());

function deadZone() {
  var read = function () { return later; };
  var out = [];
  try { read(); } catch (e) { out.push(e.constructor.name); }
  let later = 7;
  for (var k = 0; k < 3; k++) out.push(read());
  return out.join();
}
print(deadZone());

var g = 1;
function readGlobal() { return g; }
function writeGlobal(v) { g = v; }
for (var k = 0; k < 100; k++) writeGlobal(readGlobal() + 1);
print(g);
Object.defineProperty(globalThis, "h", { value: 3, writable: true, configurable: true });
function readH() { return h; }
for (var k = 0; k < 50; k++) readH();
Object.defineProperty(globalThis, "h", { get: function () { return "getter"; }, configurable: true });
print(readH());
delete globalThis.h;
try { readH(); } catch (e) { print(e.constructor.name); }
globalThis.h = "again";
print(readH());

var frozen = 1;
function writeFrozen(v) { frozen = v; return frozen; }
for (var k = 0; k < 20; k++) writeFrozen(k);
Object.defineProperty(globalThis, "frozen", { writable: false });
print(writeFrozen(99));

function compare(x) {
  var hits = 0;
  for (var i = 0; i < 30; i++) if (x < 10) hits++;
  for (var i = 0; i < 3; i++) if (x === "a") hits += 100;
  return hits;
}
print(compare(5) + " " + compare(20) + " " + compare("a") + " " + compare(NaN) + " " + compare(9.5));

var text = "h\u00e9llo\ud83d\ude00";
var units = [];
for (var i = 0; i < text.length + 1; i++) units.push(text[i] === undefined ? "-" : text.charCodeAt(i).toString(16));
print(units.join());
String.prototype[3] = "proto";
String.prototype[9] = "past";
print("abc"[3] + " " + "abcdef"[3] + " " + "x"[9] + " " + "abc"[-1]);
function outer() {
  const k = 5;
  let late;
  var inner = function () { var s = 0; for (var i = 0; i < 10; i++) s += k; return s; };
  var early = function () { var out = []; for (var i = 0; i < 2; i++) { try { out.push(late); } catch (e) { out.push(e.constructor.name); } } return out.join(); };
  var first = early();
  late = 1;
  return inner() + " " + inner() + " " + first + " " + early();
}
print(outer());
