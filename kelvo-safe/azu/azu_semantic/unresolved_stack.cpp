// Reference resolution: pending references in one list with a movable
// window, resolved after parameter lists and catch parameters and once more
// after the walk.
#include <algorithm>

#include "kelvo-safe/azu/azu_semantic/builder_state.h"

namespace kelvo::azu::semantic {

// Opens an empty window at the end of the pending list and returns the old start, which the caller
// must put back later. With 5 entries pending, the start becomes 5 and those entries stay
// untouched until an outer window is resolved.
uint32_t SemanticBuildState::begin_resolution_window() {
  uint32_t previous = window_start_;
  window_start_ = static_cast<uint32_t>(pending_.size());
  return previous;
}

std::string_view SemanticBuildState::reference_name(ReferenceId reference) const {
  return static_cast<const IdentifierReference*>(nodes.item(scoping.reference(reference).node))->name;
}

// Climbs from the scope of the reference's node to the root. A binding that add_resolved_reference
// turns down does not end the search; the climb goes on outwards.
bool SemanticBuildState::resolve_in_scope_chain(const UnresolvedReference& e) {
  std::string_view name = reference_name(e.reference);
  for (ScopeId scope = nodes.scope(scoping.reference(e.reference).node); scope.has(); scope = scoping.scope_parent(scope)) {
    const BindingMap& map = scoping.bindings[scope.index()];
    if (map.empty()) continue;
    const SymbolId* symbol = map.find(name, scoping.symbol_names);
    if (symbol && scoping.add_resolved_reference(e.reference, *symbol)) return true;
  }
  return false;
}

void SemanticBuildState::resolve_scope_references() {
  if (pending_.size() <= window_start_) return;
  // Windows nest only through the walk, never during this loop, so one
  // scratch vector serves them all.
  window_scratch_.assign(pending_.begin() + window_start_, pending_.end());
  pending_.resize(window_start_);
  for (const UnresolvedReference& e : window_scratch_) {
    // What is still unbound returns to the list for a later attempt. With the window at 2, five
    // entries pending and one unbound, three remain.
    if (!resolve_in_scope_chain(e)) pending_.push_back(e);
  }
}

void SemanticBuildState::resolve_remaining_references() {
  // Takes the whole list whatever the window start is; this is the last attempt, so misses are
  // filed by name.
  std::vector<UnresolvedReference> all = std::move(pending_);
  pending_.clear();
  for (const UnresolvedReference& e : all) {
    if (!resolve_in_scope_chain(e)) scoping.unresolved_names[reference_name(e.reference)].push_back(e.reference);
  }
}

// Lists the labels around the current node, innermost first. Only the root ends the climb.
std::vector<std::string_view> SemanticBuildState::collect_enclosing_labels() const {
  std::vector<std::string_view> out;
  NodeId n = nodes.parent(current_node);
  for (;;) {
    if (nodes.kind(n) == NodeKind::LabeledStatement) {
      out.push_back(static_cast<const LabelledStatement*>(nodes.item(n))->label.name);
    }
    // Tested after the label check so that the root is looked at too, and needed because the root
    // is its own parent: without it the loop would never end.
    if (n.index() == 0) return out;
    n = nodes.parent(n);
  }
}

// ---- the import check of a module ----
void SemanticBuildState::import_check() {
  std::vector<SymbolId> symbols = collect_binding_symbols(scoping.bindings[0], scoping.symbol_names);
  // Sorted by symbol index so that reports come in a fixed order, independent of how the map
  // stores its entries.
  std::sort(symbols.begin(), symbols.end(), [](SymbolId a, SymbolId b) { return a.index() < b.index(); });
  constexpr uint32_t kOther = symbol_bits::VarBinding | symbol_bits::LexicalBinding | symbol_bits::ClassBinding |
                              symbol_bits::FunctionBinding;
  for (SymbolId s : symbols) {
    uint32_t bits = scoping.symbol_bits_of(s);
    // Only a symbol that is both an import and some other kind of declaration is of interest.
    if (!(bits & symbol_bits::ImportBinding) || !(bits & kOther)) continue;
    const std::vector<Redeclaration>* list = scoping.symbol_redeclarations(s);
    // The report needs two places, the first and the last declaration.
    if (!list || list->size() < 2) continue;
    report_redeclaration(scoping.symbol_name(s), list->front().span, list->back().span);
  }
}

}  // namespace kelvo::azu::semantic
