// Where each name lives at run time: a stack slot, a binding reached through
// a binding site or a global site, an environment lookup by name (cached or
// not), or a binding known to be read before its initialisation. Decided
// from the semantic tables and the compile context's local binding table.
#pragma once

#include <algorithm>
#include <cstdint>
#include <optional>
#include <string_view>
#include <utility>
#include <vector>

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
  // LocalSlot: the slot's name value, when the classification found it.
  std::optional<Value> slot_name;
  // BindingSite: the kept-capture slot, when the binding has one.
  std::optional<std::uint16_t> cached_slot;
  // GlobalSite.
  bool lexical = false;
};

// What the code around a function analysed apart makes of each name the
// function's own analysis leaves unresolved, as a reference at the top of its
// body would be classified there (without a kept-capture slot, which is the
// enclosing frame's).
// The names are added once, then sealed: sorted by name, of a name given
// twice the first kept, and looked up by bisection.
struct FreeNameClasses {
  std::vector<std::pair<std::string_view, BindingClass>> names;
  void seal() {
    auto by_name = [](const auto& a, const auto& b) { return a.first < b.first; };
    std::stable_sort(names.begin(), names.end(), by_name);
    auto same_name = [](const auto& a, const auto& b) { return a.first == b.first; };
    names.erase(std::unique(names.begin(), names.end(), same_name), names.end());
  }
  const BindingClass* find(std::string_view name) const {
    auto it = std::lower_bound(names.begin(), names.end(), name,
                               [](const auto& entry, std::string_view key) { return entry.first < key; });
    return it == names.end() || it->first != name ? nullptr : &it->second;
  }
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
// The local binding table entry of a kind for a symbol (the first pushed).
const LocalBinding* find_local_binding(const CompileContext& ctx, azu::SymbolId symbol, std::uint8_t kind);

BindingClass classify_reference(const azu::IdentifierReference& reference, CompileContext& ctx);
ExpressionResult classify_identifier_reference(const azu::IdentifierReference& reference, CompileContext& ctx);
// The target of a declaration's initialisation.
ExpressionResult semantic_symbol_reference_resolve(const azu::BindingIdentifier& identifier, CompileContext& ctx);
// The target of a var declarator's assignment: a binding site where an
// identifier reference to the var would use one (a function's var in an
// environment, no with or by-name scope between), else as above.
ExpressionResult var_declarator_reference_resolve(const azu::BindingIdentifier& identifier, CompileContext& ctx);
ExpressionResult emit_binding_reference(const BindingClass& binding, CompileContext& ctx, std::string_view name);

// An identifier reference living in a stack slot (the arguments register
// included).
bool identifier_is_local_slot(const CompileContext& ctx, const azu::Expression& expression);

// The slot of an identifier living in a stack slot when no write to its
// symbol lies inside the span (the other operand of an operator reads it
// directly).
std::optional<std::uint32_t> local_slot_if_not_written_within(CompileContext& ctx, const azu::Expression& expression,
                                                              azu::Span span);

// What a block, loop head or static block created, in order: 0 a stack
// slot, 1 its declarative environment (entered at most once).
using BlockScopeRecords = std::vector<std::uint8_t>;
inline constexpr std::uint8_t kRecordSlot = 0;
inline constexpr std::uint8_t kRecordEnvironment = 1;
// A value set aside on the stack below the block's slots, dropped last.
inline constexpr std::uint8_t kRecordKeptValue = 2;

// --- Bindings of declarations ------------------------------------------------
// Each gives the name an environment binding when scoping_find_symbol_binding
// asks for one, else a stack slot holding undefined (recorded as 0).

// A lexical name of a block or loop head: the environment is entered the
// first time a name needs it. Answers whether the name got an environment
// binding.
bool create_block_binding_or_slot(CompileContext& ctx, BlockScopeRecords& records, const azu::BindingIdentifier& id,
                                  bool constant);
// A var name of a class static block, once per name (`seen`): initialised to
// undefined.
void bind_static_block_var_name(CompileContext& ctx, BlockScopeRecords& records, std::vector<std::string_view>& seen,
                                const azu::BindingIdentifier& id);
// A lexical name of a class static block (its environment is already open).
void bind_static_block_lexical_name(CompileContext& ctx, BlockScopeRecords& records, const azu::BindingIdentifier& id,
                                    bool constant);
// A const name of a for statement's initialiser.
void bind_for_const_name(CompileContext& ctx, BlockScopeRecords& records, const azu::BindingIdentifier& id);
// A let name of a for statement's initialiser; environment names are
// appended to `copied` (the bindings each iteration copies).
void bind_for_let_name(CompileContext& ctx, BlockScopeRecords& records, std::vector<std::string_view>& copied,
                       const azu::BindingIdentifier& id);
// The single identifier of a let or const for-in/of head, initialised with
// the result register.
void bind_for_in_of_identifier(CompileContext& ctx, BlockScopeRecords& records, const azu::BindingIdentifier& id,
                               bool constant);
// Each name of a let or const destructuring for-in/of head.
void bind_for_in_of_pattern_name(CompileContext& ctx, BlockScopeRecords& records, const azu::BindingIdentifier& id,
                                 bool constant);

// The name as a String value and as a property key.
Value binding_name_value(CompileContext& ctx, std::string_view name);
PropertyKey binding_name_key(CompileContext& ctx, std::string_view name);

}  // namespace kelvo
