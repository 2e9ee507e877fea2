// 50 map(x => x * 2) over 10^5 integers
// (kelvo_shell --bench N --per 5000000: elements).
function run() {
  var a = [];
  for (var i = 0; i < 100000; i++) a[i] = i;
  var total = 0;
  for (var r = 0; r < 50; r++) total += a.map(x => x * 2)[99999];
  return total;
}
print("checksum " + run());
