// Closures over scopes of more than sixteen bindings (scopes with a name
// index), one name a heap string, called after collections at every
// safepoint have moved their records and names.
function make(seed) {
  let b0 = seed, b1 = 1, b2 = 2, b3 = 3, b4 = 4, b5 = 5, b6 = 6, b7 = 7, b8 = 8, b9 = 9;
  let c0 = 10, c1 = 11, c2 = 12, c3 = 13, c4 = 14, c5 = 15, c6 = 16, c7 = 17, c8 = 18, c9 = 19;
  let a_binding_name_long_enough_for_a_heap_string = seed * 2;
  return function (k) { return b0 + c9 + a_binding_name_long_enough_for_a_heap_string + k; };
}
var f0 = make(0), f1 = make(1), f2 = make(2);
var total = 0;
for (var i = 0; i < 40; i++) {
  "a string that dies " + i;
  make(i);
  total = total + f0(1) + f1(1) + f2(1);
}
print(total);
