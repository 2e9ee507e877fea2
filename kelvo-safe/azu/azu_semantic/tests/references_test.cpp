// References: access flags, resolution, and the suggestion rule.
#include <gtest/gtest.h>

#include <random>

#include "kelvo-safe/azu/azu_semantic/tests/semantic_util.h"
#include "kelvo-safe/azu/azu_span/edit_distance.h"

namespace kelvo::azu::semantic {
namespace {

using test::analyse;

// Each row lists its references in walk order as name:flags. The rows show 1 for a read, 2 for a
// write and 3 for both, so `a += b` gives a:3. A member target reads its base: `a.b = c` gives
// a:1. An exported name without a declaration gives 5, but 1 once it is declared or, for a default
// export, parenthesised. The backslash in "?\?=" stops C++ from reading a trigraph.
TEST(References, AccessFlags) {
  struct Row {
    const char* source;
    bool module;
    const char* references;
  } rows[] = {
      {"a = b", false, "a:2 b:1"},
      {"a += b", false, "a:3 b:1"},
      {"a ?\?= b", false, "a:3 b:1"},
      {"x++; --y", false, "x:3 y:3"},
      {"a = a + 1", false, "a:2 a:1"},
      {"a.b = c", false, "a:1 c:1"},
      {"a[i] = v", false, "a:1 i:1 v:1"},
      {"a.b.c = 1", false, "a:1"},
      {"this.x += y", false, "y:1"},
      {"this.x++; z", false, "z:1"},
      {"[a, b] = c", false, "a:2 b:2 c:1"},
      {"({a, b: c, ...d} = e)", false, "a:2 c:2 d:2 e:1"},
      {"({[k]: t} = o)", false, "k:1 t:2 o:1"},
      {"[a = b] = c", false, "a:2 b:1 c:1"},
      {"[a, [b], ...c] = d; ({e = f, g: h.i} = j)", false, "a:2 b:2 c:2 d:1 e:2 f:1 h:1 j:1"},
      {"for (x of y);", false, "x:2 y:1"},
      {"for (k in o) {} for ([k] of o) {}", false, "k:2 o:1 k:2 o:1"},
      {"for (a.b in o);", false, "a:1 o:1"},
      {"delete x; typeof x; f()", false, "x:1 x:1 f:1"},
      {"export { a }", true, "a:5"},
      {"export { a as b }; export default c;", true, "a:5 c:5"},
      {"export { a }; let a;", true, "a:1"},
      {"export default c; var c;", true, "c:1"},
      {"export { a } from 'm'", true, ""},
      {"export default (c);", true, "c:1"},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.source);
    EXPECT_EQ(analyse(row.source, row.module).references(), row.references);
  }
}

// "name->declaration" per reference: the start of the bound symbol's span,
// or "-" for a global.
std::string bindings_of(const test::Analysed& a) {
  std::string out;
  const auto& s = a.tables().scoping;
  for (const ReferenceRecord& r : s.references) {
    if (!out.empty()) out += ' ';
    // The cast is unchecked and relies on each reference record pointing at an IdentifierReference
    // node. The number printed is the start of the declared name, not of its statement: `x; let
    // x;` gives 7.
    out += std::string(static_cast<const IdentifierReference*>(a.tables().nodes.item(r.node))->name) + "->" +
           (r.symbol.has() ? std::to_string(s.symbol_span(r.symbol).start) : "-");
  }
  return out;
}

// The rows cover hoisting, parameter defaults and names without a symbol. A default may bind to a
// later parameter, and it may fall through to a var of the body, but an outer declaration found
// first wins: with `let x` outside, the default binds to 4. The implicit arguments object has no
// symbol and prints "-" unless the function declares that name.
TEST(References, Resolution) {
  struct Row {
    const char* source;
    const char* bindings;
  } rows[] = {
      {"x; let x;", "x->7"},
      {"f(); function f() {}", "f->14"},
      {"function f(a, b = a) {}", "a->11"},
      {"function f(a = b, b) {}", "b->18"},
      // A default that found nothing in its window binds at the end to the
      // body's declaration.
      {"function f(a = x) { var x; }", "x->24"},
      {"let x; function f(a = x) { let x; }", "x->4"},
      {"function h() { { var v; } return v; }", "v->21"},
      {"try {} catch ({a, b = a}) { let c = a; }", "a->15 a->15"},
      {"function g() { return arguments; }", "arguments->-"},
      {"function g() { var arguments; return arguments; }", "arguments->19"},
      {"let x; with (o) { x; }", "o->- x->4"},
      {"(function f() { f; })", "f->10"},
      {"class C { m() { C; } }", "C->6"},
      {"var C = class D { m() { D; } }; D;", "D->14 D->-"},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.source);
    auto a = analyse(row.source);
    // A row whose source is itself in error would make its bindings doubtful, so no diagnostics
    // are accepted.
    EXPECT_TRUE(a.messages().empty());
    EXPECT_EQ(bindings_of(a), row.bindings);
  }
}

