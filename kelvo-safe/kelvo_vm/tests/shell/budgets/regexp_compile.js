// A pattern's compile is charged as it goes and stops as it goes.
function steps(f) {
  var before = $262.chargedSteps();
  f();
  return $262.chargedSteps() - before;
}
function refusal(src) {
  try {
    new RegExp(src);
    return "compiled";
  } catch (e) {
    return e.name + ": " + e.message;
  }
}
// Past the program's bound the parse stops where it passes it: twice the
// text costs only the second half's reading, not a second half's parse.
var one = "a".repeat(1000000), two = "a".repeat(2000000);
print(refusal(one));
var s1 = steps(function () { refusal(one); }), s2 = steps(function () { refusal(two); });
print(s1 > 262144 / 16, s2 - s1 < 1000000 / 16 / 4);
// Alternatives and groups count toward the bound; loops that never run
// and unmatchable classes do not refuse what the optimiser shrinks.
print(refusal("(?:ab|cd)".repeat(50000)));
print(refusal("(?:abcde){0}".repeat(60000)));
print(refusal("[]" + "a".repeat(300000)));
// A literal's pattern is compiled when the literal is first evaluated,
// charged the same way (beyond the script compile's step per 16 bytes).
var text = "/" + "(?:ab|cd)[x-z]".repeat(3000) + "/";
print(steps(function () { eval(text); }) > text.length / 16 + 3000 * 7 / 16);
