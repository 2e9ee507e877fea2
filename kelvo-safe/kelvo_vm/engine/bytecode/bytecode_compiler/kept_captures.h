// Kept captures: up to eight bindings of enclosing functions that a function
// reads inside its own loops, that nothing assigns and that no direct eval or
// `with` can shadow. The function-body compiler gives each a stack slot of
// the frame, filled by the first read of a call.
#pragma once

#include <cstdint>
#include <vector>

#include "kelvo-safe/azu/azu_ast/ast.h"
#include "kelvo-safe/azu/azu_semantic/node/nodes.h"
#include "kelvo-safe/azu/azu_semantic/scoping.h"
#include "kelvo-safe/kelvo_vm/ecmascript/syntax_directed_operations/tree_walk.h"

namespace kelvo::bc {

inline constexpr uint32_t kMaxKeptCaptures = 8;

// The walk: the reference ids of the identifier references inside loops of
// the function's own code, in walk order (nested functions, arrow functions
// and classes are not entered).
class KeptCapturesVisitor : public sdo::TreeWalk<KeptCapturesVisitor> {
 public:
  explicit KeptCapturesVisitor(sdo::WalkBudget* budget = nullptr) : TreeWalk(budget) {}

  std::vector<azu::ReferenceId> references;
  uint32_t loop_depth = 0;

  using TreeWalk::visit;
  void visit(const azu::IdentifierReference& n);
  void visit(const azu::ForStatement& n) { in_loop(n); }
  void visit(const azu::ForInStatement& n) { in_loop(n); }
  void visit(const azu::ForOfStatement& n) { in_loop(n); }
  void visit(const azu::WhileStatement& n) { in_loop(n); }
  void visit(const azu::DoWhileStatement& n) { in_loop(n); }
  void visit(const azu::Function&) {}
  void visit(const azu::ArrowFunction&) {}
  void visit(const azu::Class&) {}

 private:
  void enter_loop();
  void leave_loop();
  // The loop head belongs to the loop.
  template <class L>
  void in_loop(const L& n) {
    enter_loop();
    descend(n);
    leave_loop();
  }
};

void kept_captures_visit_statement(KeptCapturesVisitor& visitor, azu::Statement statement);
void kept_captures_visit_expression(KeptCapturesVisitor& visitor, azu::Expression expression);
void kept_captures_visit_identifier_reference(KeptCapturesVisitor& visitor, const azu::IdentifierReference& reference);

// The kept symbols, at most eight, in the order of their first accepted
// reference. `function_scope` is the scope the compiled function opened.
// Each symbol is tested once per selection and each declaring scope's way up
// to the function once, so the selection is linear in the references.
std::vector<azu::SymbolId> select_kept_captures(const std::vector<azu::ReferenceId>& references,
                                                azu::ScopeId function_scope,
                                                const azu::semantic::ScopingTables& scoping,
                                                const azu::semantic::NodeTable& nodes);

// Walk and selection for one function body (an arrow's concise body is its
// one expression statement); async and generator functions keep nothing and
// are not walked.
std::vector<azu::SymbolId> kept_captures_of_function(const azu::FunctionBody* body, bool is_async, bool is_generator,
                                                     azu::ScopeId function_scope,
                                                     const azu::semantic::ScopingTables& scoping,
                                                     const azu::semantic::NodeTable& nodes,
                                                     sdo::WalkBudget* budget = nullptr);

}  // namespace kelvo::bc
