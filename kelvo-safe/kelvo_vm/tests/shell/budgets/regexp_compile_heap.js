// What a pattern's compile holds counts against the heap while it is built:
// this one, well within the program's bound, is stopped at the limit.
var small = new RegExp("(?:ab|cd)[x-z]".repeat(100));
print(small.test("cdy".repeat(100)), small.test("cdy".repeat(99)));
try {
  new RegExp("(?:ab|cd)[x-z]".repeat(30000));
} finally {
  print("not caught");
}
