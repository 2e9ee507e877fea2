// Five default sorts of 10^5 strings "k" + n
// (kelvo_shell --bench N --per 500000: elements).
function run() {
  var total = 0;
  for (var r = 0; r < 5; r++) {
    var a = [];
    for (var i = 0; i < 100000; i++) a[i] = "k" + ((i * 7919) % 100000);
    a.sort();
    total += a[0].length + a[99999].length;
  }
  return total;
}
print("checksum " + run());
