// The binding table of declarative-style environment records and the binding
// operations that decide without script code.
//
// A binding is a `NameEntry`: the name key, then in its owner words the value
// (two words, the empty word while the binding is uninitialized) and one word
// of flag bytes (strict, mutable, deletable). Tables of up to 16 bindings are
// searched linearly; the 17th binding builds a keyed hash index.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "kelvo-safe/kelvo_vm/ecmascript/types/language/name_list.h"
#include "kelvo-safe/kelvo_vm/ecmascript/types/language/value.h"
#include "kelvo-safe/kelvo_vm/hashing/hashing.h"

namespace kelvo {

using BindingTable = NameList;

inline constexpr std::size_t kBindingIndexThreshold = 16;

struct BindingFlags {
  bool strict = false;
  bool mutable_ = false;
  bool deletable = false;
};

// An entry's value word (Tag::Empty while uninitialized) and flags.
[[gnu::always_inline]] inline Value binding_value(const NameEntry& entry) {
  return Value::from_bits(std::uint64_t(entry.owner[0]) | (std::uint64_t(entry.owner[1]) << 32));
}
inline void binding_set_value(NameEntry& entry, Value value) {
  entry.owner[0] = static_cast<std::uint32_t>(value.bits());
  entry.owner[1] = static_cast<std::uint32_t>(value.bits() >> 32);
}
// The flag bytes of an entry's third owner word.
inline constexpr std::uint32_t kBindingStrictBit = 1u << 0;
inline constexpr std::uint32_t kBindingMutableBit = 1u << 8;
inline constexpr std::uint32_t kBindingDeletableBit = 1u << 16;
BindingFlags binding_flags(const NameEntry& entry);
inline bool binding_is_mutable(const NameEntry& entry) { return (entry.owner[2] & kBindingMutableBit) != 0; }
// A simple catch parameter's binding: a `var` of its name, or a block
// function's var binding, declared by a direct eval in the catch block may
// pass it.
inline constexpr std::uint32_t kBindingCatchParameterBit = 1u << 24;
inline bool binding_is_catch_parameter(const NameEntry& entry) {
  return (entry.owner[2] & kBindingCatchParameterBit) != 0;
}
NameEntry make_binding(Value name, Value value, BindingFlags flags);
// The fatal stop of a table past 2^32 entries.
[[noreturn]] void declarative_env_too_many_bindings();

// Builds and installs a fresh index over every entry, replacing any earlier
// one. The collector calls it again after a compaction moved heap strings.
void declarative_env_build_index(BindingTable& table, const KeyedHasher& hasher);
void declarative_env_build_index(BindingTable& table);
// Replaces the value and flags of a bound name, else appends; returns the
// binding's position. The append that finds 16 entries builds the index.
std::uint32_t declarative_env_insert_binding(BindingTable& table, Value name, Value value, BindingFlags flags);
bool declarative_env_has_binding(BindingTable& table, Value name);
// Whether the name is bound, other than as a simple catch parameter.
bool declarative_env_has_binding_besides_catch_parameter(BindingTable& table, Value name);
// False (table unchanged) when the binding is not deletable; otherwise the
// last entry moves into the freed position. The name must be bound.
bool declarative_env_delete_binding(BindingTable& table, Value name);

// What a binding operation met instead of its answer; the caller throws the
// matching error (`binding_fault_message`, `binding_fault_is_type_error`).
enum class BindingFault : std::uint8_t {
  None,
  NonexistingBinding,   // strict assignment to a name the record lacks
  CouldNotSetMutable,   // the same, in a function record
  NotInitialized,       // assignment in the temporal dead zone
  AssignToConst,        // strict assignment to an immutable binding
  UninitializedRead,    // read in the temporal dead zone
};
std::string binding_fault_message(BindingFault fault, std::string_view name);
bool binding_fault_is_type_error(BindingFault fault);

void declarative_env_create_mutable_binding(BindingTable& table, Value name, bool deletable);
void declarative_env_create_immutable_binding(BindingTable& table, Value name);
// A mutable binding the compiler knows the table lacks (a function's var or
// captured parameter), holding `value`: appended without a search.
void declarative_env_append_new_binding(BindingTable& table, Value name, Value value);
// Appends `count` such bindings in one step, `fill(entry)` writing each
// new entry in place, in order: room is made once for all of them and the
// index (built when the table passes 16) follows. Answers whether the
// appends built the index.
template <class Fill>
bool declarative_env_append_new_bindings(BindingTable& table, std::size_t count, Fill&& fill) {
  const std::size_t first = table.entries.size();
  if (first + count > 0xFFFFFFFFu) declarative_env_too_many_bindings();
  NameEntry* made = table.entries.extend(count);
  for (std::size_t i = 0; i < count; ++i) fill(made[i]);
  if (table.index) {
    for (std::size_t i = first; i < table.entries.size(); ++i) {
      name_list_index_insert_key(*table.index, table.entries[i].key, static_cast<std::uint32_t>(i));
    }
    return false;
  }
  if (table.entries.size() <= kBindingIndexThreshold) return false;
  declarative_env_build_index(table);
  return true;
}
// Writes a mutable binding holding `value`, not deletable, not strict, in
// place (field by field: a whole entry built aside and copied in stalls on
// reading back its narrow stores).
inline void set_mutable_binding_entry(NameEntry& e, std::uint64_t key, Value value) {
  e.key = key;
  binding_set_value(e, value);
  e.owner[2] = kBindingMutableBit;
}
void declarative_env_initialize_binding(BindingTable& table, Value name, Value value);
// `function_record` selects the function record's text for a missing name.
BindingFault declarative_env_set_mutable_binding(BindingTable& table, Value name, Value value, bool strict,
                                                 bool function_record = false);
struct BindingRead {
  Value value;
  BindingFault fault = BindingFault::None;
};
BindingRead declarative_env_get_binding_value(BindingTable& table, Value name);

}  // namespace kelvo
