// Top-level writes through warm global sites that name a `var` property, a
// `let` binding and a `const` binding of the same script, taking turns in
// one loop, and Integer arithmetic on globals across the safe-integer edge.
let counted = 0;
const fixed = 1;
var total = 0;
var refused = 0;
for (var k = 0; k < 300; k++) {
  counted = counted + 1;
  total = total + counted;
  if (k % 100 === 99) {
    try { fixed = k; } catch (e) { refused++; print(k + " " + e.constructor.name); }
  }
}
print("counted " + counted + " total " + total + " fixed " + fixed + " refused " + refused);

// The var property turned into a non-writable one mid-loop: later sloppy
// writes are ignored while the let binding keeps counting.
var frozen = 0;
for (var k = 0; k < 100; k++) {
  if (k === 50) Object.defineProperty(globalThis, "frozen", { writable: false });
  frozen = frozen + 1;
  counted++;
}
print("frozen " + frozen + " counted " + counted);

// Increments and sums that leave the Integer range become exact doubles.
var big = Number.MAX_SAFE_INTEGER - 2;
var steps = [];
for (var k = 0; k < 4; k++) { big++; steps.push(big); }
print(steps.join(" "));
var low = -Number.MAX_SAFE_INTEGER - 1;
var ups = [];
for (var k = 0; k < 3; k++) { low++; ups.push(low); }
print(ups.join(" "));
var sum = Number.MAX_SAFE_INTEGER - 1;
var sums = [];
for (var k = 0; k < 3; k++) { sum = sum + 1; sums.push(sum); }
print(sums.join(" "));
var neg = -2;
var crossing = [];
for (var k = 0; k < 4; k++) { neg++; crossing.push(neg); }
print(crossing.join(" ") + " " + (1 / neg));
var mixed = 0;
for (var k = 0; k < 3; k++) mixed = mixed + (k === 1 ? "s" : k === 2 ? 0.5 : 1);
print(mixed);
