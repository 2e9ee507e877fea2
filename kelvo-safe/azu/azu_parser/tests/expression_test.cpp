/*
 * Feeds short sources to the parser and compares a printed syntax tree, or the list of messages,
 * with literal text. Two parameterised tests carry the bulk: one takes source and tree pairs and
 * also demands that no message was reported, the other takes source and message pairs. The single
 * tests after them cover what the tables can't express, such as module mode, statement splits at
 * line breaks, spans, the module record, annotation comments and the cost of tentative parsing. In
 * these, the optional second argument of `parse` selects module mode.
 */
#include <gtest/gtest.h>

#include "kelvo-safe/azu/azu_parser/tests/parse_util.h"

namespace kelvo::azu {
namespace {

using test::parse;

// One source text and the exact printed form of its expression. Spacing and parentheses count,
// because the two strings are compared as they are.
struct TreeCase {
  const char* source;
  const char* tree;
};

// Carries no state of its own; it only ties the test body to the tables below, which are
// instantiated under separate names so that a failure shows its group.
class ExpressionTree : public ::testing::TestWithParam<TreeCase> {};

TEST_P(ExpressionTree, Golden) {
  auto p = parse(GetParam().source);
  // Comparing with an empty list, instead of testing a flag, prints any unexpected message. The
  // check is needed beside the tree, since a parser that recovers from an error can still produce
  // one.
  EXPECT_EQ(p.messages(), std::vector<std::string>{}) << GetParam().source;
  // When the source splits into several statements this gives the first one's expression, as the
  // test with `async` on its own line shows.
  EXPECT_EQ(p.expression(), GetParam().tree) << GetParam().source;
}

// Relies on the joining of adjacent string literals, so the argument must itself be a literal:
// `ID("a")` becomes `(IdentifierReference "a")`.
#define ID(x) "(IdentifierReference \"" x "\")"
// The base is fixed in the text, so a number printed with another one has to be written out in
// full, as 0.5 is with `base=0`.
#define NUM(x) "(NumericLiteral " x " base=1)"

INSTANTIATE_TEST_SUITE_P(
    Operators, ExpressionTree,
    ::testing::Values(
        TreeCase{"1 + 2 * 3 ** 2 ** 2",
                 "(BinaryExpression + " NUM("1") " (BinaryExpression * " NUM("2") " (BinaryExpression ** " NUM(
                     "3") " (BinaryExpression ** " NUM("2") " " NUM("2") "))))"},
        TreeCase{"a - b - c", "(BinaryExpression - (BinaryExpression - " ID("a") " " ID("b") ") " ID("c") ")"},
        TreeCase{"a || b && c", "(LogicalExpression || " ID("a") " (LogicalExpression && " ID("b") " " ID("c") "))"},
        TreeCase{"a ?? b ?? c", "(LogicalExpression ?? (LogicalExpression ?? " ID("a") " " ID("b") ") " ID("c") ")"},
        TreeCase{"(a || b) ?? c",
                 "(LogicalExpression ?? (ParenthesizedExpression (LogicalExpression || " ID("a") " " ID("b") ")) " ID(
                     "c") ")"},
        TreeCase{"(-2) ** 2",
                 "(BinaryExpression ** (ParenthesizedExpression (UnaryExpression - " NUM("2") ")) " NUM("2") ")"},
        TreeCase{"2 ** -2", "(BinaryExpression ** " NUM("2") " (UnaryExpression - " NUM("2") "))"},
        TreeCase{"a >>>= b", "(AssignmentExpression >>>= " ID("a") " " ID("b") ")"},
        TreeCase{"a >> b >= c", "(BinaryExpression >= (BinaryExpression >> " ID("a") " " ID("b") ") " ID("c") ")"},
        TreeCase{"a == #x in o", "(BinaryExpression == " ID("a") " (PrivateInExpression (PrivateIdentifier \"x\") " ID(
                     "o") "))"},
        TreeCase{"typeof typeof x", "(UnaryExpression typeof (UnaryExpression typeof " ID("x") "))"},
        TreeCase{"!x++", "(UnaryExpression ! (UpdateExpression ++ postfix " ID("x") "))"},
        TreeCase{"++a.b", "(UpdateExpression ++ prefix (StaticMemberExpression " ID("a") " (IdentifierName \"b\")))"},
        TreeCase{"++(x)", "(UpdateExpression ++ prefix " ID("x") ")"},
        TreeCase{"delete x", "(UnaryExpression delete " ID("x") ")"},
        TreeCase{"await (x)", "(CallExpression " ID("await") " [args " ID("x") "])"},
        TreeCase{"a ? b : c = d",
                 "(ConditionalExpression " ID("a") " " ID("b") " (AssignmentExpression = " ID("c") " " ID("d") "))"},
        TreeCase{"a = b = c", "(AssignmentExpression = " ID("a") " (AssignmentExpression = " ID("b") " " ID("c") "))"},
        TreeCase{"a, b, c", "(SequenceExpression " ID("a") " " ID("b") " " ID("c") ")"},
        TreeCase{"yield (x)", "(CallExpression " ID("yield") " [args " ID("x") "])"}));

// An opening parenthesis is ambiguous until the arrow is seen: `(a, b)` alone is a parenthesised
// sequence, and with `=> a` behind it the same text is a parameter list. Likewise `async(a)` is a
// call and `async (a) => a` an async arrow. A body without braces is still printed as a
// FunctionBody holding one ExpressionStatement, and the word `expression` on the arrow tells the
// two forms apart. A default directly on a parameter is printed inside its FormalParameter,
// whereas one nested in a pattern gets a DefaultedBinding node.
INSTANTIATE_TEST_SUITE_P(
    Arrows, ExpressionTree,
    ::testing::Values(
        TreeCase{"(a, b) => a",
                 "(ArrowFunction expression (FormalParameters (FormalParameter (BindingIdentifier \"a\")) "
                 "(FormalParameter (BindingIdentifier \"b\"))) (FunctionBody (ExpressionStatement " ID("a") ")))"},
        TreeCase{"(a, b)", "(ParenthesizedExpression (SequenceExpression " ID("a") " " ID("b") "))"},
        TreeCase{"((x))", "(ParenthesizedExpression (ParenthesizedExpression " ID("x") "))"},
        TreeCase{"() => {}", "(ArrowFunction (FormalParameters) (FunctionBody))"},
        TreeCase{"(...x) => x",
                 "(ArrowFunction expression (FormalParameters (FunctionRestParameter (BindingRestElement "
                 "(BindingIdentifier \"x\")))) (FunctionBody (ExpressionStatement " ID("x") ")))"},
        TreeCase{"async (a) => a",
                 "(ArrowFunction async expression (FormalParameters (FormalParameter (BindingIdentifier \"a\"))) "
                 "(FunctionBody (ExpressionStatement " ID("a") ")))"},
        TreeCase{"async(a)", "(CallExpression " ID("async") " [args " ID("a") "])"},
        TreeCase{"async x => 1",
                 "(ArrowFunction async expression (FormalParameters (FormalParameter (BindingIdentifier \"x\"))) "
                 "(FunctionBody (ExpressionStatement " NUM("1") ")))"},
        TreeCase{"({a, b: [c] = d}) => { x; }",
                 "(ArrowFunction (FormalParameters (FormalParameter (ObjectBindingPattern (BindingProperty shorthand "
                 "(IdentifierName \"a\") (BindingIdentifier \"a\")) (BindingProperty (IdentifierName \"b\") "
                 "(DefaultedBinding (ArrayBindingPattern (BindingIdentifier \"c\")) " ID("d") "))))) (FunctionBody "
                 "(ExpressionStatement " ID("x") ")))"},
        TreeCase{"(a = 1, [b]) => a",
                 "(ArrowFunction expression (FormalParameters (FormalParameter (BindingIdentifier \"a\") " NUM("1") ") "
                 "(FormalParameter (ArrayBindingPattern (BindingIdentifier \"b\")))) (FunctionBody "
                 "(ExpressionStatement " ID("a") ")))"},
        TreeCase{"(function () {})",
                 "(ParenthesizedExpression (Function expression parenthesized (FormalParameters) (FunctionBody)))"},
        TreeCase{"x = async function* g() {}",
                 "(AssignmentExpression = " ID("x") " (Function expression async generator (BindingIdentifier \"g\") "
                 "(FormalParameters) (FunctionBody)))"}));

// The left side reads like a literal until `=` follows, and must then come out as assignment
// pattern nodes: the gap in `[a, , ...b]` is a Hole here but an Elision in an array literal. `{a =
// 1}` is accepted only as such a target; without the `=` behind it the diagnostics table expects
// an error. The object cases are wrapped in parentheses because a brace at the start of a
// statement opens a block. `(a) = 1` loses its parentheses, while `([a]) = 1` is refused below.
INSTANTIATE_TEST_SUITE_P(
    Targets, ExpressionTree,
    ::testing::Values(
        TreeCase{"[a, , ...b] = c",
                 "(AssignmentExpression = (ArrayAssignmentPattern " ID("a") " (Hole) (AssignmentRestElement " ID(
                     "b") ")) " ID("c") ")"},
        TreeCase{"[...[x]] = y",
                 "(AssignmentExpression = (ArrayAssignmentPattern (AssignmentRestElement (ArrayAssignmentPattern " ID(
                     "x") "))) " ID("y") ")"},
        TreeCase{"({a = 1} = b)",
                 "(ParenthesizedExpression (AssignmentExpression = (ObjectAssignmentPattern "
                 "(AssignmentPropertyShorthand (IdentifierReference \"a\") " NUM("1") ")) " ID("b") "))"},
        TreeCase{"({a: [b = 1], [k]: c.d, ...e} = f)",
                 "(ParenthesizedExpression (AssignmentExpression = (ObjectAssignmentPattern (AssignmentPropertyKeyed "
                 "(IdentifierName \"a\") (ArrayAssignmentPattern (AssignmentTargetWithInitializer " ID("b") " " NUM(
                     "1") "))) (AssignmentPropertyKeyed computed " ID("k") " (StaticMemberExpression " ID("c") " "
                 "(IdentifierName \"d\"))) (AssignmentRestElement " ID("e") ")) " ID("f") "))"},
        TreeCase{"(a) = 1", "(AssignmentExpression = " ID("a") " " NUM("1") ")"}));

// In `a?.b.c()` one OptionalExpression encloses the whole chain, and only the link written with
// `?.` is marked optional. `a ? .5 : b` must not be read as a chain: `?.` before a digit is a
// question mark and a number. `new` takes members into its callee up to the first argument list,
// so `new X.y()` constructs `X.y` but `new X().y` reads a member of the new object. A missing
// argument list prints like an empty one. A trailing comma in a call adds no argument.
INSTANTIATE_TEST_SUITE_P(
    LeftHandSide, ExpressionTree,
    ::testing::Values(
        TreeCase{"a?.b.c()",
                 "(OptionalExpression (CallExpression (StaticMemberExpression (StaticMemberExpression optional " ID(
                     "a") " (IdentifierName \"b\")) (IdentifierName \"c\")) [args]))"},
        TreeCase{"a?.[0]", "(OptionalExpression (ComputedMemberExpression optional " ID("a") " (NumericLiteral 0 base=1)))"},
        TreeCase{"a?.()", "(OptionalExpression (CallExpression optional " ID("a") " [args]))"},
        TreeCase{"a ? .5 : b", "(ConditionalExpression " ID("a") " (NumericLiteral 0.5 base=0) " ID("b") ")"},
        TreeCase{"new X", "(NewExpression " ID("X") " [args])"},
        TreeCase{"new X.y()", "(NewExpression (StaticMemberExpression " ID("X") " (IdentifierName \"y\")) [args])"},
        TreeCase{"new X().y", "(StaticMemberExpression (NewExpression " ID("X") " [args]) (IdentifierName \"y\"))"},
        TreeCase{"new new X()()", "(NewExpression (NewExpression " ID("X") " [args]) [args])"},
        TreeCase{"new.target", "(MetaProperty \"new\" \"target\")"},
        TreeCase{"import.meta.url", "(StaticMemberExpression (MetaProperty \"import\" \"meta\") (IdentifierName \"url\"))"},
        TreeCase{"import.defer(\"x\")", "(ImportCall phase=1 (StringLiteral \"x\"))"},
        TreeCase{"import.source(x)", "(ImportCall phase=0 " ID("x") ")"},
        TreeCase{"import(\"x\", { with: {} }, )",
                 "(ImportCall phase=2 (StringLiteral \"x\") (ObjectLiteral (PropertyDefinition init (IdentifierName "
                 "\"with\") (ObjectLiteral))))"},
        TreeCase{"super.x", "(StaticMemberExpression (Super) (IdentifierName \"x\"))"},
        TreeCase{"a.if.b", "(StaticMemberExpression (StaticMemberExpression " ID("a") " (IdentifierName \"if\")) "
                           "(IdentifierName \"b\"))"},
        TreeCase{"f(...a, b,)", "(CallExpression " ID("f") " [args (SpreadElement " ID("a") ") " ID("b") "])"},
        TreeCase{"tag`a${b}`", "(TaggedTemplate " ID("tag") " (TemplateLiteral (TemplateElement \"a\" \"a\") " ID(
                                   "b") " (TemplateElement \"\" \"\" tail)))"},
        TreeCase{"\\u0061sync", ID("async")},
        TreeCase{"this", "(ThisExpression)"}));

// A trailing comma adds no element, so `[a,]` has one and `[,,]` has two elisions. A slash opens a
// regular expression where an operand is expected (`/=a/`) and is an operator after one (`a /=
// 2`). Line breaks in a template are normalised to `\n`, but the tagged case with a bad escape
// keeps `\r\n` in its first text and prints `_` for the second. In the last case the expected
// literal is split before `d800`, because those characters are hex digits and would otherwise be
// absorbed into the `\xBD` escape.
INSTANTIATE_TEST_SUITE_P(
    Literals, ExpressionTree,
    ::testing::Values(
        TreeCase{"[,]", "(ArrayLiteral (Elision))"}, TreeCase{"[a,]", "(ArrayLiteral " ID("a") ")"},
        TreeCase{"[,,]", "(ArrayLiteral (Elision) (Elision))"},
        TreeCase{"[a,,b]", "(ArrayLiteral " ID("a") " (Elision) " ID("b") ")"},
        TreeCase{"({a, b: 1, [c]: 2, d() {}, get e() {}, set e(v) {}, ...f, async *g() {}})",
                 "(ParenthesizedExpression (ObjectLiteral (PropertyDefinition init shorthand (IdentifierName \"a\") " ID(
                     "a") ") (PropertyDefinition init (IdentifierName \"b\") " NUM("1") ") (PropertyDefinition init "
                 "computed " ID("c") " " NUM("2") ") (PropertyDefinition init method (IdentifierName \"d\") (Function "
                 "expression (FormalParameters) (FunctionBody))) (PropertyDefinition get (IdentifierName \"e\") "
                 "(Function expression (FormalParameters) (FunctionBody))) (PropertyDefinition set (IdentifierName "
                 "\"e\") (Function expression (FormalParameters (FormalParameter (BindingIdentifier \"v\"))) "
                 "(FunctionBody))) (SpreadElement " ID("f") ") (PropertyDefinition init method (IdentifierName \"g\") "
                 "(Function expression async generator (FormalParameters) (FunctionBody)))))"},
        TreeCase{"({get: 1, set() {}, async})",
                 "(ParenthesizedExpression (ObjectLiteral (PropertyDefinition init (IdentifierName \"get\") " NUM(
                     "1") ") (PropertyDefinition init method (IdentifierName \"set\") (Function expression "
                 "(FormalParameters) (FunctionBody))) (PropertyDefinition init shorthand (IdentifierName \"async\") " ID(
                     "async") ")))"},
        TreeCase{"({'a': 1, 2: 3, 4n: 5})",
                 "(ParenthesizedExpression (ObjectLiteral (PropertyDefinition init (StringLiteral \"a\") " NUM(
                     "1") ") (PropertyDefinition init " NUM("2") " " NUM("3") ") (PropertyDefinition init (BigIntLiteral "
                                                                                  "\"4\" \"4n\" base=0) " NUM("5") ")))"},
        TreeCase{"`a${b}c${d}e`", "(TemplateLiteral (TemplateElement \"a\" \"a\") " ID("b") " (TemplateElement \"c\" "
                                  "\"c\") " ID("d") " (TemplateElement \"e\" \"e\" tail))"},
        TreeCase{"`a\r\nb`", "(TemplateLiteral (TemplateElement \"a\\nb\" \"a\\nb\" tail))"},
        TreeCase{"tag`\\unicode\r\n`", "(TaggedTemplate " ID("tag") " (TemplateLiteral (TemplateElement "
                                       "\"\\\\unicode\\r\\n\" _ tail)))"},
        TreeCase{"`${`${a}`}`", "(TemplateLiteral (TemplateElement \"\" \"\") (TemplateLiteral (TemplateElement \"\" "
                                "\"\") " ID("a") " (TemplateElement \"\" \"\" tail)) (TemplateElement \"\" \"\" tail))"},
        TreeCase{"/a/dgimsuy", "(RegularExpressionLiteral \"a\" \"dgimsuy\")"},
        TreeCase{"/=a/", "(RegularExpressionLiteral \"=a\" \"\")"},
        TreeCase{"a /= 2", "(AssignmentExpression /= " ID("a") " " NUM("2") ")"},
        TreeCase{"0x10n", "(BigIntLiteral \"16\" \"0x10n\" base=3)"},
        TreeCase{"1_000n", "(BigIntLiteral \"1000\" \"1_000n\" base=0)"},
        TreeCase{"1e3", "(NumericLiteral 1000 base=1)"}, TreeCase{"1e-3", "(NumericLiteral 0.001 base=0)"},
        TreeCase{"0b11", "(NumericLiteral 3 base=2)"}, TreeCase{"017", "(NumericLiteral 15 base=3)"},
        TreeCase{"true", "(BooleanLiteral true)"}, TreeCase{"null", "(NullLiteral)"},
        TreeCase{"('\\uD800')", "(ParenthesizedExpression (StringLiteral \"\xEF\xBF\xBD" "d800\" lone))"}));

// A source and the messages it must produce, in the order they are reported.
struct DiagCase {
  const char* source;
  // Holds strings, not character pointers, so that whole lists compare by content.
  std::vector<std::string> messages;
};

class ExpressionDiagnostics : public ::testing::TestWithParam<DiagCase> {};

TEST_P(ExpressionDiagnostics, Messages) {
  auto p = parse(GetParam().source);
  // The whole list is compared, so a second message caused by the first error fails the case just
  // as a missing one does.
  EXPECT_EQ(p.messages(), GetParam().messages) << GetParam().source;
}

INSTANTIATE_TEST_SUITE_P(
    Cases, ExpressionDiagnostics,
    ::testing::Values(
        DiagCase{"x\n=> 1", {"Line terminator not permitted before arrow"}},
        DiagCase{"(this, a) => a", {"An arrow function cannot have a `this` parameter."}},
        DiagCase{"[...b, c] = d", {"Spread must be last element"}},
        DiagCase{"[...b,] = c", {"A rest parameter or binding pattern may not have a trailing comma."}},
        DiagCase{"({...[x]} = y)", {"Invalid rest operator's argument."}},
        DiagCase{"[a += 1] = b", {"Only '=' operator can be used for specifying default value."}},
        DiagCase{"([a]) = 1", {"Cannot assign to this expression"}},
        // A call stays a target only of `=`, compound assignments, updates
        // and for-in/of heads (sloppy code throws when it runs).
        DiagCase{"f() &&= 1", {"Cannot assign to this expression"}},
        DiagCase{"[f()] = 1", {"Cannot assign to this expression"}},
        DiagCase{"a?.b = 1", {"Cannot assign to this expression"}},
        DiagCase{"1 = 2", {"Cannot assign to this expression"}},
        DiagCase{"++-x", {"Cannot assign to this expression"}},
        DiagCase{"++f`t`", {"Cannot assign to this expression"}},
        DiagCase{"a ? b", {"Expected `:` but found `EOF`"}},
        DiagCase{"()", {"Empty parenthesized expression"}},
        DiagCase{"(a, )", {"Parenthesized expressions may not have a trailing comma."}},
        DiagCase{"new.x", {"The only valid meta property for new is new.target"}},
        DiagCase{"import.x", {"The only valid meta property for import is import.meta"}},
        DiagCase{"import()", {"import() requires a specifier."}},
        DiagCase{"import(\"a\", \"b\", \"c\")",
                 {"Dynamic imports can only accept a module specifier and an optional set of attributes as arguments"}},
        DiagCase{"new import(\"x\")", {"Cannot use new with dynamic import"}},
        DiagCase{"new import(\"x\").prop", {"Cannot use new with dynamic import"}},
        DiagCase{"new a?.b()", {"Invalid optional chain from new expression."}},
        DiagCase{"new super()", {"'new super()' is not allowed"}},
        DiagCase{"super", {"'super' can only be used with function calls or in property accesses"}},
        DiagCase{"a?.b`t`", {"Tagged template expressions are not permitted in an optional chain"}},
        DiagCase{"a?.;", {"Identifier expected after '?.'"}},
        DiagCase{"[a b]", {"Expected `,` or `]` but found `Identifier`"}},
        DiagCase{"f(a b)", {"Expected `,` or `)` but found `Identifier`"}},
        DiagCase{"({a b})", {"Expected `,` or `}` but found `Identifier`"}},
        DiagCase{"({if})", {"Expected `:` but found `}`"}},
        DiagCase{"`a\\xg`", {"Bad escape sequence in untagged template literal"}},
        DiagCase{"/a/uv", {"The 'u' and 'v' regular expression flags cannot be enabled at the same time"}},
        DiagCase{"/a/gg", {"Flag g is mentioned twice in regular expression literal", "Unexpected token"}},
        DiagCase{"'abc", {"Unterminated string"}},
        DiagCase{"1 + #x in o", {"Unexpected private identifier"}},
        DiagCase{"#x", {"Expected `in` but found `EOF`"}},
        DiagCase{"-2 ** 2", {"Unexpected exponentiation expression"}},
        DiagCase{"a ?? b || c", {"Logical expressions and coalesce expressions cannot be mixed"}},
        DiagCase{"a || b ?? c", {"Logical expressions and coalesce expressions cannot be mixed"}},
        DiagCase{"a && b ?? c", {"Logical expressions and coalesce expressions cannot be mixed"}},
        DiagCase{"(a) || b ?? c", {"Logical expressions and coalesce expressions cannot be mixed"}},
        DiagCase{"await x", {"`await` is only allowed within async functions and at the top levels of modules"}},
        DiagCase{"yield x", {"A 'yield' expression is only allowed in a generator body."}},
        DiagCase{"async await => 1", {"Cannot use `await` as an identifier in an async context"}},
        DiagCase{"1e;", {"Invalid Character `;`", "Invalid Number invalid float"}},
        DiagCase{"({a = 1})", {"Invalid assignment in object literal"}},
        DiagCase{"({a = 1, b = 2}); ({c = 3})",
                 {"Invalid assignment in object literal", "Invalid assignment in object literal",
                  "Invalid assignment in object literal"}},
        DiagCase{"<div>a</div>", {"Unexpected JSX expression"}},
        DiagCase{"function* g() { a + yield; }", {"Cannot use `yield` as an identifier in a generator context"}},
        DiagCase{"({get a(x) {}})", {"A 'get' accessor must not have any formal parameters."}},
        DiagCase{"({set a() {}})", {"A 'set' accessor must have exactly one parameter."}}));

TEST(Expressions, YieldInsideGenerator) {
  // Covers the three forms of `yield`. An operand must begin on the same line, so `yield\nx`
  // becomes two statements, a bare yield and a plain `x`, without any message.
  auto p = parse("function* g() { x = yield; yield\nx; yield* y; }");
  EXPECT_EQ(p.messages(), std::vector<std::string>{});
  EXPECT_EQ(p.tree(),
            "(Program (Function declaration generator (BindingIdentifier \"g\") (FormalParameters) (FunctionBody "
            "(ExpressionStatement (AssignmentExpression = (IdentifierReference \"x\") (YieldExpression))) "
            "(ExpressionStatement (YieldExpression)) (ExpressionStatement (IdentifierReference \"x\")) "
            "(ExpressionStatement (YieldExpression delegate (IdentifierReference \"y\"))))))");
  // A bare `yield` may stand before a closing parenthesis, but `yield*` needs an operand, so the
  // parenthesis itself is the unexpected token.
  EXPECT_EQ(parse("function* g() { (yield*) }").messages(), std::vector<std::string>{"Unexpected token"});
}

TEST(Expressions, AwaitInsideAsyncAndModules) {
  // This source is not parsed as a module; the enclosing async function alone makes `await` an
  // operator.
  EXPECT_EQ(parse("async function f() { await x; }").messages(), std::vector<std::string>{});
  // Module mode allows `await` at the top level. Without the second argument, `await x` is one of
  // the error cases in the table above.
  auto m = parse("await x;", true);
  EXPECT_EQ(m.messages(), std::vector<std::string>{});
  EXPECT_EQ(m.expression(), "(AwaitExpression (IdentifierReference \"x\"))");
  // In a script `await` is an identifier here. The line break lets a semicolon be inserted after
  // it, so the first statement is just the name, and no error arises as it would with `x` on the
  // same line.
  EXPECT_EQ(parse("await\nx").expression(), "(IdentifierReference \"await\")");
}

TEST(Expressions, AsyncOnItsOwnLine) {
  // `async` modifies an arrow only when the parameter follows on the same line. After the break it
  // is a statement of its own, and `x => 1` is an ordinary arrow.
  auto p = parse("async\nx => 1");
  EXPECT_EQ(p.messages(), std::vector<std::string>{});
  // The count proves the split; the printed expression below covers only the first of the two
  // statements.
  ASSERT_EQ(p.result.program->body.size, 2u);
  EXPECT_EQ(p.expression(), "(IdentifierReference \"async\")");
}

TEST(Expressions, PostfixNeedsSameLine) {
  // A postfix operator may not be preceded by a line break, so `++` can't attach to `x` and
  // becomes the prefix of `y` on the next line.
  auto p = parse("x\n++\ny");
  EXPECT_EQ(p.tree(),
            "(Program (ExpressionStatement (IdentifierReference \"x\")) (ExpressionStatement (UpdateExpression ++ "
            "prefix (IdentifierReference \"y\"))))");
}

TEST(Expressions, Spans) {
  // Spans are start and end offsets with the end excluded. The first statement, 0..9, includes its
  // semicolon while its expression stops at 8. The line break takes offset 9, so the second
  // statement starts at 10. The parenthesised node, 10..16, covers both parentheses, and the
  // sequence inside it, 11..15, covers neither.
  auto p = parse("a?.b.c();\n(a, b);");
  EXPECT_EQ(p.tree_with_spans(),
            "(Program@0..17 (ExpressionStatement@0..9 (OptionalExpression@0..8 (CallExpression@0..8 "
            "(StaticMemberExpression@0..6 (StaticMemberExpression@0..4 optional (IdentifierReference@0..1 \"a\") "
            "(IdentifierName@3..4 \"b\")) (IdentifierName@5..6 \"c\")) [args]))) (ExpressionStatement@10..17 "
            "(ParenthesizedExpression@10..16 (SequenceExpression@11..15 (IdentifierReference@11..12 \"a\") "
            "(IdentifierReference@14..15 \"b\")))))");
  // Template elements span only their text: `a` is 1..2 and `c` is 6..7, leaving out the
  // backticks, the `${` and the `}`.
  auto t = parse("`a${b}c`");
  EXPECT_EQ(t.tree_with_spans(),
            "(Program@0..8 (ExpressionStatement@0..8 (TemplateLiteral@0..8 (TemplateElement@1..2 \"a\" \"a\") "
            "(IdentifierReference@4..5 \"b\") (TemplateElement@6..7 \"c\" \"c\" tail))))");
}

TEST(Expressions, ModuleRecordUses) {
  // Two uses of `import.meta` are recorded, one standing alone and one as the object of `.url`.
  auto p = parse("import.meta; import('x'); import.meta.url", true);
  EXPECT_EQ(p.result.module_record.import_meta.size(), 2u);
  // Stops the test if the count is wrong, since the next lines index the first entry.
  ASSERT_EQ(p.result.module_record.dynamic_imports.size(), 1u);
  // The first span is the whole call: `import.meta;` and a space fill offsets 0 to 12, and the
  // eleven characters of `import('x')` run from 13 to 24.
  EXPECT_EQ(p.result.module_record.dynamic_imports[0].first, (Span{13, 24}));
  // The second span is the specifier with its quotes, three characters from 20 to 23.
  EXPECT_EQ(p.result.module_record.dynamic_imports[0].second, (Span{20, 23}));
}

TEST(Expressions, PureAnnotations) {
  // Four annotated statements, so comment and statement indexes match. An annotation takes effect
  // only when the expression it precedes is itself a call or a `new`.
  auto p = parse("/*#__PURE__*/ f(); /*#__PURE__*/ a + f(); /*#__PURE__*/ new X(); /*#__PURE__*/ x.y;");
  // Borrowed from `p`, which must stay alive while the nodes are read.
  const AstProgram& prog = *p.result.program;
  auto call = prog.body[0].as<ExpressionStatement>()->expression.as<CallExpression>();
  EXPECT_TRUE(call->pure);
  EXPECT_EQ(prog.comments[0].content, CommentAnnotation::PureCall);
  // The annotation stands before `a + f()`, whose outermost node is an addition. It does not reach
  // through to the call on the right and is marked as unattached.
  EXPECT_EQ(prog.comments[1].content, CommentAnnotation::PureUnattached);
  EXPECT_TRUE(prog.body[2].as<ExpressionStatement>()->expression.as<NewExpression>()->pure);
  // `x.y` contains no call or `new`, so there is nothing to attach to.
  EXPECT_EQ(prog.comments[3].content, CommentAnnotation::PureUnattached);

  // In the first statement the annotation stands before the parenthesis, yet the flag has to end
  // up on the function inside it.
  auto q = parse("/* @__NO_SIDE_EFFECTS__ */ (function () {}); /* @__NO_SIDE_EFFECTS__ */ x = () => 1;");
  auto paren = q.result.program->body[0].as<ExpressionStatement>()->expression.as<ParenthesizedExpression>();
  EXPECT_TRUE(paren->expression.as<Function>()->pure);
  // The function remembers its parentheses in addition to the ParenthesizedExpression node that
  // was just unwrapped.
  EXPECT_TRUE(paren->expression.as<Function>()->parenthesized);
}

// `([a]` could still open the parameters of an arrow, with `[a]` as an array pattern; the `+` is
// what rules that out.
TEST(Expressions, TentativeArrowHeadsLeaveNoTrace) {
  // Each head fails its try and is parsed again as an expression; the
  // failure records nothing and the offset is not retried.
  auto p = parse("([a] + 1); ([a] + 1);");
  EXPECT_EQ(p.messages(), std::vector<std::string>{});
  // The same text appears twice at different offsets, so the outcome of the first head must not
  // affect the second.
  EXPECT_EQ(p.result.program->body.size, 2u);
}

TEST(Expressions, ManyTentativeHeadsAfterManyLexerErrors) {
  // The tentative-parse snapshot must not copy the lexer's diagnostics.
  std::string text;
  // Each string holds an incomplete hex escape, which costs one diagnostic and leaves the parser
  // able to go on.
  for (int i = 0; i < 40000; ++i) text += "'\\x';";
  // Each of these heads starts a tentative parse while 40000 diagnostics are already held. Copying
  // them for every snapshot would mean 10000 times 40000, or 400 million, copies.
  for (int i = 0; i < 10000; ++i) text += "([a]+1);";
  auto p = parse(text);
  // Exactly one error for each bad string; the abandoned arrow attempts add none.
  EXPECT_EQ(p.result.errors.size(), 40000u);
  EXPECT_FALSE(p.result.fatal);
  // Only the parenthesised statements are counted. The strings open the program as expression
  // statements, which makes them directives, and those are not part of the body.
  EXPECT_EQ(p.result.program->body.size, 10000u);
}

}  // namespace
}  // namespace kelvo::azu