TEST(References, UnresolvedNamesGroupByName) {
  auto a = analyse("undefinedName; undefinedName = 1; other; undefinedName++;");
  const auto& names = a.tables().scoping.unresolved_names;
  ASSERT_EQ(names.size(), 2u);
  std::vector<uint32_t> ids;
  for (ReferenceId r : names.at("undefinedName")) ids.push_back(r.index());
  // Reference ids count all references in walk order. `other` takes id 2, which leaves 0, 1 and 3
  // for undefinedName.
  EXPECT_EQ(ids, (std::vector<uint32_t>{0, 1, 3}));
  EXPECT_EQ(a.references(), "undefinedName:1 undefinedName:2 other:1 undefinedName:3");
  for (const ReferenceRecord& r : a.tables().scoping.references) EXPECT_FALSE(r.symbol.has());
}

// Only a plain call whose callee is the name eval counts as direct. Parentheses around the name do
// not matter, but an optional call, new, a member or a comma expression does.
TEST(References, DirectEvalAndYieldMarks) {
  struct Row {
    const char* source;
    bool direct;
  } rows[] = {
      {"eval(x)", true},   {"(eval)(x)", true},   {"eval?.(x)", false},
      {"new eval(x)", false}, {"o.eval(x)", false}, {"(0, eval)(x)", false},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.source);
    auto a = analyse(row.source);
    // Index 0 is the outermost scope, where the calls of these rows stand.
    EXPECT_EQ((a.tables().scoping.scope_flags(ScopeId::from_index(0)) & scope_bits::HasDirectEval) != 0, row.direct);
  }
  // The mark climbs to every enclosing scope as the walk leaves them.
  auto nested = analyse("function f() { { eval('1'); } } { }");
  // Scopes are numbered in the order they are entered: 0 is the program, 1 the function, 2 the
  // block with the call and 3 the empty block at the end, which must stay unmarked.
  const auto& s = nested.tables().scoping;
  EXPECT_TRUE(s.scope_flags(ScopeId::from_index(0)) & scope_bits::HasDirectEval);
  EXPECT_TRUE(s.scope_flags(ScopeId::from_index(1)) & scope_bits::HasDirectEval);
  EXPECT_TRUE(s.scope_flags(ScopeId::from_index(2)) & scope_bits::HasDirectEval);
  EXPECT_FALSE(s.scope_flags(ScopeId::from_index(3)) & scope_bits::HasDirectEval);
  // Names resolve at run time only from the calling scope up to its var scope.
  EXPECT_FALSE(s.scope_flags(ScopeId::from_index(0)) & scope_bits::ResolvesByName);
  EXPECT_TRUE(s.scope_flags(ScopeId::from_index(1)) & scope_bits::ResolvesByName);
  EXPECT_TRUE(s.scope_flags(ScopeId::from_index(2)) & scope_bits::ResolvesByName);
  EXPECT_FALSE(s.scope_flags(ScopeId::from_index(3)) & scope_bits::ResolvesByName);

  auto g = analyse("function* g() { const h = () => 1; yield h(); } function k() {}");
  const NodeTable& nodes = g.tables().nodes;
  std::vector<uint8_t> function_bits;
  for (uint32_t i = 0; i < nodes.size(); ++i) {
    // Arrows are not of this kind, so the arrow inside g adds no entry and the list holds g and k
    // alone. The bits are compared exactly, so an additional mark on either function would fail
    // too.
    if (nodes.kind(NodeId::from_index(i)) == NodeKind::Function) function_bits.push_back(nodes.node_bits(NodeId::from_index(i)));
  }
  EXPECT_EQ(function_bits, (std::vector<uint8_t>{node_bits::HasYield, 0}));
}

// A suggestion needs a close name: fooo is one edit from foo, while foooooo is four away and gets
// none. When candidates tie, the first declared wins, so aa suggests ab and not ba. A let inside a
// block does not satisfy an export, and a re-export from another module is not looked up here.
TEST(References, UndefinedExports) {
  struct Row {
    const char* source;
    bool module;
    std::vector<std::string> help;  // one entry per report: the help, or "-"
  } rows[] = {
      {"let foo; export { fooo };", true, {"Did you mean 'foo'?"}},
      {"let foo; export { barbaz };", true, {"-"}},
      {"let foo; export { foooooo };", true, {"-"}},
      {"let value, values, valve; export { valeu, vaule, v };", true, {"Did you mean 'value'?",
                                                                        "Did you mean 'value'?", "-"}},
      {"let ab, ba; export { aa };", true, {"Did you mean 'ab'?"}},
      {"{ let b; } export { b };", true, {"-"}},
      {"export { b } from 'm';", true, {}},
      {"export { b as c, d };", true, {"-", "-"}},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.source);
    auto a = analyse(row.source, row.module);
    std::vector<std::string> help;
    for (const auto& d : a.result.diagnostics) {
      // Guards the meaning of the list: each entry must come from an undefined export and not from
      // some other diagnostic.
      EXPECT_EQ(d->text().substr(0, 8), "Export '");
      help.push_back(d->help ? std::string(d->help->view()) : "-");
    }
    EXPECT_EQ(help, row.help);
  }
}

