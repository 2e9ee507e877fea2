// Five sorts of 10^5 pseudo-random integers with (x, y) => x - y
// (kelvo_shell --bench N --per 500000: elements).
function run() {
  var total = 0;
  var seed = 1;
  for (var r = 0; r < 5; r++) {
    var a = [];
    for (var i = 0; i < 100000; i++) {
      seed = (seed * 1103515245 + 12345) % 2147483648;
      a[i] = seed;
    }
    a.sort((x, y) => x - y);
    total += a[0] % 1000 + a[99999] % 1000;
  }
  return total;
}
print("checksum " + run());
