// As map_set_get.js over 10^5 prebuilt strings "key" + i (10^6 operations).
// In a function: locals, not global bindings, carry the loop.
function run() {
  var keys = [];
  for (var i = 0; i < 100000; i++) keys[i] = "key" + i;
  var sum = 0;
  for (var round = 0; round < 5; round++) {
    var m = new Map();
    for (var i = 0; i < 100000; i++) m.set(keys[i], i);
    for (var i = 0; i < 100000; i++) sum += m.get(keys[i]);
  }
  return sum;
}
print(run());
