// Declarations: which pairs of declarations of one name are reported, where
// names are bound, and block-function hoisting.
#include <gtest/gtest.h>

#include "kelvo-safe/azu/azu_semantic/tests/semantic_util.h"

namespace kelvo::azu::semantic {
namespace {

using test::analyse;

// Runs short JavaScript sources through the analysis and checks what it reports about clashing
// declarations and what it writes to the scoping tables. The report tests are tables of rows,
// compared by message text in the first test and by count alone in the second. The others read the
// tables behind a result: label offsets, redeclaration lists, symbol bits and the scope index of
// each symbol. Rows are analysed separately, so scope and symbol numbers start from zero again for
// each source, and an expected index depends on the order in which that one source opens its
// scopes.
constexpr const char* kRedeclared = "Identifier `x` has already been declared";

// Two declarations of x in one scope of each kind: the number of reports
// (-1: the pair cannot stand there).
TEST(Declarations, ResultingRules) {
  // The four numbers are the reports expected when the pair stands in a block inside a function,
  // directly in a function body, at the top of a script and at the top of a module. The pair
  // `function x() {}` and `var x;` has 1, 0, 0, 1: a function declaration clashes with a var in a
  // block or at module level, but shares the name with it in a function body or script.
  struct Row {
    const char* first;
    const char* second;
    int block, function, script, module;
  } rows[] = {
      {"var x;", "var x;", 0, 0, 0, 0},
      {"var x;", "let x;", 1, 1, 1, 1},
      {"var x;", "const x = 1;", 1, 1, 1, 1},
      {"var x;", "class x {}", 1, 1, 1, 1},
      {"let x;", "var x;", 1, 1, 1, 1},
      {"class x {}", "var x;", 1, 1, 1, 1},
      {"let x;", "let x;", 1, 1, 1, 1},
      {"const x = 1;", "class x {}", 1, 1, 1, 1},
      {"class x {}", "let x;", 1, 1, 1, 1},
      {"let x;", "function x() {}", 1, 1, 1, 1},
      {"const x = 1;", "function x() {}", 1, 1, 1, 1},
      {"function x() {}", "let x;", 1, 1, 1, 1},
      {"function x() {}", "var x;", 1, 0, 0, 1},
      {"var x;", "function x() {}", 1, 0, 0, 1},
      {"function x() {}", "function x() {}", 0, 0, 0, 1},
      {"function x() {}", "async function x() {}", 1, 0, 0, 1},
      {"function* x() {}", "function x() {}", 1, 0, 0, 1},
      {"class x {}", "function x() {}", 1, 1, 1, 1},
      {"function x() {}", "class x {}", 1, 1, 1, 1},
      {"import x from 'm';", "import x from 'n';", -1, -1, -1, 1},
      {"import x from 'm';", "function x() {}", -1, -1, -1, 2},
      {"import x from 'm';", "var x;", -1, -1, -1, 1},
      {"import x from 'm';", "let x;", -1, -1, -1, 1},
      {"import x from 'm';", "class x {}", -1, -1, -1, 1},
      {"var x;", "import x from 'm';", -1, -1, -1, 1},
      {"let x;", "import { x } from 'm';", -1, -1, -1, 1},
  };
  // Each row is expanded into up to four sources, so one failing row can show up under several
  // traces.
  for (const Row& row : rows) {
    std::string pair = std::string(row.first) + " " + row.second;
    struct Place {
      std::string source;
      bool module;
      int expected;
    } places[] = {
        {"function g() { { " + pair + " } }", false, row.block},
        {"function g() { " + pair + " }", false, row.function},
        {pair, false, row.script},
        {pair, true, row.module},
    };
    // The trace prints the whole source and marks modules, because the script and module places
    // use the same text and could not be told apart otherwise.
    for (const Place& p : places) {
      // A negative count has to be skipped before the comparison below: converted to the vector's
      // unsigned size, -1 would become a huge length and the constructor would throw.
      if (p.expected < 0) continue;
      SCOPED_TRACE(p.source + (p.module ? " (module)" : ""));
      auto a = analyse(p.source, p.module);
      // Comparing the whole list checks the wording as well as the number. With an expected 0 the
      // list is empty, so a report of another kind fails the row too.
      EXPECT_EQ(a.messages(), std::vector<std::string>(p.expected, kRedeclared));
    }
  }
  // Parameters share the function's scope.
  EXPECT_EQ(analyse("function g(x) { let x; }").messages().size(), 1u);
  EXPECT_EQ(analyse("function g(x) { class x {} }").messages().size(), 1u);
  // Unlike the lexical kinds above, a var and a function in the body may take a parameter's name
  // again.
  EXPECT_TRUE(analyse("function g(x) { var x; function x() {} }").messages().empty());
  // Strict blocks keep both functions and report the second.
  EXPECT_EQ(analyse("'use strict'; { function x() {} function x() {} }").messages().size(), 1u);
}

// Neighbouring rows often differ in one detail that decides the result. `{ { var x; } let x; }`
// gives 1 because the var is hoisted through the block that holds the let, though the let comes
// later; with the let in a sibling block the count is 0. Likewise `function f(a, a) {}` passes,
// while strict code, an arrow, a method, or a default, rest or pattern parameter brings a report.
TEST(Declarations, MoreRedeclarationCases) {
  struct Row {
    const char* source;
    bool module;
    size_t reports;
  } rows[] = {
      {"{ let x; { var x; } }", false, 1},
      {"{ { var x; } let x; }", false, 1},
      {"function g() { { var x; } let x; }", false, 1},
      {"function g() { { var x; } { let x; } }", false, 0},
      {"(function f(f) { var f; })", false, 0},
      {"function f(a, a) {}", false, 0},
      {"function f(a, a) { 'use strict' }", false, 1},
      {"(a, a) => 0", false, 1},
      {"function f(a, a = 1) {}", false, 1},
      {"function f(a, ...a) {}", false, 1},
      {"function f([a], a) {}", false, 1},
      {"({ m(a, a) {} })", false, 1},
      {"if (x) function h() {} let h;", false, 1},
      {"try {} catch (e) { var e = 1; }", false, 0},
      {"try {} catch (e) { let e; }", false, 1},
      {"try {} catch (e) { function e() {} }", false, 1},
      {"try {} catch ({ e }) { var e; }", false, 1},
      {"try {} catch ({ a, a }) {}", false, 1},
      {"for (let i = 0; ; ) { var i; }", false, 1},
      {"switch (x) { case 1: let a; break; case 2: let a; }", false, 1},
      {"function g() { { function f() {} var f; } }", false, 1},
      {"function g() { { function f() {} { var f; } } }", false, 1},
      {"function g() { function f() {} { var f; } }", false, 0},
      {"function g() { function f() {} for (var f of xs) {} }", false, 0},
      {"function g() { function f() {} var f; }", false, 0},
      {"class A { static { function f() {} var f; } }", false, 0},
      {"function f() {} var f;", true, 1},
      {"function f() {} { var f; }", true, 1},
      {"var a; function a() {}", false, 0},
      {"var a; function a() {}", true, 1},
      {"function A() {} class A {}", false, 1},
      {"({ __proto__: 1, \"__proto__\": 2 })", false, 1},
      {"({ __proto__: 1, '__\\u0070roto__': 2, __proto__: 3 })", false, 2},
      {"({ __proto__: 1, __proto__ })", false, 0},
      {"({ __proto__: 1, ['__proto__']: 2 })", false, 0},
      {"({ __proto__: 1, __proto__() {} })", false, 0},
      {"({ __proto__: 1, get __proto__() {} })", false, 0},
      {"({ __proto__: a, __proto__: b } = x)", false, 0},
  };
  // Only counts are compared here, since the rows use many names and the `__proto__` ones are
  // about object literals, not bindings. Three plain `__proto__: value` keys give 2 reports, one
  // for each key after the first, and the escaped spelling counts as the same key.
  for (const Row& row : rows) {
    SCOPED_TRACE(row.source);
    EXPECT_EQ(analyse(row.source, row.module).messages().size(), row.reports);
  }
}

TEST(Declarations, RedeclarationLabelsAndRecords) {
  auto a = analyse("let a; var a;");
  // Stops the test here if the count is off, as the next line reads element 0.
  ASSERT_EQ(a.result.diagnostics.size(), 1u);
  const auto& labels = *a.result.diagnostics[0]->labels;
  ASSERT_EQ(labels.size(), 2u);
  // Offsets count from the start of the source: the let's name follows the four characters of `let
  // `, and the var's name stands at 7 + 4 = 11.
  EXPECT_EQ(labels[0].offset, 4u);
  EXPECT_EQ(*labels[0].text, "`a` has already been declared here");
  EXPECT_EQ(labels[1].offset, 11u);
  EXPECT_EQ(*labels[1].text, "It can not be redeclared here");
  // The var is still bound to the let's symbol.
  EXPECT_EQ(a.tables().scoping.symbol_count, 1u);
  // The clashing var adds its kind to the existing symbol, so the bits are 0x2 | 0x1 = 0x3.
  EXPECT_EQ(a.tables().scoping.symbol_bits_of(SymbolId::from_index(0)),
            symbol_bits::LexicalBinding | symbol_bits::VarBinding);

  // Three declarations make two symbols. Once a name is declared again, its list holds the first
  // declaration as well, so `a` has entries at 4 and 11, while `b` has no list at all and the
  // lookup answers null.
  auto v = analyse("var a; var a; var b;");
  const auto& s = v.tables().scoping;
  ASSERT_EQ(s.symbol_count, 2u);
  const auto* list = s.symbol_redeclarations(SymbolId::from_index(0));
  ASSERT_NE(list, nullptr);
  ASSERT_EQ(list->size(), 2u);
  EXPECT_EQ((*list)[0].span.start, 4u);
  EXPECT_EQ((*list)[1].span.start, 11u);
  EXPECT_EQ(s.symbol_redeclarations(SymbolId::from_index(1)), nullptr);

  // A module's import check runs after the walk, with the import first.
  auto m = analyse("import a from 'm'; var a;", true);
  ASSERT_EQ(m.result.diagnostics.size(), 1u);
  EXPECT_EQ((*m.result.diagnostics[0]->labels)[0].offset, 7u);
}

// The scope a name ends up bound in: "name@scope" per symbol.
std::string placement(const test::Analysed& a) {
  std::string out;
  const auto& s = a.tables().scoping;
  // Symbols are listed in index order, so the expected strings also fix the order in which symbols
  // are created.
  for (uint32_t i = 0; i < s.symbol_count; ++i) {
    SymbolId id = SymbolId::from_index(i);
    if (!out.empty()) out += ' ';
    out += std::string(s.symbol_name(id)) + "@" + std::to_string(s.symbol_scope(id).index());
    // Checks that the two sides of the tables agree: the scope stored with the symbol must have
    // the name in its own binding map. Only the name is looked up, not which symbol it leads to.
    EXPECT_TRUE(scope_has_binding(s, s.symbol_scope(id), s.symbol_name(id))) << s.symbol_name(id);
  }
  return out;
}

// Scope 0 is the program. In the first row g's function scope is 1 and the block is 2, so `f@2
// f@1` means the block's own binding, then the var made for it. With two such blocks the second is
// scope 4, because the first f opened scope 3, and both functions share the single var in scope 1.
TEST(Declarations, WhereNamesAreBound) {
  struct Row {
    const char* source;
    const char* placement;
  } rows[] = {
      // Block functions keep their binding in their block; in sloppy code
      // plain ones also get a var binding of the name in the var scope.
      {"function g() { { function f() {} } }", "g@0 f@2 f@1"},
      {"'use strict'; function g() { { function f() {} } }", "g@0 f@2"},
      {"function g() { { async function f() {} } }", "g@0 f@2"},
      {"function g() { { function* f() {} } }", "g@0 f@2"},
      {"function g() { let f; { function f() {} } }", "g@0 f@1 f@2"},
      // A var of the name is the one the declaration sets.
      {"function g() { var f; { function f() {} } }", "g@0 f@1 f@2"},
      {"function g() { { function f() {} } { function f() {} } }", "g@0 f@2 f@4 f@1"},
      {"function g(f) { { function f() {} } }", "g@0 f@1 f@2"},
      // A lexical declaration in an enclosing block keeps the function in
      // its own block.
      {"{ let f; { function f() {} } }", "f@1 f@2"},
      {"{ class f {} { { function f() {} } } }", "f@1 f@4"},
      {"function g() { { function f() {} } return f; }", "g@0 f@2 f@1"},
      // var hoisting and the catch parameter.
      {"function h() { { var v; } return v; }", "h@0 v@1"},
      {"try {} catch (e) { var e = 1; }", "e@0"},
      {"try {} catch ({ e }) { let c; }", "e@3 c@3"},
      {"class A { static { var v; } }", "A@0 v@2"},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.source);
    auto a = analyse(row.source);
    // The sources must be free of reports, so the placements come from declarations that are
    // accepted.
    EXPECT_TRUE(a.messages().empty());
    EXPECT_EQ(placement(a), row.placement);
  }
}

// The two forms of catch parameter carry different bits: a plain name counts as a var (0x1 | 0x10
// = 0x11), a name in a pattern as lexical (0x2 | 0x10 = 0x12). This fits the rows above where `var
// e` is accepted in `catch (e)` but reported in `catch ({ e })`.
TEST(Declarations, CatchParameterBits) {
  auto plain = analyse("try {} catch (e) {}");
  EXPECT_EQ(plain.tables().scoping.symbol_bits_of(SymbolId::from_index(0)),
            symbol_bits::VarBinding | symbol_bits::CatchBinding);
  auto destructured = analyse("try {} catch ([e]) {}");
  EXPECT_EQ(destructured.tables().scoping.symbol_bits_of(SymbolId::from_index(0)),
            symbol_bits::LexicalBinding | symbol_bits::CatchBinding);
}

}  // namespace
}  // namespace kelvo::azu::semantic
