/*
 * Checks the parser from three sides: whole texts go through `parse`, special arguments go
 * straight to `run_parser`, and the cursor tests drive a `Parser` by hand to look at its state
 * between steps. Results are compared as exact messages, dumped trees, and byte offsets counted
 * from the start of the text. Much of it rests on one distinction: a non-fatal error is listed and
 * parsing goes on, while a fatal one ends the parse and leaves the program body empty. The
 * deep-nesting tests run on a thread of known stack size, so their outcome does not depend on the
 * test runner's stack.
 */
#include <gtest/gtest.h>

#include "kelvo-safe/azu/azu_parser/tests/parse_util.h"

namespace kelvo::azu {
namespace {

using test::parse;
using Messages = std::vector<std::string>;

// Even an empty text yields a program node, so callers can read `program` without a null check.
// Its node id and scope id are still unset after parsing.
TEST(Entry, EmptySource) {
  auto p = parse("");
  const AstProgram& prog = *p.result.program;
  EXPECT_EQ(prog.span, (Span{0, 0}));
  EXPECT_TRUE(prog.body.empty());
  EXPECT_TRUE(prog.directives.empty());
  EXPECT_TRUE(prog.comments.empty());
  EXPECT_FALSE(prog.hashbang);
  EXPECT_TRUE(p.result.errors.empty());
  EXPECT_FALSE(p.result.fatal);
  EXPECT_EQ(prog.node_id, kUnsetNodeId);
  EXPECT_FALSE(prog.scope_id.has());
}

TEST(Entry, Hashbang) {
  auto a = parse("#!");
  ASSERT_TRUE(a.result.program->hashbang);
  EXPECT_EQ(a.result.program->hashbang->value, "");
  auto b = parse("#!/usr/bin/env x\nfoo;");
  ASSERT_TRUE(b.result.program->hashbang);
  EXPECT_EQ(b.result.program->hashbang->value, "/usr/bin/env x");
  // `#!/usr/bin/env x` is 16 bytes, so the span covers the `#!` and stops before the line break,
  // while the value leaves the `#!` out.
  EXPECT_EQ(b.result.program->hashbang->span, (Span{0, 16}));
  EXPECT_EQ(b.result.program->body.size, 1u);
  // A hashbang counts only at offset 0. One leading space turns the same characters into a syntax
  // error.
  auto c = parse(" #!x");
  EXPECT_FALSE(c.result.program->hashbang);
  EXPECT_FALSE(c.result.errors.empty());
}

// The prologue is the run of string statements at the very start, and it ends at the first other
// statement. Here `x;` ends it, so the later 'c' is an ordinary expression statement.
TEST(Entry, DirectivePrologue) {
  auto a = parse("'use strict'; 'b'; x; 'c';");
  const AstProgram& prog = *a.result.program;
  ASSERT_EQ(prog.directives.size, 2u);
  EXPECT_TRUE(directives_contain_use_strict(prog.directives));
  // The quoted string takes 12 bytes and the `;` one more, so a directive's span includes its
  // semicolon.
  EXPECT_EQ(prog.directives[0].span, (Span{0, 13}));
  EXPECT_EQ(prog.body.size, 2u);  // x; and the string 'c'
  // Parentheses make the string an ordinary expression, so it is no directive and both statements
  // land in the body.
  auto b = parse("('use strict'); x;");
  EXPECT_TRUE(b.result.program->directives.empty());
  EXPECT_EQ(b.result.program->body.size, 2u);
  auto c = parse("'use\\x20strict'; '\\n'");
  ASSERT_EQ(c.result.program->directives.size, 2u);
  // A directive keeps its raw source text, escapes included. `use\x20strict` would evaluate to the
  // same string, yet it does not switch on strict mode because the raw text differs.
  EXPECT_EQ(c.result.program->directives[0].directive, "use\\x20strict");
  EXPECT_EQ(c.result.program->directives[1].directive, "\\n");
  EXPECT_FALSE(directives_contain_use_strict(c.result.program->directives));
  auto f = parse("(function () { 'use strict'; })");
  auto paren = f.result.program->body[0].as<ExpressionStatement>()->expression.as<ParenthesizedExpression>();
  EXPECT_TRUE(function_body_has_use_strict(paren->expression.as<Function>()->body));
  // A function without a body is a valid question for this helper, and the answer is false.
  EXPECT_FALSE(function_body_has_use_strict(nullptr));
}

TEST(Entry, SourceOfFourGibibytesIsRefused) {
  // The parser never reads past the substitute text, so a small buffer with
  // an injected length is enough.
  std::string small = "x";
  AllocationContext alloc;
  ParserArguments args;
  args.source = small.data();
  // 2^32 is one more than the largest value a 32-bit offset can hold, so this is the smallest
  // length that must be refused.
  args.length = uint64_t{1} << 32;
  args.alloc = &alloc;
  ParseResult r = run_parser(args);
  ASSERT_EQ(r.errors.size(), 1u);
  EXPECT_EQ(r.errors[0]->text(), "Source length exceeds 4 GiB limit");
  // The refusal concerns the text as a whole, so the diagnostic points at no place in it.
  EXPECT_FALSE(r.errors[0]->labels);
  EXPECT_TRUE(r.fatal);
}

// The marker changes the outcome only when parsing fails: the syntax error is then replaced by the
// message about Flow. In a text that parses, the same comment has no effect and `flow_detected`
// stays false. A marker in the second comment is not looked at, so the ordinary error stands.
TEST(Entry, FlowMarkerInFirstComment) {
  auto a = parse("// @flow\nx y");
  EXPECT_EQ(a.messages(), Messages{"Flow is not supported"});
  EXPECT_TRUE(a.result.flow_detected);
  auto b = parse("// first\n// @flow\nx y");
  EXPECT_EQ(b.messages(), Messages{"Expected a semicolon or an implicit semicolon after a statement, but found none"});
  auto c = parse("// @flow\nx;");
  EXPECT_TRUE(c.result.errors.empty());
  EXPECT_FALSE(c.result.flow_detected);
}

// Says yes every time it is asked, so the first poll ends the parse.
struct AlwaysInterrupt {
  static bool call(void*) { return true; }
};
const InterruptOps kAlwaysOps{&AlwaysInterrupt::call};

TEST(Entry, InterruptedParse) {
  std::string text;
  // 3000 copies of `a;` make 6000 bytes of valid text, long enough to reach a poll. With no syntax
  // error in it, the interruption is the only possible cause of failure.
  for (int i = 0; i < 3000; ++i) text += "a;";
  auto p = parse(text, false, {nullptr, &kAlwaysOps});
  EXPECT_EQ(p.messages(), Messages{"Parsing interrupted"});
  EXPECT_TRUE(p.result.interrupted);
  EXPECT_TRUE(p.result.fatal);
  // The statements read before the interruption are thrown away, as after any other fatal error.
  EXPECT_TRUE(p.result.program->body.empty());
  // A text shorter than both poll points is never interrupted.
  auto q = parse("a; b;", false, {nullptr, &kAlwaysOps});
  EXPECT_TRUE(q.result.errors.empty());
  EXPECT_FALSE(q.result.interrupted);
}

// The missing semicolon in `a b` is fatal, so `c d` is never reached and adds no second message.
TEST(ErrorModel, FirstFatalErrorWinsAndLaterOnesAreDropped) {
  auto p = parse("a b; c d;");
  EXPECT_EQ(p.messages(), Messages{"Expected a semicolon or an implicit semicolon after a statement, but found none"});
  EXPECT_TRUE(p.result.fatal);
  EXPECT_TRUE(p.result.program->body.empty());
  // A non-fatal error before the fatal one stays; none can come after it.
  auto q = parse("-1 ** 2; a b; -1 ** 2;");
  EXPECT_EQ(q.messages(), (Messages{"Unexpected exponentiation expression",
                                    "Expected a semicolon or an implicit semicolon after a statement, but found none"}));
}

// In both texts the parser fails because it meets the end where it needs an operand. The lexer has
// already recorded why the text ended early, and that message replaces the parser's less helpful
// one.
TEST(ErrorModel, LexerErrorTakesOverAtEndOfInput) {
  // The unterminated string's own diagnostic explains the failure.
  auto p = parse("x = 'abc");
  EXPECT_EQ(p.messages(), Messages{"Unterminated string"});
  auto q = parse("x = 1 +\n/* never closed");
  EXPECT_EQ(q.messages(), Messages{"Unterminated multiline comment"});
}

TEST(ErrorModel, ExpectedTokenAtEndOfInput) {
  auto p = parse("(a");
  ASSERT_EQ(p.result.errors.size(), 1u);
  EXPECT_EQ(p.result.errors[0]->text(), "Expected `,` or `)` but found `EOF`");
  auto q = parse("{ a");
  EXPECT_EQ(q.messages(), Messages{"Expected `}` but found `EOF`"});
  ASSERT_TRUE(q.result.errors[0]->labels);
  const auto& labels = *q.result.errors[0]->labels;
  ASSERT_EQ(labels.size(), 2u);
  EXPECT_TRUE(labels[0].primary);
  EXPECT_EQ(labels[0].text, "`}` expected");
  // `{ a` is 3 bytes long, so the label is an empty range at the very end, where the brace would
  // have to be inserted. The second label points back at the opening brace.
  EXPECT_EQ(labels[0].offset, 3u);
  EXPECT_EQ(labels[0].length, 0u);
  EXPECT_EQ(labels[1].text, "Opened here");
}

// A snapshot takes the fatal error out of the parser, so a speculative parse starts with an empty
// slot. `restore` rewinds the position and discards the error of the failed try; `drop` keeps the
// position and puts the earlier error back.
TEST(Cursor, SnapshotsMoveTheFatalSlot) {
  std::string text = "a b c";
  AllocationContext alloc;
  ParserArguments args;
  args.source = text.data();
  args.length = text.size();
  args.alloc = &alloc;
  Parser p(args, text);
  // This test bypasses `run_parser`, so it must load the first token itself before calling any
  // method that looks at the current one.
  p.cur_ = p.lexer.first_token();
  // A failed try leaves nothing behind.
  ParserSnapshot s = p.snapshot();
  p.advance();
  p.set_fatal_error(diagnostic_unexpected_token(p.cur_span()));
  EXPECT_TRUE(p.has_fatal());
  p.restore(std::move(s));
  EXPECT_FALSE(p.has_fatal());
  EXPECT_EQ(p.start(), 0u);
  // A fatal error recorded before a snapshot survives dropping it.
  p.set_fatal_error(diagnostic_expected_semicolon({1, 1}));
  ParserSnapshot t = p.snapshot();
  // The recorded error now sits in the snapshot, not in the parser. Losing the snapshot without
  // `drop` or `restore` would lose the error too.
  EXPECT_FALSE(p.has_fatal());
  p.drop(std::move(t));
  EXPECT_TRUE(p.has_fatal());
}

// Reads four names in a row from one text, each call leaving the cursor on the next token: a
// keyword, a string, a string with a lone surrogate, and a `;` that is no name.
TEST(Cursor, ModuleExportNames) {
  std::string text = "default 'a b' '\\uD800' ;";
  AllocationContext alloc;
  ParserArguments args;
  args.source = text.data();
  args.length = text.size();
  args.alloc = &alloc;
  Parser p(args, text);
  p.cur_ = p.lexer.first_token();
  ModuleExportName word = p.parse_module_export_name();
  EXPECT_EQ(word.tag, misc_tag::ExportIdentifierName);
  EXPECT_EQ(word.as<IdentifierName>()->name, "default");
  EXPECT_TRUE(p.errors.empty());  // a keyword in a name role is not an escaped-keyword use
  ModuleExportName str = p.parse_module_export_name();
  EXPECT_EQ(str.tag, misc_tag::ExportString);
  EXPECT_EQ(str.as<StringLiteral>()->value, "a b");
  // The lone surrogate is only listed as an error. The cursor still moves past the string, so the
  // next call sees the `;`.
  p.parse_module_export_name();
  ASSERT_EQ(p.errors.size(), 1u);
  EXPECT_EQ(p.errors[0]->text(), "An export name cannot include a unicode lone surrogate");
  // On a token that cannot be a name the method still returns a node, with an empty name, so
  // callers need no null check. They learn of the failure from the fatal slot.
  ModuleExportName bad = p.parse_module_export_name();
  EXPECT_EQ(bad.as<IdentifierName>()->name, "");
  EXPECT_TRUE(p.has_fatal());
}

// A semicolon may be left out before `}`, at the end of the text and after a line break. `a b` has
// none of these.
TEST(Cursor, AutomaticSemicolonInsertion) {
  EXPECT_TRUE(parse("{ a }").result.errors.empty());
  EXPECT_TRUE(parse("a").result.errors.empty());
  EXPECT_TRUE(parse("a\nb").result.errors.empty());
  auto p = parse("a b");
  ASSERT_EQ(p.result.errors.size(), 1u);
  EXPECT_EQ(p.result.errors[0]->text(),
            "Expected a semicolon or an implicit semicolon after a statement, but found none");
  // The label is an empty range at offset 1, right after `a`, where a semicolon would go. It does
  // not point at `b`, which starts at offset 2.
  EXPECT_EQ((*p.result.errors[0]->labels)[0].offset, 1u);
  EXPECT_EQ((*p.result.errors[0]->labels)[0].length, 0u);
}

TEST(Cursor, EscapedKeywords) {
  EXPECT_EQ(parse("\\u0064ebugger;").messages(), Messages{"Keywords cannot contain escape characters"});
  EXPECT_EQ(parse("\\u0074rue").messages(), Messages{"Keywords cannot contain escape characters"});
  // Words in name roles are consumed without the check.
  EXPECT_TRUE(parse("\\u0061sync; a.\\u0069f; ({\\u0069f: 1}); l\\u0065t: x;").result.errors.empty());
  // A lookahead that passes over an escaped keyword leaves nothing behind.
  EXPECT_TRUE(parse("\\u0061sync\nfunction f() {}").result.errors.empty());
  // Without the line break `async` really acts as a keyword here, so its escape is an error. In
  // the text above, the line break makes it a plain identifier.
  EXPECT_EQ(parse("\\u0061sync function f() {}").messages(), Messages{"Keywords cannot contain escape characters"});
}

TEST(Statements, Dispatch) {
  // Parsed as a module, where `import` can open a declaration. `import(y)` and `import.meta` must
  // nevertheless be recognised as expressions, which takes a look at the token after `import`.
  auto p = parse("{ a; ; } debugger; a: b: c; x; import(y); import.meta;", true);
  EXPECT_EQ(p.messages(), Messages{});
  EXPECT_EQ(p.tree(),
            "(Program (BlockStatement (ExpressionStatement (IdentifierReference \"a\")) (EmptyStatement)) "
            "(DebuggerStatement) (LabelledStatement (LabelIdentifier \"a\") (LabelledStatement (LabelIdentifier "
            "\"b\") (ExpressionStatement (IdentifierReference \"c\")))) (ExpressionStatement (IdentifierReference "
            "\"x\")) (ExpressionStatement (ImportCall phase=2 (IdentifierReference \"y\"))) (ExpressionStatement "
            "(MetaProperty \"import\" \"meta\")))");
  EXPECT_EQ(parse("}").messages(), Messages{"Unexpected token"});
  EXPECT_EQ(parse("@dec let x").messages(), Messages{"Unexpected token"});
  EXPECT_EQ(parse("enum").messages(), Messages{"Unexpected token"});
  // No line break is allowed between `async` and `function`, so this is an identifier statement
  // followed by an ordinary function, not an async one.
  auto a = parse("async\nfunction f() {}");
  EXPECT_EQ(a.tree(),
            "(Program (ExpressionStatement (IdentifierReference \"async\")) (Function declaration "
            "(BindingIdentifier \"f\") (FormalParameters) (FunctionBody)))");
  // `}` ends a function body but not the program.
  EXPECT_TRUE(parse("function f() { a }").result.errors.empty());
  // A line break between `let` and a binding does not end the declaration.
  EXPECT_EQ(parse("let\nx").tree(), "(Program (VariableDeclaration let (VariableDeclarator (BindingIdentifier \"x\"))))");
}

// The annotation must reach the function whether the statement starts with `function` or with
// `async`.
TEST(Statements, NoSideEffectsCommentMarksTheFunction) {
  auto p = parse("/* @__NO_SIDE_EFFECTS__ */ function f() {} /* @__NO_SIDE_EFFECTS__ */ async function g() {}");
  EXPECT_TRUE(p.result.program->body[0].as<Function>()->pure);
  EXPECT_TRUE(p.result.program->body[1].as<Function>()->pure);
  auto q = parse("/*#__PURE__*/ { }");
  // `#__PURE__` belongs to a call or `new` expression. In front of a block there is nothing to
  // attach it to, and the comment records that.
  EXPECT_EQ(q.result.program->comments[0].content, CommentAnnotation::PureUnattached);
}

// The offsets follow from the line lengths: `<<<<<<< HEAD` and its line break take 13 bytes and
// `a;` with its break 3, so `=======` starts at 16. That line takes 8 bytes and `b;` 3 more, so
// `>>>>>>>` starts at 27.
TEST(Statements, MergeConflictMarkers) {
  auto full = parse("<<<<<<< HEAD\na;\n=======\nb;\n>>>>>>> branch\n");
  ASSERT_EQ(full.messages(), Messages{"Encountered diff marker"});
  const ParseDiagnostic& d = *full.result.errors[0];
  ASSERT_TRUE(d.labels);
  ASSERT_EQ(d.labels->size(), 3u);
  EXPECT_TRUE((*d.labels)[0].primary);
  EXPECT_EQ((*d.labels)[0].offset, 0u);
  EXPECT_EQ((*d.labels)[0].length, 7u);
  EXPECT_EQ((*d.labels)[1].offset, 16u);
  EXPECT_EQ((*d.labels)[2].offset, 27u);
  EXPECT_EQ((*d.labels)[2].text, "this marker concludes the conflict region");
  ASSERT_TRUE(d.help);
  EXPECT_EQ(std::count(d.help->view().begin(), d.help->view().end(), '\n'), 4);

  // Without a `=======` line the report shrinks to two labels, and the help has one line break
  // instead of four.
  auto no_separator = parse("<<<<<<< HEAD\na;\n|||||||\nb;\n>>>>>>> x\n");
  ASSERT_EQ(no_separator.messages(), Messages{"Encountered diff marker"});
  EXPECT_EQ(no_separator.result.errors[0]->labels->size(), 2u);
  EXPECT_EQ(std::count(no_separator.result.errors[0]->help->view().begin(),
                       no_separator.result.errors[0]->help->view().end(), '\n'),
            1);

  auto start_only = parse("<<<<<<< HEAD\na;\n");
  EXPECT_EQ(start_only.result.errors[0]->labels->size(), 1u);

  // A marker needs at least seven characters at the start of a line. Eight equal signs qualify and
  // six do not, and seven `<` in the middle of a line are just an unexpected token.
  EXPECT_EQ(parse("========\nx").messages(), Messages{"Encountered diff marker"});
  EXPECT_EQ(parse("======\nx").messages(), Messages{"Unexpected token"});
  EXPECT_EQ(parse("a <<<<<<< b").messages(), Messages{"Unexpected token"});
}

TEST(Helpers, PropertyKeyStaticNames) {
  // One object holds every kind of key, and `names` and `proto` below list the answers in the same
  // order. 1e21 is written out in full digits, 1e400 overflows to `inf`, and 10n loses its suffix.
  // A template has a static name only without substitutions, hence the `nullopt` for the ninth
  // key. Regular expression flags come out in alphabetical order, so `ygd` reads `dgy`. The last
  // three keys show that `is_proto_key` accepts the identifier, the string and the computed string
  // alike.
  auto p = parse("({0.1: 1, 1e21: 1, 1e400: 1, a: 1, 'b': 1, 10n: 1, null: 1, [`t`]: 1, [`t${x}`]: 1, "
                 "[/x/ygd]: 1, __proto__: 1, '__proto__': 1, ['__proto__']: 1})");
  auto* lit = p.result.program->body[0]
                  .as<ExpressionStatement>()
                  ->expression.as<ParenthesizedExpression>()
                  ->expression.as<ObjectLiteral>();
  std::vector<std::optional<std::string>> names;
  std::vector<bool> proto;
  for (ObjectMember m : lit->properties) {
    PropertyName key = m.as<PropertyDefinition>()->key;
    names.push_back(parser_property_key_static_name(key));
    proto.push_back(is_proto_key(key));
  }
  std::vector<std::optional<std::string>> expected = {
      "0.1", "1000000000000000000000", "inf", "a", "b", "10", "null", "t", std::nullopt, "/x/dgy",
      "__proto__", "__proto__", "__proto__"};
  EXPECT_EQ(names, expected);
  EXPECT_EQ(proto, (std::vector<bool>{false, false, false, false, false, false, false, false, false, false, true,
                                      true, true}));
  EXPECT_EQ(regexp_flags_text(regexp_flag::Y | regexp_flag::G | regexp_flag::D).view(), "dgy");
}

TEST(Depth, NestedParenthesesParse) {
  test::on_script_stack([] {
    // 2999 levels of parentheses have to parse without error and without exhausting the 8 MiB
    // stack.
    std::string text(2999, '(');
    text += "x";
    text += std::string(2999, ')');
    auto p = parse(text);
    EXPECT_TRUE(p.result.errors.empty()) << (p.result.errors.empty() ? "" : p.messages()[0]);
  });
}

TEST(Depth, UncountedChainsStopWithTheNestingDiagnostic) {
  test::on_script_stack([] {
    // Each of these units makes everything after it its operand, so 200,000 of them nest 200,000
    // levels deep without a single bracket. The parser has to stop with a fatal diagnostic before
    // the stack runs out.
    for (std::string unit : {"- ", "a ** ", "new ", "++", "typeof "}) {
      std::string text;
      for (int i = 0; i < 200000; ++i) text += unit;
      text += "x";
      auto p = parse(text);
      EXPECT_EQ(p.messages(), Messages{"Source text nests too deeply to be parsed"}) << unit;
      EXPECT_TRUE(p.result.fatal);
    }
  });
}


// A body the caller knows is taken as is, its text unread (a syntax error
// there goes unseen), and the parse goes on after its closing brace; a
// function parsed alone keeps the offsets of the whole text.
TEST(Entry, KnownBodiesAndAFunctionAlone) {
  std::string source = "var a = 1;\nfunction outer(x) { function inner() { %%% } return x + inner(); }\nouter;";
  const uint32_t inner_open = static_cast<uint32_t>(source.find("{ %%%"));
  const uint32_t outer_start = static_cast<uint32_t>(source.find("function outer"));
  AllocationContext alloc;
  FunctionBody known;
  // The span runs from the opening brace to one past the closing brace. Its end tells where the
  // text continues, so it must match the source exactly.
  known.span = {inner_open, static_cast<uint32_t>(source.find("} return")) + 1};
  struct Ctx {
    FunctionBody* body;
    uint32_t open;
    int asked = 0;
  } ctx{&known, inner_open};
  auto answer = [](void* c, uint32_t open) -> FunctionBody* {
    auto* k = static_cast<Ctx*>(c);
    ++k->asked;
    // Null means the body is not known and has to be read from the text, which is what happens for
    // `outer`.
    return open == k->open ? k->body : nullptr;
  };
  for (bool alone : {false, true}) {
    ParserArguments args;
    args.source = source.data();
    args.length = source.size();
    args.alloc = &alloc;
    args.options = SourceType::script();
    args.known_body = answer;
    args.known_body_ctx = &ctx;
    args.function_only = alone;
    // Set in both rounds. With `function_only` false it has no effect, as the three statements of
    // the full parse show.
    args.function_start = outer_start;
    ParseResult r = run_parser(args);
    ASSERT_TRUE(r.errors.empty()) << r.errors.front()->text();
    const AstProgram& p = *r.program;
    ASSERT_EQ(p.body.size, alone ? 1u : 3u);
    const Statement& s = p.body[alone ? 0 : 1];
    // A function parsed alone arrives wrapped in an expression statement, while in the whole
    // program it is a declaration.
    const Function* outer = alone ? s.as<ExpressionStatement>()->expression.as<Function>() : s.as<Function>();
    EXPECT_EQ(outer->span.start, outer_start);
    EXPECT_EQ(outer->id->name, "outer");
    ASSERT_EQ(outer->body->statements.size, 2u);
    // Compares addresses: the tree holds the very node that the callback returned.
    EXPECT_EQ(outer->body->statements[0].as<Function>()->body, &known);
    EXPECT_EQ(outer->body->statements[1].tag, stmt_tag::ReturnStatement);
    EXPECT_EQ(outer->body->statements[1].node->span.start, source.find("return"));
  }
  // Each round asks once for `outer` and once for `inner`, which makes four over the two rounds.
  EXPECT_EQ(ctx.asked, 4);
}

// A function whose body is known keeps of its parameters only how many come
// before the first default: their nodes' room is taken back, and the
// functions around it, whose bodies are read, keep theirs.
TEST(Entry, AKnownBodyLeavesItsParametersOut) {
  struct Case {
    const char* params;
    uint32_t leading;
  };
  // `leading` counts the parameters before the first default or rest. Patterns count like plain
  // names, so `{x}, [y], z` gives 3, and a default on the first parameter gives 0 whatever
  // follows. In the last case the default is an arrow function with a parameter list of its own,
  // which must not disturb the outer count of 1.
  const Case cases[] = {{"", 0},          {"a, b", 2},        {"a, b = 1, c", 1},         {"{x}, [y], z", 3},
                        {"a, ...rest", 1}, {"{x} = {}, b", 0}, {"a, b = () => a, c", 1}};
  for (const Case& c : cases) {
    std::string source = std::string("function outer(p, q = 2) { function inner(") + c.params +
                         ") { %%% } return inner; }";
    const uint32_t open = static_cast<uint32_t>(source.find("{ %%%"));
    AllocationContext alloc;
    FunctionBody known;
    known.span = {open, static_cast<uint32_t>(source.find("} return")) + 1};
    struct Ctx {
      FunctionBody* body;
      uint32_t open;
    } ctx{&known, open};
    ParserArguments args;
    args.source = source.data();
    args.length = source.size();
    args.alloc = &alloc;
    args.options = SourceType::script();
    args.known_body = [](void* k, uint32_t at) -> FunctionBody* {
      auto* known_ctx = static_cast<Ctx*>(k);
      return at == known_ctx->open ? known_ctx->body : nullptr;
    };
    args.known_body_ctx = &ctx;
    ParseResult r = run_parser(args);
    ASSERT_TRUE(r.errors.empty()) << c.params << ": " << r.errors.front()->text();
    const auto* outer = r.program->body[0].as<Function>();
    // `outer` has its body read, so it keeps both parameter nodes although the function inside it
    // gave up its own.
    EXPECT_FALSE(outer->params->left_out);
    EXPECT_EQ(outer->params->items.size, 2u);
    const auto* inner = outer->body->statements[0].as<Function>();
    EXPECT_EQ(inner->body, &known);
    // The parameter list node itself remains and carries `left_out` and `leading`. Code that walks
    // `items` finds nothing there, so it has to check `left_out` before concluding that a function
    // takes no parameters.
    ASSERT_NE(inner->params, nullptr);
    EXPECT_TRUE(inner->params->left_out) << c.params;
    EXPECT_EQ(inner->params->leading, c.leading) << c.params;
    EXPECT_EQ(inner->params->items.size, 0u);
    EXPECT_EQ(inner->params->rest, nullptr);
    EXPECT_EQ(inner->params->kind, FormalParameterKind::FormalParameter);
  }
}

}  // namespace
}  // namespace kelvo::azu
