// A literal's pattern is compiled when the literal is first evaluated, its
// memory counted against the heap while it is built: this one is stopped at
// the limit.
var text = "/" + "(?:ab|cd)[x-z]".repeat(30000) + "/";
try {
  eval(text);
} finally {
  print("not caught");
}
