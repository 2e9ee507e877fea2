// 1000000 explicit next calls on one generator.
function* counter() { var i = 0; for (;;) yield i++; }
var it = counter();
var sum = 0;
for (var i = 0; i < 1000000; i++) sum += it.next().value;
print("checksum " + sum);
