// Scopes, symbols, references and the bindings that connect them.
#pragma once

#include <cstdint>
#include <memory>
#include <string_view>
#include <unordered_map>
#include <unordered_set>
#include <utility>
#include <vector>

#include "kelvo-safe/azu/azu_index/index.h"
#include "kelvo-safe/azu/azu_span/span.h"

namespace kelvo::azu::semantic {

namespace scope_bits {
enum : uint16_t {
  StrictCode = 0x1, ProgramScope = 0x2, FunctionScope = 0x4, ArrowScope = 0x8, StaticBlockScope = 0x10,
  ConstructorScope = 0x40, GetterScope = 0x80, SetterScope = 0x100, CatchScope = 0x200, HasDirectEval = 0x400,
  ResolvesByName = 0x800, WithScope = 0x1000,
};
// HasDirectEval: the scope or one inside it calls a direct eval, so its
// bindings stay reachable by name. ResolvesByName: the scope calls a direct
// eval or lies between such a call and the var scope the eval declares into,
// so a name read in it (or in a scope inside it) may be an eval's var.
// The scopes var declarations land in.
inline constexpr uint16_t VarScopes = ProgramScope | FunctionScope | StaticBlockScope;
}
namespace symbol_bits {
enum : uint32_t {
  VarBinding = 0x1, LexicalBinding = 0x2, ConstBinding = 0x4, ClassBinding = 0x8, CatchBinding = 0x10,
  FunctionBinding = 0x20, ImportBinding = 0x40,
};
// The kinds a reading or writing reference accepts (0x400 to 0x8000 only
// come from type syntax).
inline constexpr uint32_t kValue = 0x9C6B;
}
namespace access {
enum : uint8_t { Read = 1, Write = 2, Type = 4 };
}

// ---- hashing ----
// Name-keyed maps hash with one process-wide keyed hash. The embedding seeds
// it once, before the first analysis, from the platform's random bytes.
void semantic_seed_name_hash(uint64_t k0, uint64_t k1);
uint64_t hash_name(std::string_view name);
struct NameHash {
  size_t operator()(std::string_view name) const { return static_cast<size_t>(hash_name(name)); }
};
struct IdHash {
  template <class Tag>
  size_t operator()(NonMaxId<Tag> id) const {
    return static_cast<size_t>((uint64_t{id.raw()} * 0x9E3779B97F4A7C15ull) >> 16);
  }
  size_t operator()(uint32_t id) const { return static_cast<size_t>((uint64_t{id} * 0x9E3779B97F4A7C15ull) >> 16); }
};
template <class V>
using NameMap = std::unordered_map<std::string_view, V, NameHash>;
template <class K, class V>
using IdMap = std::unordered_map<K, V, IdHash>;
template <class K>
using IdSet = std::unordered_set<K, IdHash>;

// One scope's names. Most scopes bind a handful of names: those stay in
// order in the map's own record (two) or in a small block (up to kInline),
// each compared by its name in the symbol table (`names`, which every
// entry's symbol is named by); past kInline entries an open-addressed table
// of the symbols takes over, probed linearly by the name's hash and filled
// to at most three quarters, so that a scope of many names holds about six
// bytes per name rather than a hash node each. The record takes 16 bytes,
// so that a scope without names costs no more.
using SymbolNames = std::vector<std::string_view>;
class BindingMap {
 public:
  static constexpr size_t kInline = 8;
  BindingMap() = default;
  BindingMap(BindingMap&& other) noexcept : size_(other.size_), capacity_(other.capacity_), store_(other.store_) {
    other.size_ = 0;
    other.capacity_ = 0;
  }
  BindingMap& operator=(BindingMap&& other) noexcept {
    if (this != &other) {
      release();
      size_ = other.size_;
      capacity_ = other.capacity_;
      store_ = other.store_;
      other.size_ = 0;
      other.capacity_ = 0;
    }
    return *this;
  }
  BindingMap(const BindingMap&) = delete;
  BindingMap& operator=(const BindingMap&) = delete;
  ~BindingMap() { release(); }

  bool empty() const { return size() == 0; }
  size_t size() const { return size_; }
  const SymbolId* find(std::string_view name, const SymbolNames& names) const;
  // Inserts or replaces; `symbol` is named `name`.
  void set(std::string_view name, SymbolId symbol, const SymbolNames& names);
  // Removes the name; answers the symbol it had, none when absent.
  SymbolId remove(std::string_view name, const SymbolNames& names);
  template <class F>
  void for_each(F&& f, const SymbolNames& names) const {
    if (hashed()) {
      const uint32_t room = table_room();
      for (uint32_t i = 1; i <= room; ++i) {
        if (store_.table[i].has()) f(names[store_.table[i].index()], store_.table[i]);
      }
    } else {
      const SymbolId* entries = small_entries();
      for (uint32_t i = 0; i < size_; ++i) f(names[entries[i].index()], entries[i]);
    }
  }

