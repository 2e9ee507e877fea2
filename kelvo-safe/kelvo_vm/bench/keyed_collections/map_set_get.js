// Five rounds of 10^5 set(i, i) then 10^5 get(i) on a fresh Map (10^6 operations).
// In a function: locals, not global bindings, carry the loop.
function run() {
  var sum = 0;
  for (var round = 0; round < 5; round++) {
    var m = new Map();
    for (var i = 0; i < 100000; i++) m.set(i, i);
    for (var i = 0; i < 100000; i++) sum += m.get(i);
  }
  return sum;
}
print(run());
