#include "kelvo-safe/azu/azu_semantic/stats.h"

#include <cstdint>

#include "kelvo-safe/azu/azu_ast/visit.h"
#include "kelvo-safe/azu/azu_parser/parser.h"
#include "kelvo-safe/kelvo_meter/fatal.h"

namespace kelvo::azu::semantic {

namespace {

void bump(uint32_t& counter) {
  if (counter == UINT32_MAX) kelvo::fatal("arithmetic overflow");
  ++counter;
}

// Every other node of the tree is one record; the constructs with a scope
// cell open one scope each; binding identifiers and identifier references
// are counted as symbols and references.
struct Counter {
  TableCounts counts;
  uintptr_t stack_base = 0;
  size_t budget = 0;

  bool too_deep() const {
    char probe = 0;
    auto here = reinterpret_cast<uintptr_t>(&probe);
    return stack_base > here && stack_base - here > budget;
  }

  // Whether the node being visited is a statement of a var scope's own list
  // (a program's, a function body's or a static block's).
  bool in_var_scope_list = false;

  template <class T>
  void operator()(const T& n) {
    if constexpr (!kUnrecordedNode<T>) bump(counts.nodes);
    if constexpr (requires { n.scope_id; }) bump(counts.scopes);
    if constexpr (std::is_same_v<T, BindingIdentifier>) bump(counts.symbols);
    if constexpr (std::is_same_v<T, IdentifierReference>) bump(counts.references);
    // A block function's var-scope binding may be one more; a declaration
    // in a var scope's own list is no block function.
    if constexpr (std::is_same_v<T, Function>) {
      if (n.kind == FunctionForm::Declaration && n.id && !in_var_scope_list) bump(counts.symbols);
    }
    if (too_deep()) return;
    bool outer = in_var_scope_list;
    in_var_scope_list = std::is_same_v<T, FunctionBody> || std::is_same_v<T, ClassStaticBlock>;
    for_each_child(n, *this);
    in_var_scope_list = outer;
  }
};

}  // namespace

TableCounts count_semantic_items(const AstProgram& program, size_t stack_budget) {
  Counter c;
  char probe = 0;
  c.stack_base = reinterpret_cast<uintptr_t>(&probe);
  c.budget = stack_budget ? stack_budget : kDefaultStackBudget;
  // The program node itself opens the root scope.
  c.counts.nodes = 1;
  c.counts.scopes = 1;
  c.in_var_scope_list = true;
  for_each_child(program, c);
  return c.counts;
}

}  // namespace kelvo::azu::semantic
