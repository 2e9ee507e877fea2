// 20,000 indexOf(-1) over a 1,000-integer array
// (kelvo_shell --bench N --per 20000000: elements compared).
function run() {
  var a = [];
  for (var i = 0; i < 1000; i++) a[i] = i;
  var total = 0;
  for (var r = 0; r < 20000; r++) total += a.indexOf(-1);
  return total;
}
print("checksum " + run());