 private:
  static constexpr uint32_t kInRecord = 2;
  static constexpr uint32_t kHashed = 0xFFFFFFFFu;
  bool hashed() const { return capacity_ == kHashed; }
  const SymbolId* small_entries() const { return capacity_ == 0 ? store_.entries : store_.block; }
  SymbolId* small_entries() { return capacity_ == 0 ? store_.entries : store_.block; }
  // The table's slot count (a power of two), kept in its first word.
  uint32_t table_room() const { return store_.table[0].raw(); }
  // The slot of `name` in the table, or the empty slot where it would go.
  uint32_t table_slot(std::string_view name, const SymbolNames& names) const;
  // Moves every entry into a fresh table of `room` slots.
  void rehash(uint32_t room, const SymbolNames& names);
  void release();
  union Store {
    SymbolId entries[kInRecord];
    SymbolId* block;
    // Slot 0 holds the room; slots 1..room the symbols (none: empty).
    SymbolId* table;
    Store() : entries{} {}
  };
  // The number of entries, in either form.
  uint32_t size_ = 0;
  // 0: the entries sit in the record; kHashed: the table; else the block's room.
  uint32_t capacity_ = 0;
  Store store_;
};
static_assert(sizeof(BindingMap) == 16);

// A reference's scope is its node's (`NodeTable::scope`).
struct ReferenceRecord {
  NodeId node;
  SymbolId symbol;
  // The next reference bound to the same symbol, in the order they were bound.
  ReferenceId next_bound;
  uint8_t flags = 0;
};

// The references bound to one symbol, in the order they were bound: a chain
// through the reference records, so a symbol holds two ids rather than a list.
class BoundReferences {
 public:
  class iterator {
   public:
    iterator(const std::vector<ReferenceRecord>* records, ReferenceId at) : records_(records), at_(at) {}
    ReferenceId operator*() const { return at_; }
    iterator& operator++() {
      at_ = (*records_)[at_.index()].next_bound;
      return *this;
    }
    friend bool operator==(const iterator& a, const iterator& b) { return a.at_ == b.at_; }

   private:
    const std::vector<ReferenceRecord>* records_;
    ReferenceId at_;
  };
  BoundReferences(const std::vector<ReferenceRecord>& records, ReferenceId first) : records_(&records), first_(first) {}
  iterator begin() const { return iterator(records_, first_); }
  iterator end() const { return iterator(records_, ReferenceId{}); }
  bool empty() const { return !first_.has(); }
  size_t size() const {
    size_t n = 0;
    for (auto it = begin(); it != end(); ++it) ++n;
    return n;
  }

 private:
  const std::vector<ReferenceRecord>* records_;
  ReferenceId first_;
};

struct Redeclaration {
  Span span;
  uint32_t bits = 0;
  NodeId node;
};

// Names are views of the syntax tree's text rather than copies: the tree
// outlives the analysis and its callers drop the tables together with it.
struct ScopingTables {
  std::vector<Span> symbol_spans;
  std::vector<uint32_t> symbol_bits;
  std::vector<ScopeId> symbol_scopes;
  std::vector<NodeId> symbol_nodes;
  SymbolNames symbol_names;
  uint32_t symbol_count = 0;
  // Per symbol: the first and last of its bound references (none: unused).
  std::vector<ReferenceId> first_bound, last_bound;
  std::vector<ReferenceRecord> references;
  std::vector<ScopeId> scope_parents;
  std::vector<NodeId> scope_nodes;
  std::vector<uint16_t> scope_bits;
  uint32_t scope_count = 0;
  std::vector<BindingMap> bindings;  // per scope
  IdMap<SymbolId, std::vector<Redeclaration>> redeclarations;
  NameMap<std::vector<ReferenceId>> unresolved_names;
  IdSet<SymbolId> no_side_effect_symbols;
  // Sloppy block functions that also set a var-scope binding of their name
  // when their declaration is evaluated: the block's symbol, the var's.
  IdMap<SymbolId, SymbolId> block_function_vars;
  // The var-scope symbols those declarations write.
  IdSet<SymbolId> block_function_targets;
  // Of those, the ones no var or function declaration makes: declared like
  // a `var` without initialiser.
  IdSet<SymbolId> block_function_made_vars;
  // The block symbols of those functions per var scope, in source order.
  IdMap<ScopeId, std::vector<SymbolId>> block_functions_of_var_scope;

  // ---- writers ----
  ScopeId add_scope(ScopeId parent, NodeId node, uint16_t bits);
  SymbolId add_symbol(Span span, std::string_view name, uint32_t bits, ScopeId scope, NodeId node);
  void record_redeclaration(SymbolId symbol, uint32_t bits, NodeId node, Span span);
  // Binds the reference to the symbol when the symbol has a value kind.
  bool add_resolved_reference(ReferenceId reference, SymbolId symbol);
  void transfer_binding(ScopeId from, ScopeId to, std::string_view name);
  void reserve_symbols(uint32_t more);
  void reserve_scopes(uint32_t more);
  // Gives back the lists of the names left unresolved, which a compile,
  // reading each reference's own record, never reads.
  void release_unresolved_names() { NameMap<std::vector<ReferenceId>>().swap(unresolved_names); }

  // ---- readers ----
  uint32_t symbol_bits_of(SymbolId s) const { return symbol_bits[s.index()]; }
  ScopeId symbol_scope(SymbolId s) const { return symbol_scopes[s.index()]; }
  NodeId symbol_node(SymbolId s) const { return symbol_nodes[s.index()]; }
  Span symbol_span(SymbolId s) const { return symbol_spans[s.index()]; }
  std::string_view symbol_name(SymbolId s) const { return symbol_names[s.index()]; }
  BoundReferences symbol_references(SymbolId s) const { return BoundReferences(references, first_bound[s.index()]); }
  // Nothing for a symbol declared once.
  const std::vector<Redeclaration>* symbol_redeclarations(SymbolId s) const;
  const ReferenceRecord& reference(ReferenceId r) const { return references[r.index()]; }
  ScopeId scope_parent(ScopeId s) const { return scope_parents[s.index()]; }
  NodeId scope_node(ScopeId s) const { return scope_nodes[s.index()]; }
  uint16_t scope_flags(ScopeId s) const { return scope_bits[s.index()]; }
};

bool scope_has_binding(const ScopingTables& scoping, ScopeId scope, std::string_view name);
// The symbols of one map in its iteration order; callers that need an order sort.
std::vector<SymbolId> collect_binding_symbols(const BindingMap& map, const SymbolNames& names);

}  // namespace kelvo::azu::semantic
