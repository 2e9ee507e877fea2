// Global var reads and writes: 10^6 iterations of a top-level counted loop
// summing into a global, then 10^6 of a function's loop reading and writing
// globals (kelvo_shell --bench N --per 2000000 global-var.js).
var sum = 0;
for (var i = 0; i < 1000000; i++) sum += i & 7;
var total = 0;
var step = 3;
function add(n) {
  for (let k = 0; k < n; k++) total = total + step;
}
add(1000000);
print("checksum " + (sum + total));
