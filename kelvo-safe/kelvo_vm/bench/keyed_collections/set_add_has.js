// Five rounds of 10^5 add(3i) then 10^5 has(i) on a fresh Set (10^6 operations).
// In a function: locals, not global bindings, carry the loop.
function run() {
  var hits = 0;
  for (var round = 0; round < 5; round++) {
    var s = new Set();
    for (var i = 0; i < 100000; i++) s.add(3 * i);
    for (var i = 0; i < 100000; i++) if (s.has(i)) hits++;
  }
  return hits;
}
print(run());
