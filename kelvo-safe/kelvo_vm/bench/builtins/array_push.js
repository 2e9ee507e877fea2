// 10^6 push(i) onto a fresh array (kelvo_shell --bench N --per 1000000).
function run() {
  var a = [];
  for (var i = 0; i < 1000000; i++) a.push(i);
  return a.length + a[999999];
}
print("checksum " + run());
