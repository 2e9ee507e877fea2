// Module environments: the module's own bindings in a declarative part and
// its import bindings, which read through to the exporting module.
#include <limits>

#include "kelvo-safe/kelvo_vm/ecmascript/execution/environments/environments.h"
#include "kelvo-safe/kelvo_vm/table/property_key_tables.h"

namespace kelvo {

// The outer environment goes to the declarative part, which is pushed first so that the module
// record can hold its index. The table of import bindings is separate and is filled later by
// module_env_add_indirect_binding.
EnvironmentHandle new_module_environment(Heap& heap, EnvironmentHandle outer) {
  if (heap.module_environments.size() >= std::numeric_limits<std::uint32_t>::max() ||
      heap.declarative_environments.size() >= std::numeric_limits<std::uint32_t>::max()) {
    fatal_arithmetic_overflow();
  }
  ModuleEnvironmentRecord r;
  r.declarative = push_declarative_record(heap, outer);
  return EnvironmentHandle{4, heap.push(std::move(r)).raw()};
}

// Kind 4 with a nonzero handle is required; every other handle becomes slot ~0u and ends in the
// fatal error.
ModuleEnvironmentRecord& module_env_record(Heap& heap, EnvironmentHandle env) {
  const std::uint32_t slot =
      env.kind == 4 && env.handle != 0 ? heap.slot_of(HeapKind::ModuleEnvironments, env.handle) : ~0u;
  if (slot >= heap.module_environments.size()) engine_fatal("ModuleEnvironment did not match to any vector index");
  return heap.module_environments[slot];
}

BindingTable& module_env_bindings(Heap& heap, EnvironmentHandle env) {
  return declarative_env_bindings(heap, EnvironmentHandle{1, module_env_record(heap, env).declarative});
}

namespace {

// Returns a pointer into the table's own storage, so it must not be kept across an insertion,
// which may grow the table. An empty table answers before the name is hashed.
const IndirectBindingSlot* find_indirect(Heap& heap, const ModuleEnvironmentRecord& r, PropertyKey name) {
  if (r.indirect.count() == 0) return nullptr;
  auto pos = r.indirect.find(property_key_sip_hash(heap, name),
                             [name](const IndirectBindingSlot& s) { return s.name == name; });
  return pos ? &r.indirect.slot_at(*pos) : nullptr;
}

}  // namespace

void module_env_add_indirect_binding(Heap& heap, EnvironmentHandle env, Value name, std::uint32_t module,
                                     Value target_name) {
  ModuleEnvironmentRecord& r = module_env_record(heap, env);
  PropertyKey key = binding_name_key(name);
  // A local name can be imported once. A second entry would make the result depend on probe order,
  // so a duplicate is fatal.
  if (find_indirect(heap, r, key)) engine_fatal("assertion failed: !self.has_binding(name)");
  r.indirect.insert_growing(property_key_sip_hash(heap, key),
                            IndirectBindingSlot{key, binding_name_key(target_name), module},
                            [&heap](const IndirectBindingSlot& s) { return property_key_sip_hash(heap, s.name); });
}

bool module_env_has_indirect_binding(Heap& heap, EnvironmentHandle env, Value name) {
  return find_indirect(heap, module_env_record(heap, env), binding_name_key(name)) != nullptr;
}

// Follows imports until a module has no import entry for the name, then reads that module's own
// binding. If A imports y as B's x, and B imports x as C's z, the pairs visited are (A, y), (B, x)
// and (C, z), and the value comes from C. An empty optional means the value is not available yet.
std::optional<Value> module_env_resolve_indirect_binding(Agent& agent, EnvironmentHandle env, Value name) {
  Heap& heap = agent.heap;
  // Linking refuses import cycles; a chain longer than the number of module
  // environments can only be one, and stops rather than spinning.
  const std::size_t limit = heap.module_environments.size();
  for (std::size_t hops = 0;; ++hops) {
    // With two module environments the limit is 2, so lookups run at hops 0, 1 and 2, and hop 3 is
    // fatal. A real chain through two modules is finished by hop 1.
    if (hops > limit) engine_fatal("import bindings form a cycle");
    const IndirectBindingSlot* s = find_indirect(heap, module_env_record(heap, env), binding_name_key(name));
    if (!s) break;
    // Module numbers are stored from zero while heap handles start at one, so module 0 is looked
    // up as handle 1.
    const std::uint32_t slot = heap.slot_of(HeapKind::SourceTextModules, s->module + 1);
    if (slot >= heap.source_text_modules.size()) engine_fatal("Invalid handle SourceTextModule");
    const std::uint32_t target_env = heap.source_text_modules[slot].environment;
    // The exporting module has no environment yet, which is reported like an uninitialized binding
    // and not as an engine error.
    if (target_env == 0) return std::nullopt;
    // Each exporter may use another name for the binding, so name and environment move on
    // together.
    name = s->target_name.as_value();
    env = EnvironmentHandle{4, target_env};
  }
  BindingTable& table = module_env_bindings(heap, env);
  std::optional<std::uint32_t> at = name_list_find(table, name);
  // The name must exist in the module where the chain ends; its absence is an engine error that
  // script cannot catch.
  if (!at) engine_fatal("assertion failed: binding is present");
  Value v = binding_value(table.entries[*at]);
  // An empty value marks a binding that is declared but not yet initialized. It must not reach
  // script, so it becomes an empty optional.
  if (v.is_empty()) return std::nullopt;
  return v;
}

}  // namespace kelvo
