// The same with nothing captured.
function Pair(car, cdr) { this.car = car; this.cdr = cdr; }
function inner(n) { return n === 0 ? 1 : inner(n - 1); }
function walk(list, acc) {
  var head, tail, loop, k = 1;
  if (list === null) return acc;
  head = list.car; tail = list.cdr;
  loop = inner;
  return walk(tail, acc + loop(2));
}
var list = null;
for (var i = 0; i < 2000; i++) list = new Pair(i, list);
var s = 0;
for (var r = 0; r < 1000; r++) s = (s + walk(list, 0)) % 1000003;
print(s);
