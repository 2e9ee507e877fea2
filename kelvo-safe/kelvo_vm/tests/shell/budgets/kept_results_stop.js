// Results kept in a loop stop at the heap limit with the memory message,
// well before the deadline.
var a = new Array(20000).fill(1);
var keep = [];
for (;;) keep.push(a.toReversed());
