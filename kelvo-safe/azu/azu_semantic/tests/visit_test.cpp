// The shared child walk visits every node once, children in source order and
// inside their parent.
#include <gtest/gtest.h>

#include "kelvo-safe/azu/azu_ast/visit.h"
#include "kelvo-safe/azu/azu_semantic/stats.h"
#include "kelvo-safe/azu/azu_semantic/tests/semantic_util.h"

namespace kelvo::azu::semantic {
namespace {

// Visitor for for_each_child that checks one list of siblings and recurses with a fresh checker
// for each child. `parent` is the span the siblings must lie in, and `previous_start` the start of
// the last sibling seen; equal starts are allowed.
struct OrderCheck {
  Span parent;
  uint32_t previous_start = 0;
  size_t visited = 0;

  template <class T>
  void operator()(const T& n) {
    // Kinds without a node record are left out of the count, but their position is still checked.
    if constexpr (!kUnrecordedNode<T>) ++visited;
    EXPECT_GE(n.span.start, previous_start) << "out of order at " << n.span.start;
    EXPECT_GE(n.span.start, parent.start) << "outside its parent at " << n.span.start;
    EXPECT_LE(n.span.end, parent.end) << "outside its parent at " << n.span.start;
    previous_start = n.span.start;
    // The inner checker starts at this node's own start, so its children are compared with each
    // other and not with this node's siblings.
    OrderCheck inner{n.span, n.span.start, 0};
    for_each_child(n, inner);
    visited += inner.visited;
  }
};

// The source packs many kinds of syntax into one module; analysis diagnostics are not looked at,
// only order and count.
TEST(AstVisit, ChildrenInSourceOrder) {
  const char* source =
      "#!/usr/bin/env node\n'use strict';\n"
      "import d, { a as b, 'c' as e } from 'm' with { type: 'json' };\n"
      "export * as ns from 'n'; export { b as bb, e }; export default class extends d {}\n"
      "@dec class K extends (d) { static #p = 1; accessor q; @m get [b]() { return `t${b}u${e}v`; } static { var s; } }\n"
      "function* g({ x, y: [z = 1, , ...w] = [] }, ...rest) { yield* z; }\n"
      "label: for (let [i, j] of new Map([[1, 2]])) { if (i) continue label; else break; }\n"
      "for (const k in { k: 1, ...o, get x() {}, [y]: 2, z }) try {} catch ({ m }) {} finally {}\n"
      "switch (s) { case 1: ({ a, b: [c] = [], ...rest } = o); default: a?.b[c]?.(d, ...e); }\n"
      "with (o) do x++; while (#p in o ? a.#p : tag`x${y}`);\n"
      "var f = async (a, b = await 1) => ({ a }), h = import.meta ?? new.target ?? import('x', {});\n";
  auto a = test::analyse(source, true);
  const AstProgram& p = *a.parsed.result.program;
  OrderCheck check{p.span, 0, 0};
  for_each_child(p, check);
  // The walk reaches every node the analysis records, and besides them only
  // the leaves it makes no record for.
  EXPECT_EQ(check.visited + 1, a.tables().nodes.size());
}

}  // namespace
}  // namespace kelvo::azu::semantic
