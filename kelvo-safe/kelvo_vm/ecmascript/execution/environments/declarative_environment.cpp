/*
 * Keeps the name-to-value bindings of declarative scopes and makes the heap records that hold
 * them. A lookup goes through name_list_find to a position in the table's entries, and the value
 * and flag words are then read or written there. Additions pass through append_binding or replace
 * an entry in place, and together with deletion they keep the optional hash index in step with the
 * positions. Assignments and reads that script can get wrong answer with a BindingFault for the
 * caller to throw, while a name that had to be bound and is not stops the engine.
 */
#include "kelvo-safe/kelvo_vm/ecmascript/execution/environments/declarative_environment.h"

#include <limits>

#include "kelvo-safe/kelvo_vm/ecmascript/execution/environments/environment_records.h"
#include "kelvo-safe/kelvo_vm/engine/fatal.h"
#include "kelvo-safe/kelvo_vm/heap/heap.h"

namespace kelvo {

namespace {

constexpr std::uint32_t kStrictBit = kBindingStrictBit;
constexpr std::uint32_t kMutableBit = kBindingMutableBit;
constexpr std::uint32_t kDeletableBit = kBindingDeletableBit;

// For callers that require the name to be bound. The reference points into the entries, so it must
// not be kept across an append or a delete.
NameEntry& bound_entry(BindingTable& table, Value name) {
  std::optional<std::uint32_t> at = name_list_find(table, name);
  if (!at) engine_fatal("assertion failed: binding is present");
  return table.entries[*at];
}

// Positions are kept in 32 bits: 4294967295 still passes, one more is a fatal stop instead of
// wrapping to 0.
std::uint32_t checked_position(std::size_t position) {
  if (position > std::numeric_limits<std::uint32_t>::max()) declarative_env_too_many_bindings();
  return static_cast<std::uint32_t>(position);
}

}  // namespace

void declarative_env_too_many_bindings() { engine_fatal("too many bindings"); }

BindingFlags binding_flags(const NameEntry& entry) {
  return {(entry.owner[2] & kStrictBit) != 0, (entry.owner[2] & kMutableBit) != 0,
          (entry.owner[2] & kDeletableBit) != 0};
}

// Each flag has its own byte of the third word: strict and mutable together give 0x101. The catch
// parameter bit is never set here, so replacing an entry with one made here also drops that mark.
NameEntry make_binding(Value name, Value value, BindingFlags flags) {
  NameEntry e{name_key_of(name), {}};
  binding_set_value(e, value);
  e.owner[2] = (flags.strict ? kStrictBit : 0) | (flags.mutable_ ? kMutableBit : 0) |
               (flags.deletable ? kDeletableBit : 0);
  return e;
}

void declarative_env_build_index(BindingTable& table, const KeyedHasher& hasher) {
  // Filled aside and moved in at the end, so an earlier index is replaced whole and leaves no
  // stale positions.
  NameListIndex index;
  index.hasher = hasher;
  for (std::size_t i = 0; i < table.entries.size(); ++i) {
    name_list_index_insert_key(index, table.entries[i].key, checked_position(i));
  }
  table.index = std::move(index);
}

void declarative_env_build_index(BindingTable& table) { declarative_env_build_index(table, KeyedHasher::fresh()); }

namespace {

// Adds a binding the table is known not to hold.
std::uint32_t append_binding(BindingTable& table, const NameEntry& entry) {
  std::uint32_t position = checked_position(table.entries.size());
  // Decided on the count before the push: with 16 entries and no index, this append makes the 17th
  // and builds one. The build runs after the push, so it covers the new entry too and no separate
  // insert is needed.
  bool build = !table.index && table.entries.size() >= kBindingIndexThreshold;
  table.entries.push_back(entry);
  if (table.index) {
    name_list_index_insert_key(*table.index, entry.key, position);
  } else if (build) {
    declarative_env_build_index(table);
  }
  return position;
}

}  // namespace

std::uint32_t declarative_env_insert_binding(BindingTable& table, Value name, Value value, BindingFlags flags) {
  NameEntry entry = make_binding(name, value, flags);
  if (std::optional<std::uint32_t> at = name_list_find(table, name)) {
    // The entry keeps its position, so the index needs no change.
    table.entries[*at] = entry;
    return *at;
  }
  return append_binding(table, entry);
}

bool declarative_env_has_binding(BindingTable& table, Value name) { return name_list_find(table, name).has_value(); }

bool declarative_env_has_binding_besides_catch_parameter(BindingTable& table, Value name) {
  std::optional<std::uint32_t> at = name_list_find(table, name);
  return at && !binding_is_catch_parameter(table.entries[*at]);
}

bool declarative_env_delete_binding(BindingTable& table, Value name) {
  std::optional<std::uint32_t> at = name_list_find(table, name);
  if (!at) engine_fatal("assertion failed: binding is present");
  if (!binding_flags(table.entries[*at]).deletable) return false;
  // Copied out first, because moving the last entry into this slot overwrites the key that the
  // index still has to drop.
  std::uint64_t key = table.entries[*at].key;
  std::size_t last = table.entries.size() - 1;
  // Deleting B from A, B, C, D moves D from position 3 to 1, so D's key is entered again with 1.
  // Deleting D itself moves nothing.
  bool moved = *at != last;
  if (moved) table.entries[*at] = table.entries[last];
  table.entries.pop_back();
  if (table.index) {
    name_list_index_erase_key(*table.index, key);
    if (moved) name_list_index_insert_key(*table.index, table.entries[*at].key, *at);
  }
  table.last_hit = 0;
  return true;
}

std::string binding_fault_message(BindingFault fault, std::string_view name) {
  std::string n(name);
  switch (fault) {
    case BindingFault::None: return {};
    case BindingFault::NonexistingBinding: return "Cannot assign to nonexisting binding '" + n + "'.";
    case BindingFault::CouldNotSetMutable: return "Could not set mutable binding '" + n + "'.";
    case BindingFault::NotInitialized: return "Identifier '" + n + "' has not been initialized.";
    case BindingFault::AssignToConst: return "invalid assignment to const '" + n + "'";
    case BindingFault::UninitializedRead: return "Could not get value of binding '" + n + "': binding is uninitialized.";
  }
  fatal_unreachable();
}

bool binding_fault_is_type_error(BindingFault fault) { return fault == BindingFault::AssignToConst; }

void declarative_env_create_mutable_binding(BindingTable& table, Value name, bool deletable) {
  if (declarative_env_has_binding(table, name)) engine_fatal("assertion failed: !self.has_binding(name)");
  // The check above proved the name absent, so this appends without the second search an insert
  // would make. The zero word marks the binding uninitialized.
  append_binding(table, make_binding(name, Value::from_bits(0), {false, true, deletable}));
}

void declarative_env_append_new_binding(BindingTable& table, Value name, Value value) {
  append_binding(table, make_binding(name, value, {false, true, false}));
}

void declarative_env_create_immutable_binding(BindingTable& table, Value name) {
  // Unlike the mutable case, a name already bound is replaced, not a fatal stop. The strict flag
  // makes a later assignment fault even from sloppy code.
  declarative_env_insert_binding(table, name, Value::from_bits(0), {true, false, false});
}

void declarative_env_initialize_binding(BindingTable& table, Value name, Value value) {
  // Writes only the value words, so the flags given at creation stay.
  binding_set_value(bound_entry(table, name), value);
}

BindingFault declarative_env_set_mutable_binding(BindingTable& table, Value name, Value value, bool strict,
                                                 bool function_record) {
  std::optional<std::uint32_t> at = name_list_find(table, name);
  if (!at) {
    if (strict) return function_record ? BindingFault::CouldNotSetMutable : BindingFault::NonexistingBinding;
    // A sloppy assignment to a missing name creates the binding, mutable and deletable, already
    // holding the value.
    append_binding(table, make_binding(name, value, {false, true, true}));
    return BindingFault::None;
  }
  NameEntry& entry = table.entries[*at];
  BindingFlags flags = binding_flags(entry);
  if (flags.strict) strict = true;
  // Tested before mutability, so assigning to a const that is still uninitialized reports
  // NotInitialized, not AssignToConst.
  if (binding_value(entry).is_empty()) return BindingFault::NotInitialized;
  if (flags.mutable_) {
    binding_set_value(entry, value);
    return BindingFault::None;
  }
  // An immutable binding made without the strict flag ignores a sloppy assignment: the value stays
  // and no fault is reported.
  return strict ? BindingFault::AssignToConst : BindingFault::None;
}

BindingRead declarative_env_get_binding_value(BindingTable& table, Value name) {
  Value v = binding_value(bound_entry(table, name));
  if (v.is_empty()) return {v, BindingFault::UninitializedRead};
  return {v, BindingFault::None};
}

}  // namespace kelvo

