// Each call makes a closure over several of its locals.
function Pair(car, cdr) { this.car = car; this.cdr = cdr; }
function walk(list, acc) {
  var head, tail, loop, k = 1;
  if (list === null) return acc;
  head = list.car; tail = list.cdr;
  loop = function (n) { return n === 0 ? head * k : loop(n - 1); };
  return walk(tail, acc + loop(2));
}
var list = null;
for (var i = 0; i < 2000; i++) list = new Pair(i, list);
var s = 0;
for (var r = 0; r < 1000; r++) s = (s + walk(list, 0)) % 1000003;
print(s);
