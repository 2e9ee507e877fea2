// new P(x, y) and new Q(x, y) (function and class, two fields) in global code, 3,000,000 times each.
function P(x, y) { this.x = x; this.y = y; }
class Q { constructor(x, y) { this.x = x; this.y = y; } }
var s = 0;
for (var i = 0; i < 3000000; i++) { var p = new P(i, 1); var q = new Q(1, i); s += p.x + q.y; }
print(s);