namespace kelvo {

EnvironmentHandle new_declarative_environment(Heap& heap, EnvironmentHandle outer) {
  auto& records = heap.declarative_environments;
  // Tested before the push, so the record count made through here never passes 4294967295.
  // push_declarative_record neither tests this nor charges the heap; a direct caller has to
  // account for both.
  if (records.size() >= std::numeric_limits<std::uint32_t>::max()) fatal_arithmetic_overflow();
  heap.charge(56);
  return EnvironmentHandle{1, push_declarative_record(heap, outer)};
}

std::uint32_t push_declarative_record(Heap& heap, EnvironmentHandle outer) {
  BaseIndex<DeclarativeEnvironmentRecord> h = heap.push_default<DeclarativeEnvironmentRecord>();
  // The record just pushed is the last one, so the outer link must be set before another push.
  heap.declarative_environments.back().outer = outer;
  return h.raw();
}

BindingTable& declarative_env_bindings(Heap& heap, EnvironmentHandle env) {
  auto& records = heap.declarative_environments;
  const std::uint32_t slot =
      env.kind == 1 && env.handle != 0 ? heap.slot_of(HeapKind::DeclarativeEnvironments, env.handle) : ~0u;
  if (slot >= records.size()) engine_fatal("DeclarativeEnvironment did not match to any vector index");
  return records[slot].bindings;
}

}  // namespace kelvo
