// Ten Array.from of a 10^5-element array through its iterator
// (kelvo_shell --bench N --per 1000000).
function run() {
  var source = [];
  for (var i = 0; i < 100000; i++) source[i] = i;
  var total = 0;
  for (var r = 0; r < 10; r++) {
    var copy = Array.from(source);
    total += copy.length + copy[99999];
  }
  return total;
}
print("checksum " + run());
