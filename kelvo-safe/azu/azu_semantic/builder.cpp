/*
 * Runs one analysis from start to finish. `build` reserves the tables, enters the program node and
 * its scope by hand, walks directives and body, then resolves the references still open and runs
 * the checks that need finished tables. During the walk `current_node` and `current_scope` act as
 * cursors: `create_node` and `open_scope` move them inward, `leave_node` and `close_scope` move
 * them back, so the calls must pair up. Interruption and stack depth are sticky flags which
 * `halted` combines, and the result is still returned with whatever was recorded.
 */
#include "kelvo-safe/azu/azu_semantic/builder.h"

#include <algorithm>
#include <cassert>
#include <cmath>

#include "kelvo-safe/azu/azu_semantic/builder_state.h"
#include "kelvo-safe/azu/azu_semantic/checker/javascript.h"
#include "kelvo-safe/azu/azu_semantic/diagnostics.h"
#include "kelvo-safe/azu/azu_span/edit_distance.h"
#include "kelvo-safe/kelvo_meter/fatal.h"

namespace kelvo::azu::semantic {

uint32_t scaled_capacity(uint32_t count, double excess) {
  double v = static_cast<double>(count) * (1.0 + excess);
  // Written as a negation so that a NaN product lands here too, along with zero and negative ones.
  // A count of 10 with an excess of 0.25 gives 12.5 and so 12.
  if (!(v > 0)) return 0;
  // Converting a double of 2^32 or more to uint32_t is undefined, so the limit is tested before
  // the cast.
  if (v >= 4294967296.0) return UINT32_MAX;
  return static_cast<uint32_t>(v);
}

SemanticBuildState::SemanticBuildState(AstProgram& program, InterruptHook hook, const SemanticOptions& options)
    : program_(program), hook_(hook), options_(options) {
  source = program.source_text;
  module = program.source_type[1] == 1;
  stack_budget_ = options.stack_budget ? options.stack_budget : kDefaultStackBudget;
}

SemanticResult semantic_build(AstProgram& program, InterruptHook hook, const SemanticOptions& options) {
  SemanticBuildState b(program, hook, options);
  return b.build();
}

SemanticResult SemanticBuildState::build() {
  char probe = 0;
  stack_base_ = reinterpret_cast<uintptr_t>(&probe);
  // Size the tables once.
  if (options_.preset_counts) {
    reserved_ = *options_.preset_counts;
  } else {
    TableCounts c = count_semantic_items(program_, options_.stack_budget);
    reserved_ = {c.nodes, scaled_capacity(c.scopes, options_.excess_capacity),
                 scaled_capacity(c.symbols, options_.excess_capacity),
                 scaled_capacity(c.references, options_.excess_capacity)};
  }
  nodes.reserve(reserved_.nodes);
  scoping.reserve_symbols(reserved_.symbols);
  scoping.references.reserve(reserved_.references);
  // Every reference waits here until its scope chain is known.
  pending_.reserve(reserved_.references);
  scoping.reserve_scopes(reserved_.scopes);
  if (nodes.size() != 0) kelvo::fatal("Program node must be the first node in the AST.");

  // The program node is its own parent.
  program_.node_id = NodeId::from_index(0);
  ScopeId root = ScopeId::from_index(0);
  // Node and scope refer to each other, so scope 0 is named here before `add_scope` creates it
  // below.
  nodes.add(NodeKind::Program, &program_, root, NodeId::from_index(0), 0);
  current_node = NodeId::from_index(0);
  uint16_t bits = scope_bits::ProgramScope;
  if (module || options_.strict_from_start || directives_contain_use_strict(program_.directives)) {
    bits |= scope_bits::StrictCode;
  }
  // The empty parent marks the root; `close_scope` relies on it to stop there.
  current_scope = scoping.add_scope(ScopeId{}, current_node, bits);
  // `bindings` is indexed by scope, so every added scope needs its entry at once, here as in
  // `open_scope`.
  scoping.bindings.emplace_back();
  program_.scope_id = current_scope;

  if (program_.hashbang) {
    create_node(NodeKind::Hashbang, *program_.hashbang);
    leave_node();
  }
  traverse_directives(program_.directives);
  traverse_statements(program_.body);
  // Must precede the final resolution, because it can add var-scope bindings that waiting
  // references have to find.
  if (!halted()) settle_block_functions();
  resolve_remaining_references();
  // An interrupt seen in `create_node` clears `checks_on`, which skips these passes.
  // `export_check` reads resolved symbols, so it cannot run before the resolution above.
  if (checks_on) {
    duplicate_private_members();
    if (module) {
      export_check();
      import_check();
    }
  }
  leave_node();

#ifndef NDEBUG
  // The counts match exactly only after a complete walk whose capacities came from the pre-count
  // without slack. For symbols the pre-count is just an upper bound.
  if (!interrupted && !too_deep_ && !options_.preset_counts && options_.excess_capacity == 0.0) {
    assert(nodes.size() == reserved_.nodes);
    assert(scoping.scope_count == reserved_.scopes);
    assert(scoping.references.size() == reserved_.references);
    assert(scoping.symbol_count <= reserved_.symbols);
  }
#endif

  SemanticResult r;
  // The tables are moved out, so the state cannot be used for another build.
  r.tables.nodes = std::move(nodes);
  r.tables.scoping = std::move(scoping);
  r.tables.classes = std::move(classes);
  r.tables.unreferenced_labels = std::move(unreferenced_labels);
  r.tables.source_text = program_.source_text;
  r.tables.comments = program_.comments;
  r.tables.source_type.dialect = program_.source_type[0];
  r.tables.source_type.goal = program_.source_type[1];
  r.tables.source_type.markup = program_.source_type[2];
  r.tables.source_type.extension_hint = program_.source_type[3];
  r.diagnostics = std::move(diagnostics);
  r.interrupted = interrupted;
  return r;
}

// ---- node and scope operations ----
NodeId SemanticBuildState::create_node(NodeKind kind, Node& item) {
  NodeId id = nodes.add(kind, &item, current_scope, current_node, current_node_bits);
  item.node_id = id;
  current_node = id;
  // Polls when the index is a multiple of 4096, which keeps the hook call off the path of most
  // nodes.
  if ((id.index() & 0xFFF) == 0 && builder_interrupt_poll()) checks_on = false;
  return id;
}

void SemanticBuildState::open_scope(uint16_t bits, ScopeId& cell) {
  // Strictness is the one flag a scope inherits from its parent; the others come from the caller's
  // `bits`.
  bits |= scoping.scope_flags(current_scope) & scope_bits::StrictCode;
  current_scope = scoping.add_scope(current_scope, current_node, bits);
  scoping.bindings.emplace_back();
  cell = current_scope;
}

void SemanticBuildState::close_scope() {
  ScopeId parent = scoping.scope_parent(current_scope);
  if (!parent.has()) return;
  uint16_t flags = scoping.scope_flags(current_scope);
  // Each closing scope hands this flag to its parent, so it climbs from the scope of the eval to
  // the root.
  if (flags & scope_bits::HasDirectEval) scoping.scope_bits[parent.index()] |= scope_bits::HasDirectEval;
  // An eval's vars land in the nearest function, static block or program.
  if ((flags & scope_bits::ResolvesByName) && !(flags & scope_bits::VarScopes)) {
    scoping.scope_bits[parent.index()] |= scope_bits::ResolvesByName;
  }
  current_scope = parent;
}

bool SemanticBuildState::builder_interrupt_poll() {
  countdown_ = 4096;
  // Once interrupted, the hook is not asked again and the answer stays true.
  if (interrupted) return true;
  if (!hook_.ops || !hook_.ops->call) return false;
  if (hook_.ops->call(hook_.ctx)) interrupted = true;
  return interrupted;
}

bool SemanticBuildState::charge(uint64_t n) {
  if (interrupted) return true;
  uint64_t steps = std::min<uint64_t>(n, UINT32_MAX);
  // With 4096 left, `charge(4000)` leaves 96; a following `charge(100)` polls and starts again
  // from 4096.
  if (countdown_ <= steps) return builder_interrupt_poll();
  countdown_ -= static_cast<uint32_t>(steps);
  return false;
}

bool SemanticBuildState::halted() {
  if (interrupted || too_deep_) return true;
  char probe = 0;
  auto here = reinterpret_cast<uintptr_t>(&probe);
  // Measures the distance from the probe in `build`, for a stack that grows towards lower
  // addresses. Setting `too_deep_` makes later calls return early, so the diagnostic is pushed
  // once.
  if (stack_base_ > here && stack_base_ - here > stack_budget_) {
    too_deep_ = true;
    push_diagnostic(diagnostic_nesting_too_deep());
    return true;
  }
  return false;
}

// ---- directives ----
void SemanticBuildState::traverse_directives(List<Directive>& directives) {
  for (Directive& d : directives) {
    create_node(NodeKind::Directive, d);
    traverse_string_literal(d.expression);
    if (checks_on) checker::verify_use_strict_directive(*this, d);
    leave_node();
  }
}

// ---- the export check of a module ----
void SemanticBuildState::export_check() {
  std::vector<std::string_view> candidates;
  bool built = false;
  for (Statement s : program_.body) {
    if (s.tag != stmt_tag::ExportNamedDeclaration) continue;
    auto& e = *s.as<ExportNamedDeclaration>();
    if (e.declaration || e.source) continue;
    for (ExportSpecifier& specifier : e.specifiers) {
      if (specifier.local.tag != misc_tag::ExportIdentifierReference) continue;
      auto& ref = *specifier.local.as<IdentifierReference>();
      // A reference that has a symbol names something declared in the module and needs no report.
      if (!ref.reference_id.has() || scoping.reference(ref.reference_id).symbol.has()) continue;
      // The names are gathered at the first undefined export, so a correct module pays nothing.
      // Sorting by symbol index makes the candidate order independent of the order in the binding
      // map.
      if (!built) {
        std::vector<SymbolId> symbols = collect_binding_symbols(scoping.bindings[0], scoping.symbol_names);
        std::sort(symbols.begin(), symbols.end(), [](SymbolId a, SymbolId b) { return a.index() < b.index(); });
        for (SymbolId sym : symbols) candidates.push_back(scoping.symbol_name(sym));
        built = true;
      }
      // Comparing a name with all candidates costs time in proportion to their number, so that
      // work is charged before it is done.
      if (charge(candidates.size())) return;
      push_diagnostic(diagnostic_export_not_defined(ref.name, suggest_similar_name(ref.name, candidates), ref.span));
    }
  }
}

}  // namespace kelvo::azu::semantic
