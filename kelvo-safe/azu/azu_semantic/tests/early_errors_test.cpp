// The early errors of the analysis, one table per group of rules. Each case
// is a source, its goal and the diagnostics it must give: message and the
// start of the first label, written as the n-th occurrence of a text in the
// source.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "kelvo-safe/azu/azu_semantic/tests/semantic_util.h"

namespace kelvo::azu::semantic {
namespace {

using test::Analysed;

// Picks how run() feeds a source to the analysis. Script passes it as it stands, Strict puts the
// directive prefix in front and still analyses it as a script, and Module passes it unchanged with
// the module flag set. No goal combines the prefix with the module flag.
enum class Goal { Script, Strict, Module };

// One diagnostic a case must give. The text in at is a plain substring search, so it also matches
// inside longer words: in "break a;" a bare "a" would hit offset 3, inside break, which is why
// that row writes "a;" and gets offset 6.
struct Expect {
  std::string message;
  std::string at;  // the label starts at this text ...
  int nth = 1;     // ... at its n-th occurrence
};

// An empty expect list is a real assertion: the source must give no diagnostics. The entries are
// compared in sequence, so they must stand in the order in which the analysis reports, not grouped
// by message.
struct Case {
  Goal goal;
  std::string source;
  std::vector<Expect> expect;
};

// A strict case runs after a real "use strict" directive; label starts are
// given relative to the case's own source.
constexpr std::string_view kStrictPrefix = "\"use strict\"; ";

// Writes one "message@offset" line per diagnostic, in list order, in the format that expected()
// builds. Subtracting shift turns an offset in the analysed text into one in the case's own
// source: with the 14-byte strict prefix, a label at 18 prints as 4.
std::string render(const DiagList& list, uint32_t shift) {
  std::string out;
  for (const DiagPtr& d : list) {
    out += std::string(d->text()) + "@";
    // Just the first label counts, and its length is not compared. A diagnostic without labels
    // prints "-", which can't match a case, because expected() writes a number for every entry.
    out += d->labels && !d->labels->empty() ? std::to_string((*d->labels)[0].offset - shift) : "-";
    out += "\n";
  }
  return out;
}

// Builds the text that render() must equal. Offsets are taken from c.source without the strict
// prefix, so the caller has to pass render() the matching shift.
std::string expected(const Case& c) {
  std::string out;
  for (const Expect& e : c.expect) {
    size_t at = std::string::npos;
    // Each round resumes one byte after the last hit. For "let let = 1;" with nth 2, the first
    // search finds 0, the second starts at 1 and finds 4.
    for (int i = 0; i < e.nth; ++i) at = c.source.find(e.at, at == std::string::npos ? 0 : at + 1);
    // This catches a mistake in the table itself, a text that does not occur in the source. It is
    // an EXPECT because gtest's fatal ASSERT macros need a function that returns void.
    EXPECT_NE(at, std::string::npos) << "no '" << e.at << "' in " << c.source;
    out += e.message + "@" + std::to_string(at) + "\n";
  }
  return out;
}

// Reads just the goal and the source, so a caller that checks something other than messages and
// positions can leave the expect list empty.
Analysed run(const Case& c) {
  bool strict = c.goal == Goal::Strict;
  return test::analyse(strict ? std::string(kStrictPrefix) + c.source : c.source, c.goal == Goal::Module);
}

// Runs a whole table. A failing row prints its source and the loop goes on, so one run shows every
// row that disagrees.
void check(const std::vector<Case>& cases) {
  for (const Case& c : cases) {
    Analysed a = run(c);
    // Must follow the same condition as run(): the prefix is added for Strict alone, so for the
    // other goals label offsets already refer to the case's source.
    uint32_t shift = c.goal == Goal::Strict ? static_cast<uint32_t>(kStrictPrefix.size()) : 0;
    // Comparing two joined strings checks the number, order, wording and position of the
    // diagnostics at once. An extra report fails the row just as a missing one does.
    EXPECT_EQ(render(a.result.diagnostics, shift), expected(c)) << c.source;
  }
}

// The message constants are compared byte for byte, so a change of wording in the analysis has to
// be repeated here. This one serves both numbers such as 017 and string escapes such as \01.
const std::string kLegacyOctal = "'0'-prefixed octal literals and octal escape sequences are deprecated";
const std::string kEscape89 = "Invalid escape sequence";
// For numbers such as 08 and 09.5, which a leading zero does not make octal because they hold an 8
// or 9. 017 gets the octal message instead.
const std::string kLeadingZero = "Decimals with leading zeros are not allowed in strict mode";
const std::string kComplexParameters = "Illegal 'use strict' directive in function with non-simple parameter list";
const std::string kAwaitInStaticBlock = "Cannot use await in class static initialization block";
const std::string kFunctionDeclaration = "Invalid function declaration";
// The name is the decoded one: the row that spells let with a Unicode escape expects the same
// message as the plain spelling, with the label at the raw text.
std::string reserved(const std::string& name) { return "The keyword '" + name + "' is reserved"; }
const std::string kCannotAssign = "Cannot assign to this expression";
std::string strict_assign(const std::string& name) { return "Cannot assign to '" + name + "' in strict mode"; }
// The kind is the keyword of the declaration that tries to bind let. `const let = 1` names const,
// while `for (let [let] of x)` names let even though the name sits inside a pattern.
std::string let_in(const std::string& kind) {
  return "`let` cannot be declared as a variable name inside of a `" + kind + "` declaration";
}
// The place is the nearest class construct that forbids the name, either a field initializer or a
// static block. Accessor fields use the field wording.
std::string arguments_in(const std::string& place) { return "'arguments' is not allowed in " + place; }

// The sources are escaped twice: "'\\08';" in C++ is the script text '\08'. In strict code \0 is
// allowed unless a digit follows, so '\0a' passes and '\08' does not, while an escaped backslash
// followed by 1 is no octal escape.
TEST(EarlyErrors, Literals) {
  // String literals are located by their opening quote. In `'\8'; '\9';` the quotes of the first
  // literal are occurrences 1 and 2, so the second literal starts at occurrence 3. The sloppy row
  // repeats the refused forms to show that strictness alone decides.
  check({
      {Goal::Strict, "'\\08';", {{kLegacyOctal, "'"}}},
      {Goal::Strict, "'\\0'; '\\0a'; '\\\\1'; 'a\\\\';", {}},
      {Goal::Strict, "x = '\\1';", {{kLegacyOctal, "'"}}},
      {Goal::Strict, "'\\8'; '\\9';", {{kEscape89, "'"}, {kEscape89, "'", 3}}},
      // One report per literal, the first finding.
      {Goal::Strict, "'\\9\\1';", {{kEscape89, "'"}}},
      {Goal::Strict, "08; 09.5; 017;", {{kLeadingZero, "08"}, {kLeadingZero, "09.5"}, {kLegacyOctal, "017"}}},
      {Goal::Strict, "0o17; 0x1F; 0.5; 0; 0b1; 1e3;", {}},
      {Goal::Script, "'\\08'; '\\8'; 08; 017;", {}},
      // Module specifiers and property keys are literals too.
      {Goal::Module, "import a from '\\01';", {{kLegacyOctal, "'"}}},
      {Goal::Strict, "({ '\\01': 1 });", {{kLegacyOctal, "'"}}},
      // The body's scope is strict from its start.
      {Goal::Script, "function f() { '\\01'; 'use strict'; }", {{kLegacyOctal, "'"}}},
      {Goal::Script, "function f() { 017; } function g() { 'use strict'; 017; }", {{kLegacyOctal, "017", 2}}},
  });
}

// A default value, a rest element or a pattern makes the parameter list non-simple, for functions,
// arrows and methods alike. The label is on the directive rather than on the parameter. Plain
// names pass, and a 'use strict' that follows a function declaration is an ordinary string
// statement.
TEST(EarlyErrors, Directives) {
  check({
      {Goal::Script, "function f(a = 1) { 'use strict'; }", {{kComplexParameters, "'use"}}},
      {Goal::Script, "(...a) => { 'use strict' }", {{kComplexParameters, "'use"}}},
      {Goal::Script, "({ m({a}) { 'use strict'; } });", {{kComplexParameters, "'use"}}},
      // Every such directive of the prologue reports.
      {Goal::Script, "function f([a]) { 'use strict'; 'use strict'; }",
       {{kComplexParameters, "'use"}, {kComplexParameters, "'use", 2}}},
      {Goal::Script, "function f(a, b) { 'use strict'; } 'use strict';", {}},
      // An escaped directive is not "use strict".
      {Goal::Script, "function f(a = 1) { 'use\\x20strict'; }", {}},
  });
}

// Whether a name is allowed depends on its role (binding, label, read or assignment target), on
// strictness and on the enclosing class construct. The tables pair refused forms with close
// neighbours that must pass, so a check that becomes too broad fails here as well.
TEST(EarlyErrors, Identifiers) {
  // Occurrences are counted per text, not per entry. In the row of eval targets, the arguments
  // entry does not advance the count for eval, so `[...eval]` is eval number 5 although it is the
  // sixth report. For arguments inside a class, an arrow keeps the restriction of the field around
  // it, while a function expression has its own arguments and lifts it.
  check({
      {Goal::Script, "var await; await: ;", {}},
      {Goal::Script, "class A { static { await; } }", {{kAwaitInStaticBlock, "await"}}},
      // Only the static block's own scope.
      {Goal::Script, "class A { static { { await; } } }", {}},
      {Goal::Strict, "var let;", {{reserved("let"), "let;"}}},
      {Goal::Strict, "static: implements; yield;",
       {{reserved("static"), "static"}, {reserved("implements"), "implements"}, {reserved("yield"), "yield"}}},
      // A decoded name compares: l\u0065t is let.
      {Goal::Strict, "var l\\u0065t;", {{reserved("let"), "l\\u"}}},
      {Goal::Script, "var let, static, yield, public;", {}},
      // A class name is checked in the class's strict scope.
      {Goal::Script, "class let {}", {{reserved("let"), "let"}}},
      {Goal::Script, "let let = 1;", {{let_in("let"), "let", 2}}},
      {Goal::Script, "const let = 1; for (let [let] of x);", {{let_in("const"), "let"}, {let_in("let"), "let", 3}}},
      {Goal::Script, "var let = 1; let f = function (let) {}; let g = (let) => 0;", {}},
      {Goal::Strict, "var eval; function arguments() {} try {} catch (eval) {}",
       {{strict_assign("eval"), "eval"}, {strict_assign("arguments"), "arguments"}, {strict_assign("eval"), "eval", 2}}},
      {Goal::Strict, "eval = 1; eval++; [eval] = a; ({eval} = a); ({a: arguments} = b); [...eval] = c;",
       {{strict_assign("eval"), "eval"},
        {strict_assign("eval"), "eval", 2},
        {strict_assign("eval"), "eval", 3},
        {strict_assign("eval"), "eval", 4},
        {strict_assign("arguments"), "arguments"},
        {strict_assign("eval"), "eval", 5}}},
      // Reads, member bases, defaults and computed keys are not writes.
      {Goal::Strict, "eval.x = 1; f(eval); x = eval; [a = eval] = b; ({[eval]: a} = b); ({a = eval} = b);", {}},
      {Goal::Strict, "[a = function () { eval = 1; }] = b;", {{strict_assign("eval"), "eval"}}},
      {Goal::Script, "eval = 1; [arguments] = a;", {}},
      // A call as a target: refused in strict code (a function's directive
      // or a class body too), left to run and throw in sloppy code.
      {Goal::Strict, "f() = 1; g()++; for (h() in o);",
       {{kCannotAssign, "f()"}, {kCannotAssign, "g()"}, {kCannotAssign, "h()"}}},
      {Goal::Script, "function s() { 'use strict'; f() += 1; } class C { m() { --g(); } }",
       {{kCannotAssign, "f()"}, {kCannotAssign, "g()"}}},
      {Goal::Script, "f() = 1; f()++; --f(); for (f() of o);", {}},
      {Goal::Script, "class A { x = arguments; static { arguments; } }",
       {{arguments_in("class field initializer"), "arguments"},
        {arguments_in("static initialization block"), "arguments", 2}}},
      {Goal::Script, "class A { x = () => arguments; accessor y = arguments; }",
       {{arguments_in("class field initializer"), "arguments"},
        {arguments_in("class field initializer"), "arguments", 2}}},
      {Goal::Script, "function f() { class A { x = function () { return arguments; }; [arguments] = 1; } }", {}},
  });
}

// Many of these rules ask which function or class element encloses the expression. Arrows are
// looked through and ordinary functions are not: `() => new.target` at the top level of a script
// is refused, but the same arrow inside a function passes.
TEST(EarlyErrors, Expressions) {
  // Parentheses do not hide the operand. `delete ((x))` reports like `delete x`, with the label on
  // the inner x, and `delete x.y` passes because it removes a property.
  const std::string delete_identifier = "Delete of an unqualified identifier in strict mode.";
  // The label depends on the form of the access. For `this.#p` it starts at this, with or without
  // parentheses; in an optional chain it starts at the private name. The declaration is occurrence
  // 1 of "#p" and the two plain deletes hold 2 and 3, so the chains are 4 and 5.
  const std::string delete_private = "The operand of a 'delete' operator cannot be a private identifier.";
  // EvalFilterMessages spells out this text and the two super texts below once more, so a change
  // of wording has to be made in both tests.
  const std::string new_target = "Unexpected new.target expression";
  // Covers super() in a method, a field, a static block or an object method. A constructor of a
  // class without an extends clause gets the separate "derived class" message.
  const std::string super_call =
      "Super calls are not permitted outside constructors or in nested functions inside constructors.";
  // Covers property access through super where no method, field or static block supplies it. In
  // the object literal row the method and the getter pass, and just the third super fails, because
  // a property holding a plain function is not a method.
  const std::string unexpected_super =
      "'super' can only be referenced in members of derived classes or object literal expressions.";
  check({
      {Goal::Script, "async function f(a = await b) {}", {{"await expression not allowed in formal parameter", "await"}}},
      {Goal::Script, "function* g(a = yield) {}", {{"yield expression not allowed in formal parameter", "yield"}}},
      {Goal::Script, "async function f() { await b; } function* g() { (function* (x) { yield x; }); }", {}},
      {Goal::Strict, "delete x; delete (x); delete ((x)); delete x.y;",
       {{delete_identifier, "x"}, {delete_identifier, "x", 2}, {delete_identifier, "x", 3}}},
      {Goal::Script, "delete x;", {}},
      {Goal::Script, "class A { #p; m() { delete this.#p; delete (this.#p); delete this?.#p; delete this?.a.#p; } }",
       {{delete_private, "this.#p"},
        {delete_private, "this.#p", 2},
        {delete_private, "#p", 4},
        {delete_private, "#p", 5}}},
      {Goal::Script, "class A { #p; m() { super.#p; super.#p = 1; } }",
       {{"Private fields cannot be accessed on super", "super"},
        {"Private fields cannot be accessed on super", "super", 2}}},
      {Goal::Script, "new.target; () => new.target;", {{new_target, "new"}, {new_target, "new", 2}}},
      {Goal::Script,
       "function f() { new.target; () => new.target; } class A { x = new.target; static { new.target; } }", {}},
      {Goal::Script, "import.meta;", {{"Unexpected import.meta expression", "import"}}},
      {Goal::Module, "import.meta; () => import.meta;", {}},
      {Goal::Script, "class A extends B { constructor() { super(); () => super(); super.x; } m() { super.m(); } }",
       {}},
      {Goal::Script, "class A { constructor() { super(); } }",
       {{"'super' can only be referenced in a derived class.", "super"}}},
      {Goal::Script, "class A extends B { m() { super(); } x = super(); static { super(); } }",
       {{super_call, "super"}, {super_call, "super", 2}, {super_call, "super", 3}}},
      {Goal::Script, "({ m() { super.x; }, get a() { return super.a; }, f: function () { super.x; } });",
       {{unexpected_super, "super", 3}}},
      {Goal::Script, "({ m() { super(); } });", {{super_call, "super"}}},
      {Goal::Script, "super.x; function f() { super.y; }", {{unexpected_super, "super"}, {unexpected_super, "super", 2}}},
      // Fields and static blocks allow property access, also inside arrows.
      {Goal::Script, "class A { x = super.x; y = () => super.y; static { super.z; } }", {}},
      // Keys and the heritage belong to the code around the class.
      {Goal::Script, "class A extends B { [super.x] = 1; } class C extends super.y {}",
       {{unexpected_super, "super"}, {unexpected_super, "super", 2}}},
      {Goal::Script, "class A extends B { m() { class C { [super.x]() {} } } }", {}},
      {Goal::Script, "class A extends B { constructor() { class C extends super() {} } }", {}},
  });
}

// Labels and jump targets stop at function boundaries, arrows included. The same label may be
// reused inside a nested function or by a later sibling statement, but not by a statement nested
// under it in the same function.
TEST(EarlyErrors, Statements) {
  const std::string illegal_break = "Illegal break statement";
  const std::string illegal_continue = "Illegal continue statement: no surrounding iteration statement";
  // Some labels point away from the offending token. `a: a: ;` is reported at the first a, `a: {
  // continue a; }` at the label's declaration, and three default clauses give one report at the
  // first. A sloppy `for (var x = 0 in o)` passes because the initializer is tolerated for a plain
  // var name; let, a pattern, for-of or strict code loses that exception.
  check({
      {Goal::Script, "while (x) function f() {}", {{kFunctionDeclaration, "function"}}},
      {Goal::Script, "if (x) function f() {} else function g() {}", {}},
      {Goal::Strict, "if (x) {} else function g() {}", {{kFunctionDeclaration, "function"}}},
      {Goal::Script, "if (x) l: function f() {}", {{kFunctionDeclaration, "function"}}},
      {Goal::Script, "while (x) a: b: function f() {}", {{kFunctionDeclaration, "function"}}},
      {Goal::Script, "l: function f() {} { m: function g() {} }", {}},
      {Goal::Script, "a: a: ;", {{"Label `a` has already been declared", "a"}}},
      {Goal::Script, "a: { function f() { a: ; } } a: { () => { a: ; }; } b: ; b: ;", {}},
      {Goal::Script, "break;", {{illegal_break, "break"}}},
      {Goal::Script, "while (1) { function f() { break; } } while (1) { (() => { break; })(); }",
       {{illegal_break, "break"}, {illegal_break, "break", 2}}},
      {Goal::Script, "a: while (1) { function f() { break a; } }",
       {{"Jump target cannot cross function boundary.", "a;"}}},
      {Goal::Script, "break a;", {{"Use of undefined label", "a;"}}},
      {Goal::Script, "a: { break a; } b: while (1) { switch (x) { case 1: break; default: continue b; } }", {}},
      {Goal::Script, "a: { continue a; }",
       {{"A `continue` statement can only jump to a label of an enclosing `for`, `while` or `do while` statement.",
         "a"}}},
      {Goal::Script, "a: b: while (1) { continue a; }", {}},
      {Goal::Script, "switch (x) { case 1: continue; }", {{illegal_continue, "continue"}}},
      {Goal::Script, "switch (x) { default: default: default: }",
       {{"A 'default' clause cannot appear more than once in a 'switch' statement.", "default"}}},
      {Goal::Script, "for (var x = 0 in o);", {}},
      {Goal::Strict, "for (var x = 0 in o);", {{"for-in loop variable declaration may not have an initializer", "var"}}},
      {Goal::Script, "for (let x = 0 in o); for (var x = 0 of o); for (var [a] = 0 in o);",
       {{"for-in loop variable declaration may not have an initializer", "let"},
        {"for-of loop variable declaration may not have an initializer", "var"},
        {"for-in loop variable declaration may not have an initializer", "var", 2}}},
      {Goal::Script, "for (let a, b of o);", {{"Only a single declaration is allowed in a `for...of` statement", "let"}}},
      {Goal::Script, "using x = y;",
       {{"'using' declarations are not allowed at the top level of a script", "using"}}},
      {Goal::Script, "{ using x = y; } function f() { using z = y; }", {}},
      {Goal::Module, "using x = y;", {}},
      {Goal::Strict, "with (o) {}", {{"'with' statements are not allowed", "with"}}},
      {Goal::Script, "with (o) {}", {}},
  });
}

// The script rows get past the parser, so the refusal comes from the analysis, once per statement
// and with the label on its keyword.
TEST(EarlyErrors, Modules) {
  check({
      {Goal::Script, "import a from 'm';", {{"Cannot use import statement outside a module", "import"}}},
      {Goal::Script, "export default 1; export * from 'm';",
       {{"Cannot use export statement outside a module", "export"},
        {"Cannot use export statement outside a module", "export", 2}}},
      {Goal::Module, "import a from 'm'; export { a }; export default 1; export * from 'n';", {}},
  });
}

// The help names the mode of a misplaced function declaration; an undefined
// label suggests the closest enclosing label.
TEST(EarlyErrors, Helps) {
  // A separate table, because render() leaves the help text out and check() would not notice a
  // wrong one.
  struct HelpCase {
    Goal goal;
    std::string source;
    std::string help;
  };
  // The first two sources are identical and differ in goal alone, which shows that the help
  // follows strictness. In the last row outr is one insertion away from outer and further from
  // inner, so outer is suggested although inner is the nearer enclosing label.
  const std::vector<HelpCase> cases = {
      {Goal::Script, "for (;;) function f() {}",
       "In non-strict mode code, functions can only be declared at top level, inside a block, or as the body of an "
       "if statement"},
      {Goal::Strict, "for (;;) function f() {}",
       "In strict mode code, functions can only be declared at top level or inside a block"},
      {Goal::Script, "break;", "A `break` statement can only be used within an enclosing iteration or switch statement."},
      {Goal::Script, "outer: inner: { break outr; }", "Did you mean 'outer'?"},
  };
  for (const HelpCase& c : cases) {
    Analysed a = run({c.goal, c.source, {}});
    // Has to be fatal: the following lines index element 0, and the next assertion guards the help
    // before it is dereferenced.
    ASSERT_EQ(a.result.diagnostics.size(), 1u) << c.source;
    ASSERT_TRUE(a.result.diagnostics[0]->help) << c.source;
    EXPECT_EQ(a.result.diagnostics[0]->help->view(), c.help) << c.source;
  }
}

// The direct-eval filter finds these three messages by their exact bytes and
// looks their nodes up by the first label's start.
TEST(EarlyErrors, EvalFilterMessages) {
  // Analysed directly as a script without the prefix, so the label offsets below are positions in
  // this very text.
  Analysed a = test::analyse("new.target; class A { m() { super(); } } super.x;");
  // The loop indexes three diagnostics, so the count must hold before it runs.
  ASSERT_EQ(a.result.diagnostics.size(), 3u);
  const std::string_view expect[] = {
      "Unexpected new.target expression",
      "Super calls are not permitted outside constructors or in nested functions inside constructors.",
      "'super' can only be referenced in members of derived classes or object literal expressions."};
  // `new.target` opens the source. `new.target; ` takes 12 bytes, `class A { ` 10 and `m() { ` 6,
  // which puts super() at 28; the rest of the class up to the space after it puts super.x at 41.
  const uint32_t starts[] = {0, 28, 41};
  // Byte lengths of the texts above, so rewording one of them means updating its number too. The
  // first is 10 + 1 + 10 + 1 + 10 = 32.
  const size_t sizes[] = {32, 94, 91};
  for (size_t i = 0; i < 3; ++i) {
    EXPECT_EQ(a.result.diagnostics[i]->text(), expect[i]);
    EXPECT_EQ(a.result.diagnostics[i]->text().size(), sizes[i]);
    EXPECT_EQ((*a.result.diagnostics[i]->labels)[0].offset, starts[i]);
  }
}

}  // namespace
}  // namespace kelvo::azu::semantic
