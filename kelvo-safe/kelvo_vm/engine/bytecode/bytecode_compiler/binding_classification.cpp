/*
 * Decides where a name's binding lives at run time and emits the reference that reaches it. When a
 * scope is set up, scoping_find_symbol_binding reads the semantic tables and tells whether a name
 * needs an environment or can have a numbered local slot, and the bind helpers create it and
 * record what they added. Later, classify_reference looks for the name among the context's locals,
 * weighs the dead zone and the scopes in between, and gives a class that emit_binding_reference
 * turns into a reference. The list of locals is the shared state: it grows and shrinks with the
 * scopes, and a hash index over it is filled on demand.
 */
#include "kelvo-safe/kelvo_vm/engine/bytecode/bytecode_compiler/binding_classification.h"

#include <algorithm>

#include "cstd/linear_probe.h"
#include "kelvo-safe/kelvo_vm/ecmascript/execution/agent.h"
#include "kelvo-safe/kelvo_vm/ecmascript/types/language/string.h"
#include "kelvo-safe/kelvo_vm/engine/bytecode/bytecode_compiler/binding_initialization.h"
#include "kelvo-safe/kelvo_vm/engine/bytecode/bytecode_compiler/finaliser_stack.h"
#include "kelvo-safe/kelvo_vm/engine/fatal.h"

