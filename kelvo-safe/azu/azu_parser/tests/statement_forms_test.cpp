// Control flow, variable / lexical / using declarations and functions.
#include <gtest/gtest.h>

#include "kelvo-safe/azu/azu_parser/tests/parse_util.h"

namespace kelvo::azu::test {
namespace {

using Messages = std::vector<std::string>;

// One row of the tables below: a source text and the complete list of messages it has to produce.
struct Case {
  const char* source;
  Messages messages;  // every diagnostic, in order; empty when clean
};

// GoogleTest finds this by argument-dependent lookup, so it must stay in the namespace of `Case`.
// Failures then show the source text instead of the raw bytes of the struct.
void PrintTo(const Case& c, std::ostream* os) { *os << c.source; }

class StatementDiagnostics : public ::testing::TestWithParam<Case> {};

// The whole list is compared, so a missing, additional or reordered diagnostic fails the row, and
// an empty list demands that the text parses without complaint.
TEST_P(StatementDiagnostics, Messages) {
  const Case& c = GetParam();
  EXPECT_EQ(parse(c.source).messages(), c.messages) << c.source;
}

// Several rows come in pairs that differ in one detail. `for...in` takes a comma expression on its
// right, `for...of` a single assignment expression, so `y, z` is refused only after `of`. `async`
// may not start a plain `for...of`, but may after `for await`. `using of = a` declares a variable
// named `of`, while `using of b` loops over `b` with `using` as the target. After `break` a line
// break ends the statement, so `foo` is no label, and the `)` of a `do...while` needs no semicolon
// even with `x` on the same line.
INSTANTIATE_TEST_SUITE_P(
    ControlFlow, StatementDiagnostics,
    ::testing::Values(
        Case{"if (a) b; else if (c) d; else e", {}}, Case{"do ; while (0) x", {}},
        Case{"do x; while (y) z", {}}, Case{"while (a) ;", {}}, Case{"with (o) f()", {}},
        Case{"for (;;) {}", {}}, Case{"for (x in y, z);", {}},
        Case{"for (x of y, z);", {"Expected `)` but found `,`"}},
        Case{"for (let in o);", {}}, Case{"for (let.x of y);", {"The left-hand side of a `for...of` statement may not start with `let`"}},
        Case{"for (async of y);", {"The left-hand side of a `for...of` statement may not be `async`"}},
        Case{"async function f() { for await (async of y); }", {}},
        Case{"for (const x; ;);", {"Missing initializer in const declaration"}},
        Case{"for (const [x]; ;);", {"Missing initializer in destructuring declaration"}},
        Case{"for (const x of y);", {}}, Case{"for (var x = 1, y; x; x++);", {}},
        Case{"for (using of = a;;);", {}}, Case{"for (using of b);", {}},
        Case{"for (using x in y);", {"The left-hand side of a for...in statement cannot be an using declaration."}},
        Case{"async function f() { for (await using x of y); }", {}},
        Case{"async function f() { for await (x in y); }",
             {"await can only be used in conjunction with `for...of` statements"}},
        Case{"for await (x of y);", {"`await` is only allowed within async functions and at the top levels of modules"}},
        Case{"switch (x) {}", {}}, Case{"switch (x) { case 1: case 2: a; default: b }", {}},
        Case{"switch (x) { foo }", {"Expected switch clause"}},
        Case{"switch (x) { case 1: using y = z; }", {"Using declaration cannot appear in the bare case statement."}},
        Case{"switch (x) { case 1:", {"Expected `}` but found `EOF`"}},
        Case{"try {} catch {}", {}}, Case{"try {} catch ({a, b}) {} finally {}", {}},
        Case{"try {} finally {}", {}}, Case{"try {}", {"Missing catch or finally clause"}},
        Case{"return 1", {"A 'return' statement can only be used within a function body."}},
        Case{"function f() { if (a) { return } return a, b }", {}},
        Case{"throw\ne", {"Illegal newline after throw"}},
        Case{"throw e f", {"Expected a semicolon or an implicit semicolon after a statement, but found none"}},
        Case{"a: for (;;) { break a; continue a }", {}}, Case{"break\nfoo", {}},
        Case{"break 1", {"Unexpected token"}}, Case{"if (a) b; else", {"Unexpected token"}},
        Case{"while (a", {"Expected `)` but found `EOF`"}}));

// `let` and `using` are keywords only when what follows makes a declaration, so `let(1)`, `let in
// x` and `using[0]` are expressions. Under an `if`, `let [` is always taken as a declaration and
// refused as such, whereas `let x` reads `let` as an identifier and then misses a semicolon. An
// escaped `let` is likewise an identifier, but an escaped `var` is an error because `var` is
// reserved. `using {a};` breaks two rules at once and reports both, the missing initializer first.
INSTANTIATE_TEST_SUITE_P(
    Declarations, StatementDiagnostics,
    ::testing::Values(
        Case{"var a = 1, b", {}}, Case{"var x = 1 var y = 2",
                                       {"Expected a semicolon or an implicit semicolon after a statement, but found none"}},
        Case{"const a;", {"Missing initializer in const declaration"}},
        Case{"const {a};", {"Missing initializer in destructuring declaration"}},
        Case{"let [a] = b, {c} = d", {}}, Case{"let = 1", {}}, Case{"let + 1", {}}, Case{"let in x", {}},
        Case{"let(1)", {}}, Case{"let;", {}}, Case{"let.a, b", {}},
        Case{"let = 1, b = 2", {"Expected a semicolon or an implicit semicolon after a statement, but found none"}},
        Case{"let && x", {"Unexpected token"}},
        Case{"if (c) let [a] = b;", {"Lexical declaration cannot appear in a single-statement context"}},
        Case{"if (c) let x = 1;", {"Expected a semicolon or an implicit semicolon after a statement, but found none"}},
        Case{"if (c) const x = 1;", {"Lexical declaration cannot appear in a single-statement context"}},
        Case{"l\\u0065t x = 1", {"Expected a semicolon or an implicit semicolon after a statement, but found none"}},
        Case{"v\\u0061r x", {"Keywords cannot contain escape characters"}},
        Case{"using x;", {"Using declarations must have an initializer."}},
        Case{"using {a} = b;", {"Using declarations may not have binding patterns."}},
        Case{"using {a};",
             {"Missing initializer in destructuring declaration", "Using declarations may not have binding patterns."}},
        Case{"using\nx", {}}, Case{"using[0]", {}}, Case{"await using x = y", {}},
        Case{"if (a) using x = y;", {"Lexical declaration cannot appear in a single-statement context"}}));

// The name of a function expression is read in the function's own context, so an async one cannot
// be called `await`. The name of a declaration belongs to the surrounding scope, where it can. The
// same holds for `yield` and generators. Parameters of a generator already count as inside it,
// while an ordinary function nested in a generator makes `yield` a plain name again, in its
// parameters and its body. A missing body is worded differently for declarations and methods than
// for function expressions, which simply expect a `{`.
INSTANTIATE_TEST_SUITE_P(
    Functions, StatementDiagnostics,
    ::testing::Values(
        Case{"(async function await() {})", {"Cannot use `await` as an identifier in an async context"}},
        Case{"async function await() {}", {}},
        Case{"(function* yield() {})", {"Cannot use `yield` as an identifier in a generator context"}},
        Case{"function* yield() {}", {}},
        Case{"function* g() { function yield() {} }", {"Cannot use `yield` as an identifier in a generator context"}},
        Case{"function* g() { function f(yield) { var yield } }", {}},
        Case{"function* g(yield) {}", {"Cannot use `yield` as an identifier in a generator context"}},
        Case{"function* g({yield}) {}", {"Cannot use `yield` as an identifier in a generator context"}},
        Case{"function () {}", {"Expected function name"}}, Case{"(function () {})", {}},
        Case{"function if() {}", {"Expected `Identifier` but found `if`"}},
        Case{"if (x) async function f() {}", {"Async functions can only be declared at the top level or inside a block"}},
        Case{"if (x) function* g() {}", {"Generators can only be declared at the top level or inside a block"}},
        Case{"if (x) function f() {}", {}},
        Case{"function f(...a,) {}", {"A rest parameter or binding pattern may not have a trailing comma."}},
        Case{"let {...{a}} = x", {"Invalid rest element"}}, Case{"let {a, ...b} = x, [, c, , d,] = y", {}},
        Case{"let [...a,] = b", {"A rest parameter or binding pattern may not have a trailing comma."}},
        Case{"let [...a, b] = c", {"A rest element must be last in a destructuring pattern"}},
        Case{"let [a b] = c", {"Expected `,` or `]` but found `Identifier`"}},
        Case{"var if = 1", {"Identifier expected. 'if' is a reserved word that cannot be used here."}},
        Case{"function f(...a = 1) {}", {"A rest element cannot have an initializer."}},
        Case{"function f(...a, b) {}", {"A rest parameter must be last in a parameter list"}},
        Case{"function f(a, b,) {}", {}}, Case{"function f(a b) {}", {"Expected `,` or `)` but found `Identifier`"}},
        Case{"function f() {", {"Expected `}` but found `EOF`"}},
        Case{"function f()", {"Expected function body"}}, Case{"class A { m() x }", {"Expected function body"}},
        Case{"(function () x)", {"Expected `{` but found `Identifier`"}}));

// Fixes the tree for texts whose diagnostics alone would not show which reading was chosen.
TEST(StatementForms, Trees) {
  // Without a declared name after it, `let` is the loop target itself, so the tree holds a
  // reference and no declaration.
  EXPECT_EQ(parse("for (let in o);").tree(),
            "(Program (ForInStatement (IdentifierReference \"let\") (IdentifierReference \"o\") (EmptyStatement)))");
  // The two `_` stand for the absent test and update, which keep their places so that the body
  // cannot be mistaken for either.
  EXPECT_EQ(parse("for (using of = a;;);").tree(),
            "(Program (ForStatement (VariableDeclaration using (VariableDeclarator (BindingIdentifier \"of\") "
            "(IdentifierReference \"a\"))) _ _ (EmptyStatement)))");
  // Compare with the text above: only the token after `of` differs, and the declaration becomes a
  // reference to `using`.
  EXPECT_EQ(parse("for (using of b);").tree(),
            "(Program (ForOfStatement (IdentifierReference \"using\") (IdentifierReference \"b\") (EmptyStatement)))");
  // The line break ends the `return`, so `x` is a statement of its own. A `return` outside a
  // function is a non-fatal error, so the tree is still there to compare.
  EXPECT_EQ(parse("return\nx").tree(), "(Program (ReturnStatement) (ExpressionStatement (IdentifierReference \"x\")))");
  EXPECT_EQ(parse("do ; while (0) x").tree(),
            "(Program (DoWhileStatement (EmptyStatement) (NumericLiteral 0 base=1)) (ExpressionStatement "
            "(IdentifierReference \"x\")))");
  // With no catch parameter the clause holds just its block, without a placeholder.
  EXPECT_EQ(parse("try {} catch {}").tree(), "(Program (TryStatement (BlockStatement) (CatchClause (BlockStatement))))");
  // The missing name is reported but is not fatal: the function stays in the tree, and its `id` is
  // empty.
  EXPECT_EQ(parse("function () {}").result.program->body[0].as<Function>()->id, std::nullopt);
  EXPECT_EQ(parse("async\nfunction f() {}").result.program->body.size, 2u);
}

TEST(StatementForms, DeclarationSpansAndKinds) {
  // The first declaration takes 13 bytes and the line break one, so the second starts at offset
  // 14. Its 18 bytes, semicolon included, end at 32.
  auto p = parse("var a = 1, b;\nawait using c = d;");
  ASSERT_EQ(p.result.program->body.size, 2u);
  auto* v = p.result.program->body[0].as<VariableDeclaration>();
  EXPECT_EQ(v->span, (Span{0, 13}));  // includes the `;`
  ASSERT_EQ(v->declarations.size, 2u);
  EXPECT_FALSE(v->declarations[1].init);
  auto* u = p.result.program->body[1].as<VariableDeclaration>();
  EXPECT_EQ(u->kind, VariableDeclarationKind::AwaitUsing);
  // The kind is stored on each declarator as well as on the declaration, and the two have to
  // agree.
  EXPECT_EQ(u->declarations[0].kind, VariableDeclarationKind::AwaitUsing);
  EXPECT_EQ(u->span, (Span{14, 32}));
}

}  // namespace
}  // namespace kelvo::azu::test
