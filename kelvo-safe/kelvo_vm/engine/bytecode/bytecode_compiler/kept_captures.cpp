#include "kelvo-safe/kelvo_vm/engine/bytecode/bytecode_compiler/kept_captures.h"

#include "kelvo-safe/kelvo_vm/engine/bytecode/bytecode_compiler/function_environment_use.h"
#include "kelvo-safe/kelvo_vm/engine/fatal.h"

namespace kelvo::bc {

using azu::ReferenceId;
using azu::ScopeId;
using azu::SymbolId;
namespace scope_bits = azu::semantic::scope_bits;
namespace symbol_bits = azu::semantic::symbol_bits;

namespace {

class Selection {
 public:
  Selection(ScopeId function_scope, const azu::semantic::ScopingTables& scoping,
            const azu::semantic::NodeTable& nodes)
      : function_scope_(function_scope), scoping_(scoping), nodes_(nodes) {}

  // Tests 2 to 6 for one symbol; the answer depends on the symbol only.
  bool acceptable(SymbolId symbol) {
    ScopeId declaring = scoping_.symbol_scope(symbol);
    if (!declaring_scope_encloses_cleanly(declaring)) return false;
    uint16_t declaring_flags = scoping_.scope_flags(declaring);
    if (declaring_flags & (scope_bits::ProgramScope | scope_bits::HasDirectEval)) return false;
    for (ReferenceId r : scoping_.symbol_references(symbol)) {
      if (scoping_.reference(r).flags & azu::semantic::access::Write) return false;
    }
    uint32_t bits = scoping_.symbol_bits_of(symbol);
    bool function_declaration = bits & symbol_bits::FunctionBinding;
    // Catch parameters are block-scoped here whatever other bit they carry.
    if (!function_declaration &&
        (bits & (symbol_bits::LexicalBinding | symbol_bits::ClassBinding | symbol_bits::CatchBinding))) {
      return true;
    }
    if (function_declaration && !declared_at_function_level(symbol)) return false;
    // A block function's declaration writes it.
    if (scoping_.block_function_targets.contains(symbol)) return false;
    return enclosing_function_keeps(declaring);
  }

 private:
  // Test 2: the declaring scope is a proper ancestor of the function's scope
  // and no scope from the function's up to it (the declaring one excluded) is
  // a `with` body or holds a direct eval. Remembered per declaring scope.
  bool declaring_scope_encloses_cleanly(ScopeId declaring) {
    auto known = ancestors_.find(declaring);
    if (known != ancestors_.end()) return known->second;
    bool answer = false;
    ScopeId at = function_scope_;
    while (true) {
      if (scoping_.scope_flags(at) & (scope_bits::WithScope | scope_bits::HasDirectEval)) break;
      ScopeId parent = scoping_.scope_parent(at);
      if (!parent.has()) break;
      if (parent == declaring) {
        answer = true;
        break;
      }
      at = parent;
    }
    ancestors_.emplace(declaring, answer);
    return answer;
  }

  // A function declared in a block is not kept. The var binding the tables
  // give a sloppy block function names the declaration's node, so the scope
  // that node stands in tells where it was written.
  bool declared_at_function_level(SymbolId symbol) const {
    azu::NodeId declaration = scoping_.symbol_node(symbol);
    ScopeId stands_in = declaration.has() ? nodes_.scope(declaration) : scoping_.symbol_scope(symbol);
    return scoping_.scope_flags(stands_in) & scope_bits::FunctionScope;
  }

  // Test 6: the function whose var scope holds the binding can have it read
  // once per call: not async, not a generator.
  bool enclosing_function_keeps(ScopeId declaring) const {
    ScopeId at = declaring;
    while (at.has() && !(scoping_.scope_flags(at) & scope_bits::FunctionScope)) at = scoping_.scope_parent(at);
    if (!at.has()) return false;
    azu::NodeId node = scoping_.scope_node(at);
    switch (nodes_.kind(node)) {
      case azu::semantic::NodeKind::Function: {
        auto* f = static_cast<const azu::Function*>(nodes_.item(node));
        return !f->is_async && !f->generator;
      }
      case azu::semantic::NodeKind::ArrowFunctionExpression:
        return !static_cast<const azu::ArrowFunction*>(nodes_.item(node))->is_async;
      default:
        return false;
    }
  }

  ScopeId function_scope_;
  const azu::semantic::ScopingTables& scoping_;
  const azu::semantic::NodeTable& nodes_;
  azu::semantic::IdMap<ScopeId, bool> ancestors_;
};

}  // namespace

std::vector<SymbolId> select_kept_captures(const std::vector<ReferenceId>& references, ScopeId function_scope,
                                           const azu::semantic::ScopingTables& scoping,
                                           const azu::semantic::NodeTable& nodes) {
  if (!function_scope.has()) fatal_unreachable("function node without a scope");
  std::vector<SymbolId> kept;
  azu::semantic::IdSet<SymbolId> decided;  // kept or refused
  Selection selection(function_scope, scoping, nodes);
  for (ReferenceId r : references) {
    if (kept.size() == kMaxKeptCaptures) break;
    // The ids come from the tables built for the same tree.
    if (r.index() >= scoping.references.size()) engine_fatal("index out of bounds");
    SymbolId symbol = scoping.reference(r).symbol;
    if (!symbol.has()) continue;
    if (symbol.index() >= scoping.symbol_count) engine_fatal("index out of bounds");
    if (!decided.insert(symbol).second) continue;
    if (selection.acceptable(symbol)) kept.push_back(symbol);
  }
  return kept;
}

std::vector<SymbolId> kept_captures_of_function(const azu::FunctionBody* body, bool is_async, bool is_generator,
                                                ScopeId function_scope,
                                                const azu::semantic::ScopingTables& scoping,
                                                const azu::semantic::NodeTable& nodes, sdo::WalkBudget* budget) {
  if (is_async || is_generator || !body) return {};
  std::vector<ReferenceId> references;
  (void)analyse_function_environment_use(nullptr, body, budget, &references);
  return select_kept_captures(references, function_scope, scoping, nodes);
}

}  // namespace kelvo::bc