namespace kelvo {

namespace sem = azu::semantic;
using azu::NodeId;
using azu::ScopeId;
using azu::SymbolId;
using sem::NodeKind;

namespace {

// A with body, or a scope where a direct eval's var may shadow a name. Scopes
// that only enclose an eval keep their bindings by name (see
// scoping_find_symbol_binding) but their references stay static.
constexpr std::uint16_t kNotPlainScope = sem::scope_bits::WithScope | sem::scope_bits::ResolvesByName;
// Scopes whose code a slot of the surrounding function can't serve: functions, arrows and static
// blocks, and those where names are looked up at run time.
constexpr std::uint16_t kClosureScope = sem::scope_bits::FunctionScope | sem::scope_bits::ArrowScope |
                                        sem::scope_bits::StaticBlockScope | kNotPlainScope;

// The scope and node walks can grow long on large sources, so each step counts against the compile
// budget. A null context means there is no budget to poll.
void charge(CompileContext* ctx) {
  if (ctx != nullptr) compile_budget_poll(*ctx);
}

bool is_block_scoped(std::uint32_t bits) { return (bits & sem::symbol_bits::LexicalBinding) != 0; }
// A symbol that also carries the lexical bit counts as block scoped, so the two tests never both
// hold for one symbol.
bool is_var_or_function(std::uint32_t bits) {
  return (bits & (sem::symbol_bits::VarBinding | sem::symbol_bits::FunctionBinding)) != 0 && !is_block_scoped(bits);
}
bool is_constant(std::uint32_t bits) { return (bits & sem::symbol_bits::ConstBinding) != 0; }

// The walk begins at the parent, so callers that want the node itself to count compare it
// separately. The root is its own parent, which ends the walk.
bool is_ancestor(const sem::NodeTable& nodes, NodeId ancestor, NodeId node) {
  while (true) {
    NodeId parent = nodes.parent(node);
    if (parent == ancestor) return true;
    if (parent == node) return false;
    node = parent;
  }
}

// A reference inside its own declaration (rule e of the dead-zone rules).
bool reads_before_own_initialisation(const sem::SemanticTables& tables, NodeId reference, NodeId declaration,
                                     azu::Span name) {
  // Climbs from the reference to the first node whose span also covers the declared name. In `let
  // {a, b = a} = o` that is the object pattern, and the second `a` starts after the name ends, so
  // it is already initialised. In `let {a = a} = o` a node inside the pattern covers both, so the
  // read comes too early.
  const sem::NodeTable& nodes = tables.nodes;
  azu::Span reference_span = nodes.item(reference)->span;
  NodeId at = reference;
  while (true) {
    NodeId parent = nodes.parent(at);
    // Reaching the declaration without meeting such a node means the reference lies in the
    // initialiser, as in `let a = a + 1`, where the name has no value yet.
    if (parent == at || parent == declaration) return true;
    at = parent;
    azu::Span span = nodes.item(at)->span;
    if (span.start <= name.start && name.end <= span.end) {
      NodeKind kind = nodes.kind(at);
      bool pattern = kind == NodeKind::ObjectPattern || kind == NodeKind::ArrayPattern;
      return !(pattern && reference_span.start >= name.end);
    }
  }
}

// Arrow scopes are passed over because an arrow has no `arguments` of its own and uses that of the
// function around it.
bool inside_ordinary_function(const sem::SemanticTables& tables, ScopeId scope) {
  const sem::ScopingTables& s = tables.scoping;
  while (scope.has()) {
    std::uint16_t flags = s.scope_flags(scope);
    if ((flags & sem::scope_bits::FunctionScope) != 0 && (flags & sem::scope_bits::ArrowScope) == 0) return true;
    ScopeId parent = s.scope_parent(scope);
    if (parent == scope) break;
    scope = parent;
  }
  return false;
}

}  // namespace

// Climbs from the node's scope to `target`. The flags are tested before the comparison, so a
// target that is itself a with or by-name scope answers false. So does a target that isn't on the
// chain at all.
bool scope_chain_is_plain(const sem::SemanticTables& tables, NodeId node, ScopeId target, CompileContext* ctx) {
  const sem::ScopingTables& s = tables.scoping;
  ScopeId scope = tables.nodes.scope(node);
  while (scope.has()) {
    charge(ctx);
    if ((s.scope_flags(scope) & kNotPlainScope) != 0) return false;
    if (scope == target) return true;
    ScopeId parent = s.scope_parent(scope);
    if (parent == scope) break;
    scope = parent;
  }
  return false;
}

NodeId scope_node_id(const sem::SemanticTables& tables, ScopeId scope) { return tables.scoping.scope_node(scope); }

namespace {

// A var declared inside a with body is assigned through a lookup by name
// (the object may hold the name), which only finds environment bindings.
bool declared_in_with_body(const sem::SemanticTables& tables, NodeId declaration, ScopeId home, CompileContext* ctx) {
  const sem::ScopingTables& s = tables.scoping;
  // The walk stops at the home scope without testing it, so only scopes between the declaration
  // and its home count.
  for (ScopeId scope = tables.nodes.scope(declaration); scope.has() && scope != home;) {
    charge(ctx);
    if ((s.scope_flags(scope) & sem::scope_bits::WithScope) != 0) return true;
    ScopeId parent = s.scope_parent(scope);
    if (parent == scope) break;
    scope = parent;
  }
  return false;
}

// A function's var that only var declarators declare, however many: one
// binding, which a slot holds as well as a single declaration's. Any other
// redeclaration (a parameter, a function, a catch parameter, a sloppy block
// function's var, a script's var, one inside a with body, which assigns by
// name) keeps its environment binding.
bool only_var_declarators(const sem::SemanticTables& tables, SymbolId symbol,
                          const std::vector<sem::Redeclaration>& redeclarations, CompileContext* ctx) {
  const sem::ScopingTables& s = tables.scoping;
  const ScopeId var_scope = s.symbol_scope(symbol);
  const std::uint16_t flags = s.scope_flags(var_scope);
  if ((flags & sem::scope_bits::FunctionScope) == 0 || (flags & sem::scope_bits::ProgramScope) != 0) return false;
  // The comparison is exact, so a symbol that is a parameter or a function as well as a var fails.
  // `var i; var i;` in a function passes; `function f(x) { var x; }` doesn't.
  if (s.symbol_bits_of(symbol) != sem::symbol_bits::VarBinding || s.block_function_targets.contains(symbol)) {
    return false;
  }
  // The symbol's own node is the first declaration; the loop below goes over the later ones.
  if (tables.nodes.kind(s.symbol_node(symbol)) != NodeKind::VariableDeclarator) return false;
  for (const sem::Redeclaration& r : redeclarations) {
    if (r.bits != sem::symbol_bits::VarBinding || tables.nodes.kind(r.node) != NodeKind::VariableDeclarator) {
      return false;
    }
    // The first declaration gets the same with-body test in scoping_find_symbol_binding, so only
    // the later ones are tested here.
    if (declared_in_with_body(tables, r.node, var_scope, ctx)) return false;
  }
  return true;
}

}  // namespace

// True means the name needs an environment binding, false that a slot will do. `let x = 1; return
// x;` gives false, while `let x = 1; return () => x;` gives true, since the arrow reads `x` from a
// scope of its own. A single reference out of reach decides for the whole symbol, because all
// references must agree on the place.
bool scoping_find_symbol_binding(const sem::SemanticTables& tables, SymbolId symbol, CompileContext* ctx) {
  const sem::ScopingTables& s = tables.scoping;
  if (const std::vector<sem::Redeclaration>* again = s.symbol_redeclarations(symbol);
      again != nullptr && !only_var_declarators(tables, symbol, *again, ctx)) {
    return true;
  }
  ScopeId home = s.symbol_scope(symbol);
  // A direct eval can name any binding of the scope at run time, and a slot can't be found by
  // name.
  if ((s.scope_flags(home) & sem::scope_bits::HasDirectEval) != 0) return true;
  bool is_class = (s.symbol_bits_of(symbol) & sem::symbol_bits::ClassBinding) != 0;
  NodeId declaration = s.symbol_node(symbol);
  if (declared_in_with_body(tables, declaration, home, ctx)) return true;
  for (azu::ReferenceId id : s.symbol_references(symbol)) {
    const sem::ReferenceRecord& r = s.reference(id);
    // A closure, class static block, with body or eval scope between the
    // reference and the declaration.
    ScopeId scope = tables.nodes.scope(r.node);
    bool class_between = false;
    while (true) {
      charge(ctx);
      // The home scope is compared before its flags are read; otherwise a function's own scope bit
      // would push all its variables into the environment.
      if (scope == home) break;
      if ((s.scope_flags(scope) & kClosureScope) != 0) return true;
      class_between = class_between || tables.nodes.kind(s.scope_node(scope)) == NodeKind::Class;
      ScopeId parent = s.scope_parent(scope);
      // The chain ended without meeting the declaring scope, so the tables contradict each other
      // and no sound choice is possible.
      if (!scope.has() || parent == scope) engine_fatal("reference in a different scope?");
      scope = parent;
    }
    // Field and accessor initialisers compile as functions of their own.
    // Their nodes lie in their class's scope, so only a reference with a
    // class scope between it and the declaration can be inside one.
    NodeId node = r.node;
    bool field_possible = class_between;
    // Climbs the nodes from the reference until they lie in the declaring scope. With an outer
    // `let x`, the class `class C { y = x; }` is caught here: no function scope was met, yet the
    // read happens in the field's initialiser.
    while (field_possible && tables.nodes.scope(node) != home) {
      charge(ctx);
      NodeKind kind = tables.nodes.kind(node);
      if (kind == NodeKind::PropertyDefinition || kind == NodeKind::AccessorProperty) return true;
      NodeId parent = tables.nodes.parent(node);
      if (parent == node) break;
      node = parent;
    }
    // A class that mentions its own name from within keeps an environment binding, even where no
    // closure was found above.
    if (is_class && (r.node == declaration || is_ancestor(tables.nodes, declaration, r.node))) return true;
  }
  return false;
}

namespace {

// Below this many locals a walk is as quick as the index.
constexpr std::size_t kIndexedLocals = 32;

std::uint32_t local_key_hash(SymbolId symbol, std::uint8_t kind) {
  // The kind fills the low byte under the symbol number, so a symbol's slot entry and its
  // kept-capture entry are separate keys: symbol 5 with kind 1 mixes 1281. The upper half of the
  // product is kept because multiplication spreads the bits upwards.
  return static_cast<std::uint32_t>(((std::uint64_t{symbol.raw()} << 8 | kind) * 0x9E3779B97F4A7C15ull) >> 32);
}

bool local_is(const LocalBinding& b, SymbolId symbol, std::uint8_t kind) { return b.kind == kind && b.symbol == symbol; }

// The index's probe: a slot holds an entry number plus one, hashed by the entry's key.
auto local_index_probe(const CompileContext& ctx) {
  std::vector<std::uint32_t>& slots = ctx.local_index.slots;
  return cstd::LinearProbe(
      slots.data(), static_cast<std::uint32_t>(slots.size()), [](std::uint32_t at) { return at == 0; },
      [&ctx](std::uint32_t at) {
        const LocalBinding& b = ctx.locals[at - 1];
        // The table stores no hashes, so they are worked out again from the local. An entry must
        // therefore still be in `locals` while a table slot refers to it.
        return local_key_hash(b.symbol, b.kind);
      });
}

// The slot holding the entry of (symbol, kind), or the empty slot where it would go.
std::uint32_t local_index_slot(const CompileContext& ctx, SymbolId symbol, std::uint8_t kind) {
  return local_index_probe(ctx).find(local_key_hash(symbol, kind), [&](std::uint32_t at) {
    return local_is(ctx.locals[at - 1], symbol, kind);
  });
}

// Adds the locals pushed since the index last looked, growing it to keep
// it at most half full.
void local_index_catch_up(const CompileContext& ctx) {
  LocalBindingIndex& index = ctx.local_index;
  const auto count = static_cast<std::uint32_t>(ctx.locals.size());
  // With 32 locals the first table gets 64 slots; the 33rd needs 66, so it doubles to 128. Growing
  // empties the table and resets `covered`, so the loop below enters all the locals afresh.
  if (index.slots.size() < 2 * std::size_t{count}) {
    std::size_t room = std::max<std::size_t>(index.slots.size(), 2 * kIndexedLocals);
    while (room < 2 * std::size_t{count}) room *= 2;
    index.slots.assign(room, 0);
    index.covered = 0;
  }
  for (; index.covered < count; ++index.covered) {
    const LocalBinding& b = ctx.locals[index.covered];
    const std::uint32_t slot = local_index_slot(ctx, b.symbol, b.kind);
    // If the key is already present the earlier entry stays, which gives the same answer as the
    // plain walk from the front.
    if (index.slots[slot] == 0) index.slots[slot] = index.covered + 1;
  }
}

}  // namespace

const LocalBinding* find_local_binding(const CompileContext& ctx, SymbolId symbol, std::uint8_t kind) {
  // Once the index covers something it stays in use, even if the number of locals falls below the
  // limit again; the pop keeps it in step. The pointer returned leads into the context's list and
  // lasts no longer than the entry does.
  if (ctx.locals.size() < kIndexedLocals && ctx.local_index.covered == 0) {
    for (const LocalBinding& b : ctx.locals) {
      if (local_is(b, symbol, kind)) return &b;
    }
    return nullptr;
  }
  local_index_catch_up(ctx);
  const std::uint32_t entry = ctx.local_index.slots[local_index_slot(ctx, symbol, kind)];
  return entry == 0 ? nullptr : &ctx.locals[entry - 1];
}

// Has to run before the last local is taken off the list, since it reads that entry to find its
// place in the table.
void local_index_pop(CompileContext& ctx) {
  LocalBindingIndex& index = ctx.local_index;
  const auto last = static_cast<std::uint32_t>(ctx.locals.size()) - 1;
  // With no locals the subtraction above wraps round, so the empty test comes first. A local the
  // index hasn't reached yet has nothing to remove.
  if (ctx.locals.empty() || index.covered <= last) return;
  index.covered = last;
  const LocalBinding& b = ctx.locals[last];
  const std::uint32_t slot = local_index_slot(ctx, b.symbol, b.kind);
  // Only the first entry of its key is in the table; a later one (this one,
  // when an earlier entry shares its key) leaves the table as it is.
  if (index.slots[slot] != last + 1) return;
  local_index_probe(ctx).erase(slot);
}

// Tells whether `arguments` means the object held in the register. The walk climbs from the scope
// that declares the symbol: meeting the arguments scope means the function, or a block in it,
// declares the name itself, and the register doesn't apply. A symbol declared further out is
// hidden by the arguments object, and so is a name without a symbol.
std::optional<std::uint32_t> arguments_register_applies(const CompileContext& ctx, SymbolId symbol) {
  if (!ctx.arguments_register) return std::nullopt;
  if (symbol.has()) {
    const sem::ScopingTables& s = ctx.tables->scoping;
    ScopeId scope = s.symbol_scope(symbol);
    while (true) {
      if (scope == ctx.arguments_scope) return std::nullopt;
      ScopeId parent = s.scope_parent(scope);
      if (!parent.has() || parent == scope) break;
      scope = parent;
    }
  }
  return ctx.arguments_register;
}

// The tests run from the most specific place outwards: the arguments register, names no scope
// declares, local slots, and last the environments. A reference the analysis didn't number, or a
// context without tables, gets the lookup by name, which assumes nothing about the scopes.
BindingClass classify_reference(const azu::IdentifierReference& reference, CompileContext& ctx) {
  auto make = [](BindingClassKind kind) {
    BindingClass c;
    c.kind = kind;
    return c;
  };
  if (!reference.reference_id.has() || ctx.tables == nullptr) return make(BindingClassKind::ResolveWithCache);
  const sem::SemanticTables& tables = *ctx.tables;
  const sem::ScopingTables& s = tables.scoping;
  const sem::ReferenceRecord& r = s.reference(reference.reference_id);
  if (reference.name == "arguments") {
    if (std::optional<std::uint32_t> slot = arguments_register_applies(ctx, r.symbol)) {
      BindingClass c = make(BindingClassKind::LocalSlot);
      c.slot = *slot;
      return c;
    }
  }
  ScopeId root = ScopeId::from_index(0);
  // The analysis binds no symbol for a function's arguments object: an
  // unresolved `arguments` inside an ordinary function (an arrow's included)
  // is that function's binding, found by name at run time.
  if (!r.symbol.has() && reference.name == "arguments" && inside_ordinary_function(tables, tables.nodes.scope(r.node))) {
    return make(BindingClassKind::Resolve);
  }
  if (!r.symbol.has()) {
    // Names given from outside the source come before the globals. Both apply only if no with or
    // by-name scope lies on the way to the root, as such a scope might supply the name instead.
    if (ctx.free_names != nullptr && scope_chain_is_plain(tables, r.node, root, &ctx)) {
      if (const BindingClass* outer = ctx.free_names->find(reference.name)) return *outer;
    }
    if (ctx.global_rooted && scope_chain_is_plain(tables, r.node, root, &ctx)) {
      return make(BindingClassKind::GlobalSite);
    }
    return make(BindingClassKind::ResolveWithCache);
  }
  SymbolId symbol = r.symbol;
  std::uint32_t bits = s.symbol_bits_of(symbol);
  ScopeId home = s.symbol_scope(symbol);
  if (const LocalBinding* local = find_local_binding(ctx, symbol, kLocalSlotBinding)) {
    BindingClass c = make(BindingClassKind::LocalSlot);
    c.slot = local->slot;
    c.is_mutable = !is_constant(bits);
    c.slot_name = local->name;
    NodeId declaration = s.symbol_node(symbol);
    if (r.node == declaration) fatal_unreachable();
    // Node numbers stand for source order here. `x; let x;` is a dead-zone read, whereas for a var
    // it is a normal read of the slot.
    bool before = r.node.index() < declaration.index();
    if (is_block_scoped(bits) && before) return make(BindingClassKind::Uninitialized);
    bool parameter = tables.nodes.kind(tables.nodes.parent(declaration)) == NodeKind::FormalParameters ||
                     tables.nodes.kind(declaration) == NodeKind::FormalParameter;
    // Parameters are initialised from left to right, so in `(a = b, b)` the first `b` is read too
    // early even though it isn't block scoped.
    if (!is_block_scoped(bits) && parameter && before) return make(BindingClassKind::Uninitialized);
    // A declaration whose node sits outside the home scope, such as a var in an inner block, has
    // no dead zone, and neither has an earlier reference that passed the two tests above.
    if (tables.nodes.scope(declaration) != home || before) return c;
    // What is left is a later reference inside its own declaration, such as `let a = a`.
    if ((is_block_scoped(bits) || parameter) && is_ancestor(tables.nodes, declaration, r.node) &&
        reads_before_own_initialisation(tables, r.node, declaration, s.symbol_span(symbol))) {
      return make(BindingClassKind::Uninitialized);
    }
    return c;
  }
  bool plain = scope_chain_is_plain(tables, r.node, home, &ctx);
  auto site = [&] {
    BindingClass c = make(BindingClassKind::BindingSite);
    // A kept capture has a slot beside its environment binding. Its number goes into a 16-bit
    // field, so a larger one is left out and the reference works without it.
    if (const LocalBinding* kept = find_local_binding(ctx, symbol, kKeptCaptureBinding); kept && kept->slot < 65536) {
      c.cached_slot = static_cast<std::uint16_t>(kept->slot);
    }
    return c;
  };
  bool top = (s.scope_flags(home) & sem::scope_bits::ProgramScope) != 0 || home == root;
  // Inside its class a class name means the class scope's own binding,
  // found through the environments rather than the global one.
  bool inside_class = (bits & sem::symbol_bits::ClassBinding) != 0 &&
                      is_ancestor(tables.nodes, s.symbol_node(symbol), r.node);
  // Bindings of functions and blocks, and a class name seen from inside the class, use a site when
  // the way is plain. With a with or by-name scope between, the name has to be looked up each
  // time.
  if (!top || inside_class) return plain ? site() : make(BindingClassKind::Resolve);
  bool var_like = is_var_or_function(bits);
  // From here on the name is declared at the top level. Var and function names take the cached
  // lookup; lexical ones take the lookup without a cache.
  if (!plain) return make(var_like ? BindingClassKind::ResolveWithCache : BindingClassKind::Resolve);
  if (ctx.global_rooted) {
    BindingClass c = make(BindingClassKind::GlobalSite);
    // Tells the global site whether the name is a let, const or class binding rather than a var or
    // function.
    c.lexical = !var_like;
    return c;
  }
  // When the context isn't rooted in the global environment, a lexical name is reached through a
  // binding site like a name in a function.
  return var_like ? make(BindingClassKind::ResolveWithCache) : site();
}

Value binding_name_value(CompileContext& ctx, std::string_view name) { return string_from_text(ctx.agent->heap, name); }

PropertyKey binding_name_key(CompileContext& ctx, std::string_view name) {
  return PropertyKey::from_value_unchecked(binding_name_value(ctx, name));
}

// Slots and uninitialised names emit no instruction here; their result carries what the later read
// or write needs. The other kinds either reserve a site or emit a resolve, so this must be called
// at the point where the name is to be looked up.
ExpressionResult emit_binding_reference(const BindingClass& binding, CompileContext& ctx, std::string_view name) {
  switch (binding.kind) {
    case BindingClassKind::LocalSlot:
      return ExpressionResult::index(binding.slot, binding.is_mutable,
                                     binding.slot_name ? *binding.slot_name : binding_name_value(ctx, name));
    case BindingClassKind::Uninitialized: return ExpressionResult::uninitialized(name);
    case BindingClassKind::BindingSite: {
      // Sites can run out. The case then falls through to the plain lookup by name, which gives
      // the same binding, so the order of these cases matters.
      if (std::optional<std::uint32_t> site = binding_site_add(ctx)) {
        return ExpressionResult::site_binding(binding_name_value(ctx, name), static_cast<std::uint16_t>(*site),
                                              binding.cached_slot.has_value(), binding.cached_slot.value_or(0));
      }
      [[fallthrough]];
    }
    case BindingClassKind::Resolve: {
      PropertyKey key = binding_name_key(ctx, name);
      emit_instruction_with_identifier(ctx, Op::ResolveBinding, key);
      return ExpressionResult::stack(key.as_value());
    }
    case BindingClassKind::GlobalSite: {
      // Without a free site this falls through to the cached lookup, past the uncached one.
      if (std::optional<std::uint32_t> site = binding_site_add(ctx)) {
        return ExpressionResult::site_global(binding_name_value(ctx, name), static_cast<std::uint16_t>(*site),
                                             binding.lexical);
      }
      [[fallthrough]];
    }
    case BindingClassKind::ResolveWithCache: {
      PropertyKey key = binding_name_key(ctx, name);
      emit_instruction_with_identifier_and_cache(ctx, Op::ResolveBindingWithCache, key,
                                                 property_lookup_cache_for_key(*ctx.agent, key));
      return ExpressionResult::cached_binding(key.as_value());
    }
  }
  fatal_unreachable();
}

ExpressionResult classify_identifier_reference(const azu::IdentifierReference& reference, CompileContext& ctx) {
  return emit_binding_reference(classify_reference(reference, ctx), ctx, reference.name);
}

// Serves the names that declarations bind, not the references that read them, so there is no
// dead-zone test: giving the name its first value is what the caller is about to do.
ExpressionResult semantic_symbol_reference_resolve(const azu::BindingIdentifier& identifier, CompileContext& ctx) {
  if (!identifier.symbol_id.has()) engine_fatal("binding identifier without a symbol id");
  BindingClass c;
  if (const LocalBinding* local = find_local_binding(ctx, identifier.symbol_id, kLocalSlotBinding)) {
    c.kind = BindingClassKind::LocalSlot;
    c.slot = local->slot;
  } else {
    const sem::ScopingTables& s = ctx.tables->scoping;
    ScopeId home = s.symbol_scope(identifier.symbol_id);
    bool top = (s.scope_flags(home) & sem::scope_bits::ProgramScope) != 0;
    // A function's or block's binding named where no with or direct eval
    // comes between: a binding site, so that each run after the first finds
    // it by its place rather than by a lookup of its name. A binding whose
    // value a kept-capture slot mirrors is left to the lookup.
    if (!top && home != ScopeId::from_index(0) && identifier.node_id != azu::kUnsetNodeId &&
        find_local_binding(ctx, identifier.symbol_id, kKeptCaptureBinding) == nullptr &&
        scope_chain_is_plain(*ctx.tables, identifier.node_id, home, &ctx)) {
      c.kind = BindingClassKind::BindingSite;
      return emit_binding_reference(c, ctx, identifier.name);
    }
    c.kind = top && is_var_or_function(s.symbol_bits_of(identifier.symbol_id)) ? BindingClassKind::ResolveWithCache
                                                                              : BindingClassKind::Resolve;
    // A script's var binding named where no with or direct eval comes
    // between: the global site, resolved here (before any initialiser runs)
    // as an assignment to the name would be.
    if (c.kind == BindingClassKind::ResolveWithCache && ctx.global_rooted && identifier.node_id != azu::kUnsetNodeId &&
        scope_chain_is_plain(*ctx.tables, identifier.node_id, ScopeId::from_index(0), &ctx)) {
      c.kind = BindingClassKind::GlobalSite;
      ExpressionResult r = emit_binding_reference(c, ctx, identifier.name);
      // No site was free, and the cached lookup has already been emitted by the call above, so its
      // result is returned as it stands.
      if (r.kind != ResultKind::SiteGlobalReference) return r;
      emit_instruction_with_site(ctx, Op::ResolveGlobalAtSite, PropertyKey::from_value_unchecked(r.name), r.site);
      return ExpressionResult::site_resolved(r.name, r.site);
    }
  }
  return emit_binding_reference(c, ctx, identifier.name);
}

// A var or function name of a function or block, with neither a slot nor a kept capture and a
// plain way to its scope, gets a binding site.
ExpressionResult var_declarator_reference_resolve(const azu::BindingIdentifier& identifier, CompileContext& ctx) {
  const sem::ScopingTables& s = ctx.tables->scoping;
  const SymbolId symbol = identifier.symbol_id;
  if (symbol.has() && identifier.node_id != azu::kUnsetNodeId &&
      find_local_binding(ctx, symbol, kLocalSlotBinding) == nullptr &&
      find_local_binding(ctx, symbol, kKeptCaptureBinding) == nullptr && is_var_or_function(s.symbol_bits_of(symbol))) {
    const ScopeId home = s.symbol_scope(symbol);
    if ((s.scope_flags(home) & sem::scope_bits::ProgramScope) == 0 && home != ScopeId::from_index(0) &&
        scope_chain_is_plain(*ctx.tables, identifier.node_id, home, &ctx)) {
      BindingClass c;
      c.kind = BindingClassKind::BindingSite;
      return emit_binding_reference(c, ctx, identifier.name);
    }
  }
  // The remaining cases, slots and top-level names among them, follow the rules for any declared
  // name, which also stop fatally on an identifier without a symbol.
  return semantic_symbol_reference_resolve(identifier, ctx);
}

// Says only that a slot exists. A name in its dead zone answers true as well, so a caller that
// reads the slot has to classify the reference first.
bool identifier_is_local_slot(const CompileContext& ctx, const azu::Expression& expression) {
  if (expression.tag != azu::expr_tag::IdentifierReference || ctx.tables == nullptr) return false;
  const auto* reference = expression.as<azu::IdentifierReference>();
  if (!reference->reference_id.has()) return false;
  const sem::ReferenceRecord& r = ctx.tables->scoping.reference(reference->reference_id);
  if (reference->name == "arguments" && arguments_register_applies(ctx, r.symbol)) return true;
  return r.symbol.has() && find_local_binding(ctx, r.symbol, kLocalSlotBinding) != nullptr;
}

// Gives the slot when nothing inside `span` writes the local, so the caller may read it after that
// code instead of before. `a.x = b` gets the slot, `a.x = a++` doesn't. An `arguments` register
// without a symbol gets no answer even though identifier_is_local_slot accepts it.
std::optional<std::uint32_t> local_slot_if_not_written_within(CompileContext& ctx, const azu::Expression& expression,
                                                              azu::Span span) {
  if (expression.tag != azu::expr_tag::IdentifierReference || ctx.tables == nullptr) return std::nullopt;
  const auto* reference = expression.as<azu::IdentifierReference>();
  if (!reference->reference_id.has()) return std::nullopt;
  const sem::ScopingTables& s = ctx.tables->scoping;
  SymbolId symbol = s.reference(reference->reference_id).symbol;
  if (!symbol.has()) return std::nullopt;
  const LocalBinding* local = find_local_binding(ctx, symbol, kLocalSlotBinding);
  if (local == nullptr) return std::nullopt;
  auto order = [](azu::Span a, azu::Span b) { return a.start != b.start ? a.start < b.start : a.end < b.end; };
  // The write positions of a symbol are gathered and sorted on the first question about it and
  // kept in the context, so later questions cost only a binary search.
  auto [it, fresh] = ctx.write_spans.try_emplace(symbol.index());
  std::vector<azu::Span>& spans = it->second;
  if (fresh) {
    for (azu::ReferenceId id : s.symbol_references(symbol)) {
      const sem::ReferenceRecord& r = s.reference(id);
      if ((r.flags & sem::access::Write) != 0) spans.push_back(ctx.tables->nodes.item(r.node)->span);
    }
    std::sort(spans.begin(), spans.end(), order);
    spans.shrink_to_fit();
  }
  // The first write starting inside the span decides.
  auto first = std::lower_bound(spans.begin(), spans.end(), azu::Span{span.start, 0}, order);
  // With writes at 5..6 and 20..21, the span 10..25 starts the search at 20 and refuses the slot,
  // because 21 lies inside; the span 10..18 stops at once, as 20 is past its end. A write that
  // starts inside but ends beyond the span isn't part of it and is passed over.
  for (auto w = first; w != spans.end() && w->start <= span.end; ++w) {
    if (w->end <= span.end) return std::nullopt;
  }
  return local->slot;
}

namespace {

// The names of one block share one environment, opened by the first name that needs it. The record
// doubles as the sign that it is already open, so a block whose names all fit in slots opens none.
void enter_environment_once(CompileContext& ctx, BlockScopeRecords& records) {
  if (std::find(records.begin(), records.end(), kRecordEnvironment) != records.end()) return;
  enter_declarative_environment(ctx);
  records.push_back(kRecordEnvironment);
}

// The slot and its record are added together, so the records list what was added in the order it
// happened.
void push_undefined_slot(CompileContext& ctx, BlockScopeRecords& records, const azu::BindingIdentifier& id) {
  push_local_binding(ctx, id.symbol_id, binding_name_value(ctx, id.name), false);
  records.push_back(kRecordSlot);
}

void emit_create(CompileContext& ctx, const azu::BindingIdentifier& id, bool constant) {
  emit_instruction_with_identifier(ctx, constant ? Op::CreateImmutableBinding : Op::CreateMutableBinding,
                                   binding_name_key(ctx, id.name));
}

// A binding without a symbol can't be looked up in the tables, and guessing a place could split
// one name between a slot and an environment, so this stops fatally.
bool needs_environment(CompileContext& ctx, const azu::BindingIdentifier& id) {
  if (!id.symbol_id.has()) engine_fatal("binding identifier without a symbol id");
  return scoping_find_symbol_binding(*ctx.tables, id.symbol_id, &ctx);
}

}  // namespace

// Returns true when the name went into the environment, which bind_for_let_name uses to learn
// which names need copying.
bool create_block_binding_or_slot(CompileContext& ctx, BlockScopeRecords& records, const azu::BindingIdentifier& id,
                                  bool constant) {
  if (!needs_environment(ctx, id)) {
    push_undefined_slot(ctx, records, id);
    return false;
  }
  enter_environment_once(ctx, records);
  emit_create(ctx, id, constant);
  return true;
}

void bind_static_block_var_name(CompileContext& ctx, BlockScopeRecords& records, std::vector<std::string_view>& seen,
                                const azu::BindingIdentifier& id) {
  // A var may be declared repeatedly, as in `static { var a; var a; }`, but it is one binding, so
  // only the first occurrence creates anything.
  if (std::find(seen.begin(), seen.end(), id.name) != seen.end()) return;
  seen.push_back(id.name);
  if (!needs_environment(ctx, id)) {
    push_undefined_slot(ctx, records, id);
    return;
  }
  enter_environment_once(ctx, records);
  // A var can be read before its declaration runs, so it gets undefined at once. The lexical names
  // stay uninitialised until their declaration.
  emit_initialize_named_undefined(ctx, binding_name_key(ctx, id.name), true);
}

// Opens no environment itself: the binding is created in the current one, so the caller must have
// entered the block's environment first if a name needs it.
void bind_static_block_lexical_name(CompileContext& ctx, BlockScopeRecords& records, const azu::BindingIdentifier& id,
                                    bool constant) {
  if (needs_environment(ctx, id)) {
    emit_create(ctx, id, constant);
  } else {
    push_undefined_slot(ctx, records, id);
  }
}

// The result isn't used because a const can't change between iterations, so there is nothing to
// carry over.
void bind_for_const_name(CompileContext& ctx, BlockScopeRecords& records, const azu::BindingIdentifier& id) {
  create_block_binding_or_slot(ctx, records, id, true);
}

// Each iteration of a for loop with `let` has its own bindings, so the names in an environment are
// collected for their values to be carried into the next one. Names in slots aren't captured and
// need no copy.
void bind_for_let_name(CompileContext& ctx, BlockScopeRecords& records, std::vector<std::string_view>& copied,
                       const azu::BindingIdentifier& id) {
  if (create_block_binding_or_slot(ctx, records, id, false)) copied.push_back(id.name);
}

// Here the iteration's value is already in the result, and the binding takes it straight away. The
// flag passed for the slot differs from push_undefined_slot for that reason.
void bind_for_in_of_identifier(CompileContext& ctx, BlockScopeRecords& records, const azu::BindingIdentifier& id,
                               bool constant) {
  if (!needs_environment(ctx, id)) {
    push_local_binding(ctx, id.symbol_id, binding_name_value(ctx, id.name), true);
    records.push_back(kRecordSlot);
    return;
  }
  // Only one name is bound, so the environment is entered without asking whether one is open. The
  // binding is created first, then resolved, then initialised; resolving before creating could
  // find an outer binding of the same name.
  enter_declarative_environment(ctx);
  records.push_back(kRecordEnvironment);
  emit_create(ctx, id, constant);
  emit_instruction_with_identifier(ctx, Op::ResolveBinding, binding_name_key(ctx, id.name));
  emit_instruction(ctx, Op::InitializeReferencedBinding);
}

// Only creates the bindings. A pattern's names get their values when the pattern is taken apart,
// so unlike the single identifier nothing is initialised here.
void bind_for_in_of_pattern_name(CompileContext& ctx, BlockScopeRecords& records, const azu::BindingIdentifier& id,
                                 bool constant) {
  create_block_binding_or_slot(ctx, records, id, constant);
}

}  // namespace kelvo
