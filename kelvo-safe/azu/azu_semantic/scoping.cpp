/*
 * Keeps scopes, symbols and references as parallel columns indexed by id, plus one BindingMap per
 * scope from name to symbol. A BindingMap stores only symbol ids and reads their names from the
 * symbol name column, so a symbol must be added there before it is bound, and the same column must
 * be passed to every call. The map starts inside its own record, moves to a heap block as it grows
 * and finally to a hash table. References bound to a symbol form a linked list through the
 * reference records.
 */
#include "kelvo-safe/azu/azu_semantic/scoping.h"

#include <atomic>
#include <cstring>

#include "cstd/cstd.h"
#include "cstd/linear_probe.h"
#include "kelvo-safe/kelvo_meter/fatal.h"

namespace kelvo::azu::semantic {

namespace {

// Until the embedding seeds them, the keys are SipHash's first two words.
std::atomic<uint64_t> g_key0{cstd::kSipHashInit[0]};
std::atomic<uint64_t> g_key1{cstd::kSipHashInit[1]};

}  // namespace

// Has to run before a map turns into a hash table: tables keep no hashes, and a lookup hashes the
// name afresh with the current keys, so new keys would send it to the wrong slots.
void semantic_seed_name_hash(uint64_t k0, uint64_t k1) {
  g_key0.store(k0, std::memory_order_relaxed);
  g_key1.store(k1, std::memory_order_relaxed);
}

// SipHash-1-3 of the name's bytes.
uint64_t hash_name(std::string_view name) {
  return cstd::siphash13(g_key0.load(std::memory_order_relaxed), g_key1.load(std::memory_order_relaxed), name);
}

// ---- BindingMap ----
void BindingMap::release() {
  // Tests hashed() first, because capacity_ then holds the marker kHashed and not a size.
  // Afterwards the map is empty, in its in-record form, and ready for use again.
  if (hashed()) {
    delete[] store_.table;
  } else if (capacity_ != 0) {
    delete[] store_.block;
  }
  size_ = 0;
  capacity_ = 0;
  store_.entries[0] = SymbolId{};
  store_.entries[1] = SymbolId{};
}

namespace {

// The table's probe over slots 1..room, each entry hashed by its name.
auto binding_probe(SymbolId* table, const SymbolNames& names) {
  // table[0] is no entry: it carries the number of slots as a raw id. The probe starts at table +
  // 1, so its positions are one lower than the indexes into `table`.
  return cstd::LinearProbe(
      table + 1, table[0].raw(), [](SymbolId at) { return !at.has(); },
      [&names](SymbolId at) { return hash_name(names[at.index()]); });
}

}  // namespace

// Gives the index of the entry called `name` or, if there is none, of the free slot where it would
// go; callers tell the two apart with has().
uint32_t BindingMap::table_slot(std::string_view name, const SymbolNames& names) const {
  return 1 + binding_probe(store_.table, names).find(hash_name(name), [&](SymbolId at) {
           return names[at.index()] == name;
         });
}

void BindingMap::rehash(uint32_t room, const SymbolNames& names) {
  // Value-initialised, so every slot starts out empty; the extra element is the header.
  auto* fresh = new SymbolId[room + 1]();
  fresh[0] = SymbolId::from_raw(room);
  const auto probe = binding_probe(fresh, names);
  if (hashed()) {
    for (uint32_t i = 1; i <= table_room(); ++i) {
      if (store_.table[i].has()) probe.place(store_.table[i]);
    }
  } else {
    const SymbolId* entries = small_entries();
    for (uint32_t i = 0; i < size_; ++i) probe.place(entries[i]);
  }
  // release() resets size_ and overwrites store_, so the size is saved and the new table installed
  // only after it. The old entries were copied out above, before their storage goes.
  const uint32_t size = size_;
  release();
  store_.table = fresh;
  capacity_ = kHashed;
  size_ = size;
}

// The result points into the map's own storage, so a later set or remove may move, overwrite or
// free what it refers to.
const SymbolId* BindingMap::find(std::string_view name, const SymbolNames& names) const {
  if (!hashed()) {
    const SymbolId* entries = small_entries();
    for (uint32_t i = 0; i < size_; ++i) {
      if (names[entries[i].index()] == name) return &entries[i];
    }
    return nullptr;
  }
  const SymbolId* at = &store_.table[table_slot(name, names)];
  return at->has() ? at : nullptr;
}

// Binds `name`, replacing an earlier symbol of that name without changing the size. `name` must
// equal the recorded name of `symbol`, since later lookups and rehashes compare and hash the
// recorded one.
void BindingMap::set(std::string_view name, SymbolId symbol, const SymbolNames& names) {
  if (!hashed()) {
    SymbolId* entries = small_entries();
    for (uint32_t i = 0; i < size_; ++i) {
      if (names[entries[i].index()] == name) {
        entries[i] = symbol;
        return;
      }
    }
    uint32_t room = capacity_ == 0 ? kInRecord : capacity_;
    if (size_ < room) {
      entries[size_++] = symbol;
      return;
    }
    if (size_ < kInline) {
      // The entries move to a block twice the room (4, then kInline).
      uint32_t grown = room * 2 < kInline ? room * 2 : static_cast<uint32_t>(kInline);
      // Filled before release(), because `entries` may point into store_ itself, which release()
      // overwrites.
      auto* block = new SymbolId[grown];
      for (uint32_t i = 0; i < size_; ++i) block[i] = entries[i];
      block[size_] = symbol;
      uint32_t size = size_ + 1;
      release();
      store_.block = block;
      capacity_ = grown;
      size_ = size;
      return;
    }
    // The small form is full and the name is new. The entries move to a table with four times
    // kInline slots, and the code below then inserts the symbol there.
    rehash(4 * kInline, names);
  }
  uint32_t slot = table_slot(name, names);
  if (store_.table[slot].has()) {
    store_.table[slot] = symbol;
    return;
  }
  // Keeps the table at most three quarters full, so probing meets a free slot. With 32 slots the
  // 24th entry still fits (96 > 96 is false), while the 25th doubles the table first. The 64-bit
  // arithmetic keeps the products from wrapping.
  if (4 * (uint64_t{size_} + 1) > 3 * uint64_t{table_room()}) {
    if (table_room() > (UINT32_MAX >> 2)) kelvo::fatal("capacity exceeds index type range");
    rehash(2 * table_room(), names);
    // Every entry may have moved in the new table, so the slot found earlier no longer applies.
    slot = table_slot(name, names);
  }
  store_.table[slot] = symbol;
  ++size_;
}

// Returns the symbol that was bound, or an empty id if the name was not. In the small form the
// later entries shift down, so their order is kept.
SymbolId BindingMap::remove(std::string_view name, const SymbolNames& names) {
  if (!hashed()) {
    SymbolId* entries = small_entries();
    for (uint32_t i = 0; i < size_; ++i) {
      if (names[entries[i].index()] == name) {
        SymbolId s = entries[i];
        for (uint32_t j = i + 1; j < size_; ++j) entries[j - 1] = entries[j];
        --size_;
        return s;
      }
    }
    return {};
  }
  const uint32_t slot = table_slot(name, names);
  const SymbolId s = store_.table[slot];
  if (!s.has()) return {};
  // Slots count from 1 and probe positions from 0, hence the subtraction. The symbol was copied
  // beforehand, as this vacates its slot.
  binding_probe(store_.table, names).erase(slot - 1);
  // An emptied table gives way to the small form again.
  if (--size_ == 0) release();
  return s;
}

// ---- ScopingTables ----
ScopeId ScopingTables::add_scope(ScopeId parent, NodeId node, uint16_t bits) {
  if (scope_count >= UINT32_MAX) kelvo::fatal("capacity exceeds index type range");
  ScopeId id = ScopeId::from_index(scope_count);
  scope_parents.push_back(parent);
  scope_nodes.push_back(node);
  scope_bits.push_back(bits);
  ++scope_count;
  return id;
}

// All seven columns grow together, so that one id indexes each of them. The name is kept as a
// view, so its text must outlive the tables. The symbol is not bound in a scope's map here.
SymbolId ScopingTables::add_symbol(Span span, std::string_view name, uint32_t bits, ScopeId scope, NodeId node) {
  if (symbol_count >= UINT32_MAX) kelvo::fatal("capacity exceeds index type range");
  SymbolId id = SymbolId::from_index(symbol_count);
  symbol_names.push_back(name);
  first_bound.emplace_back();
  last_bound.emplace_back();
  symbol_spans.push_back(span);
  symbol_bits.push_back(bits);
  symbol_scopes.push_back(scope);
  symbol_nodes.push_back(node);
  ++symbol_count;
  return id;
}

void ScopingTables::record_redeclaration(SymbolId symbol, uint32_t bits, NodeId node, Span span) {
  auto [it, fresh] = redeclarations.try_emplace(symbol);
  // The first redeclaration also records the original declaration as entry 0. Its flags are read
  // at that moment, so flags merged into the symbol beforehand would appear in that entry.
  if (fresh) it->second.push_back({symbol_span(symbol), symbol_bits_of(symbol), symbol_node(symbol)});
  it->second.push_back({span, bits, node});
}

// Binds only a reference that reads or writes, and only to a symbol with a value flag; otherwise
// it returns false and changes nothing. Bind a reference at most once: binding the list's last one
// again would link it to itself.
bool ScopingTables::add_resolved_reference(ReferenceId reference, SymbolId symbol) {
  ReferenceRecord& r = references[reference.index()];
  if (!(r.flags & (access::Read | access::Write)) || !(symbol_bits_of(symbol) & symbol_bits::kValue)) return false;
  r.symbol = symbol;
  r.flags &= static_cast<uint8_t>(~access::Type);
  ReferenceId& last = last_bound[symbol.index()];
  // Appends in constant time and keeps binding order. If references 3 and 7 bind to a fresh
  // symbol, first_bound becomes 3, the next_bound of 3 becomes 7, and last_bound ends at 7.
  if (last.has()) {
    references[last.index()].next_bound = reference;
  } else {
    first_bound[symbol.index()] = reference;
  }
  last = reference;
  return true;
}

// Does nothing if `from` lacks the name, and replaces a binding of that name already in `to`. Only
// the maps change: the symbol's own scope column keeps its value.
void ScopingTables::transfer_binding(ScopeId from, ScopeId to, std::string_view name) {
  SymbolId s = bindings[from.index()].remove(name, symbol_names);
  if (s.has()) bindings[to.index()].set(name, s, symbol_names);
}

void ScopingTables::reserve_symbols(uint32_t more) {
  // Adds in 64 bits, so a sum beyond the id range is caught instead of wrapping to a small
  // reservation.
  if (uint64_t{symbol_count} + more > UINT32_MAX) kelvo::fatal("capacity exceeds index type range");
  symbol_spans.reserve(symbol_count + more);
  symbol_bits.reserve(symbol_count + more);
  symbol_scopes.reserve(symbol_count + more);
  symbol_nodes.reserve(symbol_count + more);
  symbol_names.reserve(symbol_count + more);
  first_bound.reserve(symbol_count + more);
  last_bound.reserve(symbol_count + more);
}

void ScopingTables::reserve_scopes(uint32_t more) {
  if (uint64_t{scope_count} + more > UINT32_MAX) kelvo::fatal("capacity exceeds index type range");
  scope_parents.reserve(scope_count + more);
  scope_nodes.reserve(scope_count + more);
  scope_bits.reserve(scope_count + more);
  bindings.reserve(scope_count + more);
}

const std::vector<Redeclaration>* ScopingTables::symbol_redeclarations(SymbolId s) const {
  if (redeclarations.empty()) return nullptr;
  auto it = redeclarations.find(s);
  return it == redeclarations.end() ? nullptr : &it->second;
}

bool scope_has_binding(const ScopingTables& scoping, ScopeId scope, std::string_view name) {
  const BindingMap& map = scoping.bindings[scope.index()];
  return !map.empty() && map.find(name, scoping.symbol_names) != nullptr;
}

// The symbols come in the map's walking order, so a caller that needs a fixed order has to sort
// them.
std::vector<SymbolId> collect_binding_symbols(const BindingMap& map, const SymbolNames& names) {
  std::vector<SymbolId> out;
  out.reserve(map.size());
  map.for_each([&](std::string_view, SymbolId s) { out.push_back(s); }, names);
  return out;
}

}  // namespace kelvo::azu::semantic
