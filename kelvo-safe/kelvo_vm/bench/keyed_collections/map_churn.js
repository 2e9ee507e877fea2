// 10^6 set(i) / delete(i) pairs on one Map; the vectors stay small.
// In a function: locals, not global bindings, carry the loop.
function run() {
  var m = new Map();
  for (var i = 0; i < 1000000; i++) {
    m.set(i, i);
    m.delete(i);
  }
  return m.size;
}
print(run());
