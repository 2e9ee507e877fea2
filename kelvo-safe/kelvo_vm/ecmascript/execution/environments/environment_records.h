// The environment records the heap stores, with the handles they hold.
#pragma once

#include <cstdint>

#include "kelvo-safe/kelvo_vm/ecmascript/execution/environments/declarative_environment.h"
#include "kelvo-safe/kelvo_vm/engine/rootable/environment_handle.h"

namespace kelvo {

// Marks and rewrites the names and values of a binding table. Heap string
// names are stored 0-based; when the collector renumbers one, the index was
// built from the old keys and is rebuilt with fresh hash keys.
template <class V>
void visit_binding_table(BindingTable& table, V& v) {
  bool renamed = false;
  for (NameEntry& e : table.entries) {
    if ((e.key & 0xFF) == 0) {
      std::uint32_t handle = static_cast<std::uint32_t>(e.key >> 32) + 1;
      v.string_handle(handle);
      std::uint64_t key = std::uint64_t(handle - 1) << 32;
      renamed |= key != e.key;
      e.key = key;
    }
    Value value = binding_value(e);
    if (!value.is_empty()) {
      v.value(value);
      binding_set_value(e, value);
    }
  }
  if (renamed && table.index) declarative_env_build_index(table);
}

// A visitor that knows environments gets the handle; the others skip it.
template <class V>
void visit_environment_handle(EnvironmentHandle& env, V& v) {
  if constexpr (requires { v.environment(env); }) {
    if (!env.is_none()) v.environment(env);
  }
}

struct DeclarativeEnvironmentRecord {
  BindingTable bindings;
  EnvironmentHandle outer;  // kind 0: none
};
template <class V>
void visit_handles(DeclarativeEnvironmentRecord& r, V& v) {
  visit_binding_table(r.bindings, v);
  visit_environment_handle(r.outer, v);
}
inline std::uint64_t estimate_extra(const DeclarativeEnvironmentRecord& r) {
  return 20 * std::uint64_t(r.bindings.entries.capacity());
}

}  // namespace kelvo

namespace kelvo {

class Heap;

// Pushes a declarative record with an empty table and the given outer
// environment, charging 56 heap bytes.
EnvironmentHandle new_declarative_environment(Heap& heap, EnvironmentHandle outer);
// The table of a declarative handle; any other handle is a fatal stop.
BindingTable& declarative_env_bindings(Heap& heap, EnvironmentHandle env);

}  // namespace kelvo
