// The environment records the heap stores, with the handles they hold.
//
// Function, global and module records keep their own bindings in a
// declarative record (their declarative part, a 1-based handle); a global
// record also owns an object record over the global object. Private
// environments are a kind of their own with 1-based handles (0 none).
#pragma once

#include <cstdint>
#include <utility>

#include "kelvo-safe/kelvo_vm/ecmascript/execution/environments/declarative_environment.h"
#include "kelvo-safe/kelvo_vm/engine/fatal.h"
#include "kelvo-safe/kelvo_vm/engine/rootable/environment_handle.h"
#include "kelvo-safe/kelvo_vm/heap/meter_vec.h"
#include "kelvo-safe/kelvo_vm/table/engine_table.h"
#include "kelvo-safe/kelvo_vm/table/property_key_table.h"

namespace kelvo {

// Whether a visitor rewrites the handles it is shown (the collector's sweep)
// rather than only reading them.
template <class V>
inline constexpr bool kVisitorRewrites = requires { requires V::kRewrites; };

// Marks and rewrites the names and values of a binding table. Heap string
// names are stored 0-based. The index hashes names by their handles, so the
// sweep rebuilds it after every collection under fresh hash keys, whether
// or not a name moved.
template <class V>
void visit_binding_table(BindingTable& table, V& v) {
  for (NameEntry& e : table.entries) {
    if ((e.key & 0xFF) == 0) {
      std::uint32_t index = static_cast<std::uint32_t>(e.key >> 32);
      if (index == 0xFFFFFFFFu) engine_fatal("assertion failed: index != u32::MAX");
      std::uint32_t handle = index + 1;
      v.string_handle(handle);
      e.key = std::uint64_t(handle - 1) << 32;
    }
    Value value = binding_value(e);
    if (!value.is_empty()) {
      v.value(value);
      binding_set_value(e, value);
    }
  }
  if constexpr (kVisitorRewrites<V>) {
    if (table.index) declarative_env_build_index(table);
  }
}

template <class V>
void visit_environment_handle(EnvironmentHandle& env, V& v) {
  if (!env.is_none()) v.environment(env);
}
// A stored 1-based handle of one environment kind (0 none).
template <class V>
void visit_environment_index(std::uint8_t kind, std::uint32_t& handle, V& v) {
  if (handle == 0) return;
  EnvironmentHandle env{kind, handle};
  v.environment(env);
  handle = env.handle;
}

struct DeclarativeEnvironmentRecord {
  // Made as the members say: a value-initialized record would first be
  // zeroed whole, the room for bindings in place too.
  DeclarativeEnvironmentRecord() noexcept {}
  BindingTable bindings;
  EnvironmentHandle outer;  // kind 0: none
  // The sweep's exchange of two records: their tables' bytes, with no
  // allocation or release.
  friend void swap(DeclarativeEnvironmentRecord& a, DeclarativeEnvironmentRecord& b) noexcept {
    swap(a.bindings, b.bindings);
    std::swap(a.outer, b.outer);
  }
};
template <class V>
void visit_handles(DeclarativeEnvironmentRecord& r, V& v) {
  visit_environment_handle(r.outer, v);
  visit_binding_table(r.bindings, v);
}
// The bindings held in the record itself are counted with it.
inline std::uint64_t estimate_extra(const DeclarativeEnvironmentRecord& r) {
  return r.bindings.entries.allocated() ? 20 * std::uint64_t(r.bindings.entries.capacity()) : 0;
}

// The this binding status of a function record.
enum class ThisStatus : std::uint8_t { Lexical = 0, Initialized = 1, Uninitialized = 2 };

// The environment of one call (or of a class element's initializers).
struct FunctionEnvironmentRecord {
  Value this_value;                // tag 0 until bound
  Object new_target_or_home;       // new.target of a call, or the home object
  Value function;                  // the function object (tag 0: none)
  EnvironmentHandle saved_variable_environment;  // kind 0: none
  std::uint32_t declarative = 0;   // its declarative part
  ThisStatus this_status = ThisStatus::Lexical;
  bool class_element = false;      // new_target_or_home holds a home object
};
template <class V>
void visit_handles(FunctionEnvironmentRecord& r, V& v) {
  visit_environment_handle(r.saved_variable_environment, v);
  visit_environment_index(1, r.declarative, v);
  if (!r.function.is_empty()) v.value(r.function);
  v.object(r.new_target_or_home);
  if (!r.this_value.is_empty()) v.value(r.this_value);
}
inline std::uint64_t estimate_extra(const FunctionEnvironmentRecord&) { return 0; }

// The outermost environment of a realm's scripts: lexical declarations in
// its declarative record, var and function declarations as properties of
// the global object through its object record.
struct GlobalEnvironmentRecord {
  Object global_this;
  PropertyKeySet var_names;
  std::uint32_t object_record = 0;
  std::uint32_t declarative_record = 0;
};
template <class V>
void visit_handles(GlobalEnvironmentRecord& r, V& v) {
  visit_environment_index(1, r.declarative_record, v);
  v.object(r.global_this);
  visit_environment_index(5, r.object_record, v);
  // Names hash by their strings' texts: a moved name keeps its place.
  r.var_names.for_each_key_mut([&](PropertyKey& k) { v.key(k); });
}
inline std::uint64_t estimate_extra(const GlobalEnvironmentRecord& r) {
  return r.var_names.table().group_capacity() * sizeof(EngineTable<KeySetTraits>::Group);
}

// An import binding: the name it reads in the module (0-based source text
// module index) that exports it.
struct IndirectBindingSlot {
  PropertyKey name;
  PropertyKey target_name;
  std::uint32_t module = 0;
  std::uint32_t padding = 0;
};
struct IndirectBindingTraits {
  using Slot = IndirectBindingSlot;
  static constexpr Slot vacant() {
    return IndirectBindingSlot{PropertyKey::from_bits(0x0909090909090909ull), PropertyKey::from_bits(0x0909090909090909ull),
                               0x09090909u, 0x09090909u};
  }
  static constexpr bool is_vacant(const Slot& s) { return s.name.is_no_key(); }
};
using IndirectBindingTable = EngineTable<IndirectBindingTraits>;

struct ModuleEnvironmentRecord {
  IndirectBindingTable indirect;  // hashed by SipHash of the name's contents
  std::uint32_t declarative = 0;
};
template <class V>
void visit_handles(ModuleEnvironmentRecord& r, V& v) {
  visit_environment_index(1, r.declarative, v);
  // Entries hash by the binding name's text: rewritten in place.
  r.indirect.for_each_live_mut([&](IndirectBindingSlot& s) {
    v.key(s.name);
    v.source_text_module(s.module);
    v.key(s.target_name);
  });
}
inline std::uint64_t estimate_extra(const ModuleEnvironmentRecord& r) {
  return r.indirect.group_capacity() * sizeof(IndirectBindingTable::Group);
}

// An environment whose bindings are an object's properties: the global
// object's part of a global environment, or a with statement's object.
struct ObjectEnvironmentRecord {
  EnvironmentHandle outer;
  Object binding_object;
  bool is_with_environment = false;
};
template <class V>
void visit_handles(ObjectEnvironmentRecord& r, V& v) {
  visit_environment_handle(r.outer, v);
  v.object(r.binding_object);
}
inline std::uint64_t estimate_extra(const ObjectEnvironmentRecord&) { return 0; }

// One private method, accessor or field a class body collected: its kind,
// its private name id and up to two ECMAScript functions (0 none). Kind 0
// holds no function, kind 3 (a getter and setter pair) and every kind above
// 4 hold two, kinds 1, 2 and 4 only the first.
struct PrivateElementRecord {
  std::uint32_t kind = 0;
  std::uint32_t name_id = 0;
  std::uint32_t first_function = 0;
  std::uint32_t second_function = 0;
};

constexpr bool private_element_holds_two_functions(std::uint32_t kind) { return kind == 3 || kind > 4; }

// The private names of one class body: description -> id, ids consecutive
// from `base_id` in declaration order.
struct PrivateEnvironmentRecord {
  MeterVec<PrivateElementRecord> elements;
  EngineTable<KeyValueTraits> names;  // hashed by SipHash of the description
  std::uint32_t outer = 0;
  std::uint32_t base_id = 0;
  std::uint32_t reserved = 0;
  std::uint32_t second_counter = 0;
};
template <class V>
void visit_handles(PrivateEnvironmentRecord& r, V& v) {
  v.private_environment(r.outer);
  // Names hash by their descriptions' texts: rewritten in place.
  r.names.for_each_live_mut([&](KeyValueSlot& s) { v.key(s.key); });
  for (PrivateElementRecord& e : r.elements) {
    if (e.kind == 0) continue;
    v.ecmascript_function_index(e.first_function);
    if (private_element_holds_two_functions(e.kind)) v.ecmascript_function_index(e.second_function);
  }
}
inline std::uint64_t estimate_extra(const PrivateEnvironmentRecord& r) {
  return 16 * std::uint64_t(r.elements.capacity()) + r.names.group_capacity() * sizeof(EngineTable<KeyValueTraits>::Group);
}

}  // namespace kelvo

namespace kelvo {

class Heap;

// Pushes a declarative record with an empty table and the given outer
// environment, charging 56 heap bytes.
EnvironmentHandle new_declarative_environment(Heap& heap, EnvironmentHandle outer);
// Appends a declarative record with an empty table, made in place, without
// the checks and the charge of its caller; answers its 1-based handle.
std::uint32_t push_declarative_record(Heap& heap, EnvironmentHandle outer);
// The table of a declarative handle; any other handle is a fatal stop.
BindingTable& declarative_env_bindings(Heap& heap, EnvironmentHandle env);

}  // namespace kelvo