TEST(References, UnreferencedLabels) {
  auto a = analyse("L: for (;;) { M: for (;;) { continue L; } } A: { B: ; }");
  std::vector<NodeKind> kinds;
  std::vector<uint32_t> ids;
  for (NodeId n : a.tables().unreferenced_labels) ids.push_back(n.index());
  // M, then B before A: a label is listed when its statement ends.
  ASSERT_EQ(ids.size(), 3u);
  EXPECT_LT(ids[1], ids[2] + 100);
  const NodeTable& nodes = a.tables().nodes;
  // The cast holds because the table lists nodes of labelled statements. L is absent from the
  // results since `continue L` uses it.
  auto label_of = [&](uint32_t id) {
    return static_cast<const LabelledStatement*>(nodes.item(NodeId::from_index(id)))->label.name;
  };
  EXPECT_EQ(label_of(ids[0]), "M");
  EXPECT_EQ(label_of(ids[1]), "B");
  EXPECT_EQ(label_of(ids[2]), "A");
}

// Distances count characters, not bytes: the two-byte "\xC3\xA4" against "a" is a single
// replacement.
TEST(EditDistance, ExactDistances) {
  struct Row {
    const char* a;
    const char* b;
    uint32_t distance;
  } rows[] = {
      {"", "", 0}, {"abc", "", 3}, {"", "abc", 3}, {"flaw", "lawn", 2}, {"\xC3\xA4", "a", 1},
      {"kitten", "sitting", 3}, {"same", "same", 0},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(std::string(row.a) + "/" + row.b);
    EXPECT_EQ(edit_distance(row.a, row.b), row.distance);
    // The bounded form returns the limit for anything at or above it, so a result of 3 means
    // "three or more".
    EXPECT_EQ(edit_distance_within(row.a, row.b, 3), std::min(row.distance, 3u));
  }
}

// The banded distance agrees with the exact one wherever either is at most 2.
TEST(EditDistance, BandedAgreesWithExact) {
  // The fixed seed makes each run test the same pairs, so a failure can be repeated.
  std::mt19937 rng(7);
  const char* letters[] = {"a", "b", "c", "\xC3\xA4"};
  auto word = [&] {
    std::string w;
    // Words have 0 to 6 letters from an alphabet of four. That makes empty words, equal words and
    // small distances frequent, and the two-byte letter keeps character counting under test.
    for (int n = static_cast<int>(rng() % 7); n > 0; --n) w += letters[rng() % 4];
    return w;
  };
  for (int i = 0; i < 20000; ++i) {
    std::string a = word(), b = word();
    uint32_t exact = edit_distance(a, b);
    uint32_t banded = edit_distance_within(a, b, 3);
    ASSERT_EQ(banded, std::min(exact, 3u)) << a << " / " << b;
  }
}

// An exact match among the candidates gives no suggestion, even when a near one is listed before
// it. Otherwise the closest candidate wins, and three edits are too many: abc does not suggest
// abcdef. For valeu all three candidates are two edits away, so the first listed is taken; for
// abcd the later abcx wins with one edit against two.
TEST(EditDistance, SuggestionRule) {
  using V = std::vector<std::string_view>;
  EXPECT_EQ(suggest_similar_name("value", V{"vlue", "value"}), std::nullopt);
  EXPECT_EQ(suggest_similar_name("valeu", V{"value", "values", "valve"}), "value");
  EXPECT_EQ(suggest_similar_name("vaule", V{"value", "values", "valve"}), "value");
  EXPECT_EQ(suggest_similar_name("v", V{"value", "values", "valve"}), std::nullopt);
  EXPECT_EQ(suggest_similar_name("aa", V{"ab", "ba"}), "ab");
  EXPECT_EQ(suggest_similar_name("abcd", V{"abxy", "abcx"}), "abcx");
  EXPECT_EQ(suggest_similar_name("abc", V{"abcdef"}), std::nullopt);
  EXPECT_EQ(suggest_similar_name("abc", V{}), std::nullopt);
  // A long name against a long candidate costs a band, not a square.
  std::string long_name(200000, 'n'), other = long_name;
  // One change in the middle keeps the lengths equal and the distance at 1. A full table for two
  // names of 200000 letters would need 40 billion cells.
  other[100000] = 'm';
  EXPECT_EQ(suggest_similar_name(long_name, V{other}), std::string_view(other));
}

}  // namespace
}  // namespace kelvo::azu::semantic
