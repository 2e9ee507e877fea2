// Where each name lives at run time: a stack slot, a binding reached through
// a binding site or a global site, an environment lookup by name (cached or
// not), or a binding known to be read before its initialisation. Decided
// from the semantic tables and the compile context's local binding table.
#pragma once

#include <cstdint>
#include <optional>
#include <string_view>

#include "kelvo-safe/azu/azu_ast/ast.h"
#include "kelvo-safe/azu/azu_semantic/builder.h"
#include "kelvo-safe/kelvo_vm/engine/bytecode/bytecode_compiler/references.h"

namespace kelvo {

enum class BindingClassKind : std::uint8_t {
  LocalSlot = 0, Uninitialized = 1, Resolve = 2, BindingSite = 3, ResolveWithCache = 4, GlobalSite = 5,
};

struct BindingClass {
  BindingClassKind kind = BindingClassKind::Resolve;
  // LocalSlot.
  std::uint32_t slot = 0;
  bool is_mutable = true;
  // BindingSite: the kept-capture slot, when the binding has one.
  std::optional<std::uint16_t> cached_slot;
  // GlobalSite.
  bool lexical = false;
};

// True when the symbol must have a binding in an environment record; false
// when it may live in a stack slot. `ctx` (may be null) is charged per
// scope step.
bool scoping_find_symbol_binding(const azu::semantic::SemanticTables& tables, azu::SymbolId symbol,
                                 CompileContext* ctx = nullptr);
// True when every scope from the node's scope up to and including `target`
// has neither the with flag nor the direct-eval flag.
bool scope_chain_is_plain(const azu::semantic::SemanticTables& tables, azu::NodeId node, azu::ScopeId target,
                          CompileContext* ctx = nullptr);
azu::NodeId scope_node_id(const azu::semantic::SemanticTables& tables, azu::ScopeId scope);

// The slot of the arguments object when a reference named `arguments` with
// this symbol (none: unresolved) means it.
std::optional<std::uint32_t> arguments_register_applies(const CompileContext& ctx, azu::SymbolId symbol);
// The local binding table entry of a kind for a symbol.
const LocalBinding* find_local_binding(const CompileContext& ctx, azu::SymbolId symbol, std::uint8_t kind);

BindingClass classify_reference(const azu::IdentifierReference& reference, CompileContext& ctx);
ExpressionResult classify_identifier_reference(const azu::IdentifierReference& reference, CompileContext& ctx);
// The target of a declaration's initialisation.
ExpressionResult semantic_symbol_reference_resolve(const azu::BindingIdentifier& identifier, CompileContext& ctx);
ExpressionResult emit_binding_reference(const BindingClass& binding, CompileContext& ctx, std::string_view name);

// An identifier reference living in a stack slot (the arguments register
// included).
bool identifier_is_local_slot(const CompileContext& ctx, const azu::Expression& expression);

// The slot of an identifier living in a stack slot when no write to its
// symbol lies inside the span (the other operand of an operator reads it
// directly).
std::optional<std::uint32_t> local_slot_if_not_written_within(CompileContext& ctx, const azu::Expression& expression,
                                                              azu::Span span);

// The name as a String value and as a property key.
Value binding_name_value(CompileContext& ctx, std::string_view name);
PropertyKey binding_name_key(CompileContext& ctx, std::string_view name);

}  // namespace kelvo
