// The entry, the tables, the walk's bookkeeping and the pre-count.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <string>
#include <vector>

#include "kelvo-safe/azu/azu_semantic/tests/semantic_util.h"

namespace kelvo::azu::semantic {
namespace {

using test::analyse;

// Checks the shape that lets code climb parents without a cycle: node 0 is its own parent, and any
// other node has a parent with a smaller index. The ASSERT on an empty table leaves only this
// helper, not the calling test.
void expect_parents_before_children(const NodeTable& nodes) {
  ASSERT_GT(nodes.size(), 0u);
  EXPECT_EQ(nodes.parent(NodeId::from_index(0)).index(), 0u);
  for (uint32_t i = 1; i < nodes.size(); ++i) {
    EXPECT_LT(nodes.parent(NodeId::from_index(i)).index(), i) << "node " << i;
  }
}

// Follows the ids both ways: from the tree cell into the table, and from the table record back to
// a node. The `x` inside the block lies in scope 1 and binds to the symbol declared in scope 0, so
// it also proves that the lookup climbs to the parent scope.
TEST(SemanticTables, TreeCellsPointBackIntoTheTables) {
  auto a = analyse("let x = 1; { x; }");
  const AstProgram& p = *a.parsed.result.program;
  EXPECT_EQ(p.node_id.index(), 0u);
  EXPECT_EQ(p.scope_id.index(), 0u);
  auto* decl = p.body[0].as<VariableDeclaration>();
  auto* id = decl->declarations[0].id.as<BindingIdentifier>();
  // ASSERT rather than EXPECT, since an absent id must not be used as an index below.
  ASSERT_TRUE(id->symbol_id.has());
  EXPECT_EQ(a.tables().scoping.symbol_name(id->symbol_id), "x");
  EXPECT_EQ(a.tables().nodes.kind(id->node_id), NodeKind::BindingIdentifier);
  auto* block = p.body[1].as<BlockStatement>();
  EXPECT_EQ(block->scope_id.index(), 1u);
  // The block's own node lies in the enclosing scope, its statement inside.
  EXPECT_EQ(a.tables().nodes.scope(block->node_id).index(), 0u);
  auto* ref = block->body[0].as<ExpressionStatement>()->expression.as<IdentifierReference>();
  ASSERT_TRUE(ref->reference_id.has());
  const ReferenceRecord& r = a.tables().scoping.reference(ref->reference_id);
  EXPECT_EQ(a.tables().nodes.scope(r.node).index(), 1u);
  EXPECT_EQ(r.symbol, id->symbol_id);
  EXPECT_EQ(a.tables().scoping.symbol_references(id->symbol_id).size(), 1u);
}

// A directive counts only when its text is exactly `use strict`: a doubled inner space or a
// trailing space leaves the scope sloppy. Another string directive before it does no harm. A
// module is strict with no directive at all.
TEST(SemanticTables, StrictnessOfTheRootScope) {
  struct Row {
    const char* source;
    bool module;
    bool strict_from_start;
    bool strict;
  } rows[] = {
      {"", false, false, false},
      {"", true, false, true},
      {"'a'; \"use strict\"; x", false, false, true},
      {"'use  strict';", false, false, false},
      {"'use strict ';", false, false, false},
      {"x;", false, true, true},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.source);
    SemanticOptions o;
    o.strict_from_start = row.strict_from_start;
    auto a = analyse(row.source, row.module, o);
    uint16_t flags = a.tables().scoping.scope_flags(ScopeId::from_index(0));
    EXPECT_TRUE(flags & scope_bits::ProgramScope);
    EXPECT_EQ((flags & scope_bits::StrictCode) != 0, row.strict);
    // Strictness set from outside adds no directive node.
    if (row.strict_from_start) {
      // The only such row is `x;`, which gives three nodes: the program, the expression statement
      // and the identifier. A fourth would mean that a directive had been made up.
      EXPECT_EQ(a.tables().nodes.size(), 3u);
    }
  }
}

TEST(SemanticTables, BindingMapsGrowPastTheInlineEntries) {
  // The names of the symbols: one letter each, and symbol 99 named "a" too.
  SymbolNames names(100);
  // Symbol i gets the i-th letter, so a name found in the map can be checked against its index.
  for (uint32_t i = 0; i < 21; ++i) names[i] = std::string_view("abcdefghijklmnopqrstu").substr(i, 1);
  names[99] = "a";
  // Counts that end in the record, in a block, in the larger block and in the map.
  for (uint32_t count : {2u, 3u, 5u, 8u, 9u, 20u}) {
    SCOPED_TRACE(count);
    BindingMap m;
    // Every map call takes the name list as well, and the index of a symbol is its position in
    // that list.
    for (uint32_t i = 0; i < count; ++i) m.set(names[i], SymbolId::from_index(i), names);
    EXPECT_EQ(m.size(), count);
    std::string_view last = names[count - 1];
    ASSERT_NE(m.find(last, names), nullptr);
    EXPECT_EQ(m.find(last, names)->index(), count - 1);
    // "u" is name 20, and the largest count stores only 0 to 19, so this lookup misses in each
    // storage form.
    EXPECT_EQ(m.find("u", names), nullptr);
    EXPECT_EQ(m.remove(last, names).index(), count - 1);
    EXPECT_EQ(m.find(last, names), nullptr);
    EXPECT_FALSE(m.remove(last, names).has());
    // Setting a name that is already there replaces its symbol and adds no entry. With count 3, a,
    // b and c go in, c is removed, and "a" moves from symbol 0 to 99, which leaves two symbols,
    // count - 1.
    m.set("a", SymbolId::from_index(99), names);
    EXPECT_EQ(m.find("a", names)->index(), 99u);
    EXPECT_EQ(collect_binding_symbols(m, names).size(), count - 1);
    std::vector<std::pair<std::string_view, uint32_t>> seen;
    m.for_each([&](std::string_view name, SymbolId s) { seen.emplace_back(name, s.index()); }, names);
    EXPECT_EQ(seen.size(), count - 1);
    // Holds for the replaced entry too, because name 99 is also "a".
    for (auto& [name, index] : seen) EXPECT_EQ(name, names[index]);
  }

  auto a = analyse("");
  EXPECT_FALSE(scope_has_binding(a.tables().scoping, ScopeId::from_index(0), "a"));
}

TEST(SemanticTables, HashedBindingMapsKeepEveryNameThroughGrowthAndRemoval) {
  // Enough names for several table growths; removals in a scattered order
  // close the probe runs they leave holes in, so every other name stays found.
  constexpr uint32_t kCount = 700;
  std::vector<std::string> storage;
  storage.reserve(kCount);
  for (uint32_t i = 0; i < kCount; ++i) storage.push_back("n" + std::to_string(i * 7919u));
  SymbolNames names(storage.begin(), storage.end());
  BindingMap m;
  for (uint32_t i = 0; i < kCount; ++i) m.set(names[i], SymbolId::from_index(i), names);
  ASSERT_EQ(m.size(), kCount);
  std::vector<bool> present(kCount, true);
  for (uint32_t step = 0; step < kCount; ++step) {
    // 331 and 700 share no factor, so the steps hit each index exactly once, in the order 0, 331,
    // 662, 293 and so on. That is why every removal can expect to find its victim.
    const uint32_t victim = (step * 331u) % kCount;
    EXPECT_EQ(m.remove(names[victim], names).index(), victim);
    present[victim] = false;
    // A full scan after each removal would cost 700 times 700 lookups. Every 97th step and the
    // last one give nine scans, from an almost full map down to an empty one.
    if (step % 97 == 0 || step + 1 == kCount) {
      for (uint32_t i = 0; i < kCount; ++i) {
        const SymbolId* found = m.find(names[i], names);
        ASSERT_EQ(found != nullptr, present[i]) << names[i] << " after " << step + 1 << " removals";
        if (found) {
          EXPECT_EQ(found->index(), i);
        }
      }
    }
    // Half way, a name set again replaces its symbol in place.
    if (step == kCount / 2) {
      const uint32_t kept = (step * 331u + 1) % kCount;
      if (present[kept]) {
        const std::size_t before = m.size();
        m.set(names[kept], SymbolId::from_index(kept), names);
        EXPECT_EQ(m.size(), before);
      }
    }
  }
  EXPECT_TRUE(m.empty());
  EXPECT_EQ(m.find(names[0], names), nullptr);
  // An emptied map grows again from the small form.
  for (uint32_t i = 0; i < 40; ++i) m.set(names[i], SymbolId::from_index(i), names);
  EXPECT_EQ(collect_binding_symbols(m, names).size(), 40u);
}

TEST(SemanticTables, EachSymbolListsExactlyItsBoundReferences) {
  // References bound in different windows (a parameter default, a closure,
  // the end of the walk) interleave across symbols.
  auto a = analyse("var x, y; function f(a = x, b = y) { x; y; return a + b; } x = y; y; x; { let y = x; y; }");
  const ScopingTables& s = a.tables().scoping;
  // Counts how often each reference turns up over all symbol lists. A bound reference must turn up
  // once, which rules out a list that has run into another symbol's entries.
  std::vector<uint32_t> seen(s.references.size(), 0);
  for (uint32_t i = 0; i < s.symbol_count; ++i) {
    SymbolId symbol = SymbolId::from_index(i);
    std::vector<uint32_t> listed, bound;
    for (ReferenceId r : s.symbol_references(symbol)) listed.push_back(r.index());
    for (uint32_t r = 0; r < s.references.size(); ++r) {
      // The expected list is built from the reference records alone, without the per-symbol lists
      // under test.
      if (s.references[r].symbol == symbol) bound.push_back(r);
    }
    // The size and emptiness the range reports must agree with what iterating over it yields.
    EXPECT_EQ(s.symbol_references(symbol).size(), listed.size());
    EXPECT_EQ(s.symbol_references(symbol).empty(), listed.empty());
    for (uint32_t r : listed) ++seen[r];
    // Only membership is compared: a list need not be in recording order, while `bound` is
    // ascending by construction.
    std::sort(listed.begin(), listed.end());
    EXPECT_EQ(listed, bound) << s.symbol_name(symbol);
  }
  for (uint32_t r = 0; r < s.references.size(); ++r) EXPECT_EQ(seen[r], s.references[r].symbol.has() ? 1u : 0u);
}

// The expected values fit count * (1 + spare), rounded down: 3 * 1.5 = 4.5 gives 4 and 5 * 1.5 =
// 7.5 gives 7. A negative product or NaN gives 0, and a product beyond 32 bits stays at the
// maximum instead of wrapping.
TEST(SemanticTables, CapacitiesScaleAndSaturate) {
  EXPECT_EQ(scaled_capacity(10, 0.0), 10u);
  EXPECT_EQ(scaled_capacity(3, 0.5), 4u);
  EXPECT_EQ(scaled_capacity(5, 0.5), 7u);
  EXPECT_EQ(scaled_capacity(5, -2.0), 0u);
  EXPECT_EQ(scaled_capacity(5, std::nan("")), 0u);
  EXPECT_EQ(scaled_capacity(UINT32_MAX, 1.0), UINT32_MAX);
}

// Preset counts are a size hint, not a limit. The four numbers are nodes, scopes, symbols and
// references, here far below what the source needs, so the tables have to grow during the walk.
TEST(SemanticTables, PresetCountsTooSmallStillGiveTheSameTables) {
  const char* source = "function f(a, b = a) { let c = [a, b]; return c; } f(1);";
  auto exact = analyse(source);
  SemanticOptions o;
  o.preset_counts = TableCounts{1, 1, 0, 0};
  auto small = analyse(source, false, o);
  EXPECT_EQ(small.tables().nodes.size(), exact.tables().nodes.size());
  EXPECT_EQ(small.tables().scoping.symbol_count, exact.tables().scoping.symbol_count);
  EXPECT_EQ(small.references(), exact.references());
  // For this source the pre-count of nodes is exact, not just an estimate.
  EXPECT_EQ(count_semantic_items(*exact.parsed.result.program).nodes, exact.tables().nodes.size());
}

// The hook answers yes at its first call, made when node 4096 is recorded.
TEST(SemanticTables, InterruptionStopsTheWalkAndTheChecks) {
  std::string source;
  // Each `a;` gives two nodes, a statement and an identifier, so 3000 of them take the walk well
  // past node 4096 before it reaches the faulty declarations at the end.
  for (int i = 0; i < 3000; ++i) source += "a;";
  source += "let q; let q; export { zz };";
  struct Hook {
    static bool call(void* ctx) {
      ++*static_cast<int*>(ctx);
      return true;
    }
  };
  static const InterruptOps ops{&Hook::call};
  int calls = 0;
  auto a = analyse(source, true, {}, InterruptHook{&calls, &ops});
  EXPECT_TRUE(a.result.interrupted);
  EXPECT_EQ(calls, 1);
  // Neither the second `q` nor the undefined export is reported, because the walk stopped before
  // them and the closing checks did not run.
  EXPECT_TRUE(a.messages().empty());
  // Indices 0 to 4096 are filled: the node at which the hook was asked is still recorded, and
  // nothing after it.
  EXPECT_EQ(a.tables().nodes.size(), 4097u);
  expect_parents_before_children(a.tables().nodes);
  // Every recorded reference is resolved or listed.
  size_t listed = 0;
  for (auto& [name, ids] : a.tables().scoping.unresolved_names) listed += ids.size();
  EXPECT_EQ(listed, a.tables().scoping.references.size());

  // With a hook that answers no, the same source runs to its end and gives both messages, so their
  // absence above comes from the interruption.
  static const InterruptOps never{[](void*) { return false; }};
  auto b = analyse(source, true, {}, InterruptHook{nullptr, &never});
  EXPECT_FALSE(b.result.interrupted);
  EXPECT_EQ(b.messages(), (std::vector<std::string>{"Identifier `q` has already been declared",
                                                    "Export 'zz' is not defined"}));
}

// Past the stack budget the walk reports once and descends no further.
TEST(SemanticTables, DeepNestingPastTheStackBudget) {
  // The brackets nest 3000 deep, and the repeated `y` after them shows whether the walk went on
  // once the budget was spent.
  std::string source = "x = " + std::string(3000, '[') + std::string(3000, ']') + "; let y; let y;";
  azu::test::on_script_stack([&] {
    SemanticOptions o;
    o.stack_budget = 64 * 1024;
    auto a = analyse(source, false, o);
    ASSERT_FALSE(a.result.diagnostics.empty());
    EXPECT_EQ(a.messages().front(), "Source text nests too deeply to be parsed");
    // The only message is the one about nesting; the redeclared `y` goes unreported.
    EXPECT_EQ(a.messages().size(), 1u);
    // This diagnostic carries no label, so code that prints diagnostics must cope with a null
    // label list.
    EXPECT_FALSE(a.result.diagnostics.front()->labels);
    expect_parents_before_children(a.tables().nodes);
    // The pre-count stops too: it only undercounts.
    TableCounts full_count = count_semantic_items(*a.parsed.result.program);
    // The second argument is the stack budget of the count, here the same 64 KiB as above.
    EXPECT_LT(count_semantic_items(*a.parsed.result.program, 64 * 1024).nodes, full_count.nodes);
    // Under the default budget the same text is walked to its end, and the nesting itself is no
    // error.
    auto full = analyse(source);
    EXPECT_EQ(full.messages(), (std::vector<std::string>{"Identifier `y` has already been declared"}));
  });
}

TEST(SemanticTables, PreCountOfSmallPrograms) {
  struct Row {
    const char* source;
    // In the order nodes, scopes, symbols, references. `a.b = c;` has six nodes: program,
    // statement, assignment, member expression, `a` and `c`; the property name `b` adds none. `[,
    // 1];` has three, since neither the hole nor the literal is counted.
    TableCounts counts;
  } rows[] = {
      {"", {1, 1, 0, 0}},
      {"#!/usr/bin/env node\n", {2, 1, 0, 0}},
      {"\"use strict\";", {2, 1, 0, 0}},
      {"var a; var a;", {7, 1, 2, 0}},
      {"let [, , x] = y;", {6, 1, 1, 1}},
      {"[, 1];", {3, 1, 0, 0}},
      {"`a${b}c`;", {4, 1, 0, 1}},
      {"a.b = c;", {6, 1, 0, 2}},
      {"try {} catch (e) {} finally {}", {8, 5, 1, 0}},
      // A function declaration in a block counts one more symbol: a block
      // function's var binding; one in a var scope's own list does not.
      {"function f(a, ...r) {}", {10, 2, 3, 0}},
      {"{ function f() {} }", {6, 3, 2, 0}},
      {"if (a) function f() {}", {7, 2, 2, 1}},
      {"l: function f() {}", {7, 2, 2, 0}},
      {"function g() { function f() {} { function h() {} } }", {14, 5, 4, 0}},
      {"class A { static {} m() {} }", {9, 4, 1, 0}},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.source);
    auto a = analyse(row.source);
    EXPECT_EQ(count_semantic_items(*a.parsed.result.program), row.counts);
    // The symbol count is an upper bound: it adds one per declaration, so `var a; var a;` counts 2
    // even where both declarations share a symbol.
    EXPECT_LE(a.tables().scoping.symbol_count, row.counts.symbols);
  }
}

// `f` and `h` are listed because the mark stands on the function they name directly. `g` gets its
// value through a destructuring pattern, so the mark on the arrow does not reach it, and `k` has
// no mark.
TEST(SemanticTables, NoSideEffectSymbols) {
  auto a = analyse(
      "const f = /* #__NO_SIDE_EFFECTS__ */ () => 1; const [g] = [/* #__NO_SIDE_EFFECTS__ */ () => 1];"
      "/* #__NO_SIDE_EFFECTS__ */ function h() {} function k() {}");
  std::vector<std::string> names;
  for (SymbolId s : a.tables().scoping.no_side_effect_symbols) names.emplace_back(a.tables().scoping.symbol_name(s));
  // Sorted so that the test does not depend on the order in which the symbols were recorded.
  std::sort(names.begin(), names.end());
  EXPECT_EQ(names, (std::vector<std::string>{"f", "h"}));
}

}  // namespace
}  // namespace kelvo::azu::semantic
