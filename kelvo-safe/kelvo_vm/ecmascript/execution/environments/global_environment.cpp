// Global environments: the lexical declarations of a realm's scripts in the
// declarative record, var and function declarations as properties of the
// global object through the object record, and the declaration routines
// that global and eval declaration instantiation call.
#include <limits>

#include "kelvo-safe/kelvo_vm/ecmascript/execution/environments/environments.h"
#include "kelvo-safe/kelvo_vm/ecmascript/execution/error_builders.h"
#include "kelvo-safe/kelvo_vm/ecmascript/types/language/object/internal_methods.h"
#include "kelvo-safe/kelvo_vm/engine/rootable/scoped.h"
#include "kelvo-safe/kelvo_vm/table/property_key_tables.h"

namespace kelvo {

// Builds the object part and the declarative part first, then a global record that ties them
// together by index. Both parts get an empty outer handle, because the scope chain ends here. The
// same object serves as global this and as the binding object for var and function declarations.
EnvironmentHandle new_global_environment(Heap& heap, Object global_object) {
  // Covers the two tables whose size is not tested elsewhere on this path; new_object_environment
  // tests its own.
  if (heap.global_environments.size() >= std::numeric_limits<std::uint32_t>::max() ||
      heap.declarative_environments.size() >= std::numeric_limits<std::uint32_t>::max()) {
    fatal_arithmetic_overflow();
  }
  EnvironmentHandle object_part = new_object_environment(heap, global_object, EnvironmentHandle{});
  std::uint32_t declarative = push_declarative_record(heap, EnvironmentHandle{});
  heap.charge(76);
  GlobalEnvironmentRecord r;
  r.global_this = global_object;
  r.object_record = object_part.handle;
  r.declarative_record = declarative;
  heap.charge(64);
  return EnvironmentHandle{3, heap.push(std::move(r)).raw()};
}

// Accepts kind 3 with a nonzero handle. Anything else maps to slot ~0u and fails the bounds check,
// because creation stops before the table could grow past that number.
GlobalEnvironmentRecord& global_env_record(Heap& heap, EnvironmentHandle env) {
  const std::uint32_t slot =
      env.kind == 3 && env.handle != 0 ? heap.slot_of(HeapKind::GlobalEnvironments, env.handle) : ~0u;
  if (slot >= heap.global_environments.size()) engine_fatal("GlobalEnvironment did not match to any vector index");
  return heap.global_environments[slot];
}

BindingTable& global_env_declarative_bindings(Heap& heap, EnvironmentHandle env) {
  return declarative_env_bindings(heap, EnvironmentHandle{1, global_env_record(heap, env).declarative_record});
}

// The stored index is wrapped as kind 5, so the result can be passed to the object_env functions
// as an ordinary environment handle.
EnvironmentHandle global_env_object_part(Heap& heap, EnvironmentHandle env) {
  return EnvironmentHandle{5, global_env_record(heap, env).object_record};
}

namespace {

// A new lexical binding shadows the global object's property of its name:
// the cached location of a global property is no longer trusted.
Completion<void> create_lexical_binding(Agent& agent, EnvironmentHandle env, Value name, BindingFlags flags) {
  BindingTable& table = global_env_declarative_bindings(agent.heap, env);
  // The duplicate test comes before the insertion, so a refused redeclaration leaves both the
  // table and the cached global locations as they were.
  if (declarative_env_has_binding(table, name)) {
    return Thrown{error_from_owned_message(agent, ErrorKind::TypeError,
                                           "Redeclaration of global binding '" + string_as_wtf8(agent, name) + "'.")};
  }
  // The entry starts with a raw zero word, not undefined. Declaring the name and giving it a value
  // are separate steps.
  declarative_env_insert_binding(table, name, Value::from_bits(0), flags);
  agent.heap.global_binding_memo.forget();
  return {};
}

Object global_object_of(Heap& heap, EnvironmentHandle env) {
  return object_env_record(heap, global_env_object_part(heap, env)).binding_object;
}

}  // namespace

Completion<void> global_env_create_mutable_binding(Agent& agent, EnvironmentHandle env, Value name, bool deletable) {
  return create_lexical_binding(agent, env, name, {false, true, deletable});
}

Completion<void> global_env_create_immutable_binding(Agent& agent, EnvironmentHandle env, Value name) {
  return create_lexical_binding(agent, env, name, {true, false, false});
}

// An absent property needs an extensible global object, and a configurable one can be redefined
// freely. A fixed one must already be a writable, enumerable data property. The standard global
// NaN is neither writable nor configurable, so declaring a function of that name gives false.
Completion<bool> global_env_can_declare_global_function(Agent& agent, EnvironmentHandle env, Value name) {
  RootScope scope(agent);
  ScopedIndex global = scoped_root_object(agent, global_object_of(agent.heap, env));
  // The global object is rooted because it is read again after this call, which may run script
  // code. The name is not used afterwards and needs no root.
  QW_TRY(existing, object_internal_get_own_property(agent, scoped_object_get(agent, global), binding_name_key(name)));
  if (!existing) return object_internal_is_extensible(agent, scoped_object_get(agent, global));
  if (existing->is_configurable()) return true;
  return existing->is_data_descriptor() && existing->is_writable() == true && existing->is_enumerable();
}

Completion<bool> global_env_can_declare_global_var(Agent& agent, EnvironmentHandle env, Value name) {
  RootScope scope(agent);
  ScopedIndex global = scoped_root_object(agent, global_object_of(agent.heap, env));
  QW_TRY(existing, object_internal_get_own_property(agent, scoped_object_get(agent, global), binding_name_key(name)));
  // Any existing property will do for a var, even a read-only one, because declaring a var does
  // not redefine it. This is looser than the rule for functions.
  if (existing) return true;
  return object_internal_is_extensible(agent, scoped_object_get(agent, global));
}

namespace {

// The global object, the name and the environment, rooted across the
// global object's internal methods.
struct RootedDeclaration {
  RootedDeclaration(Agent& a, EnvironmentHandle env, Value name)
      : agent(a), scope(a), global(scoped_root_object(a, global_object_of(a.heap, env))),
        name_word(scoped_root_value_word(a, name)), env_root(scoped_root_environment(a, env)) {}
  Object object() { return scoped_object_get(agent, global); }
  Value name() { return scoped_value_get(agent, name_word); }
  PropertyKey key() { return binding_name_key(name()); }
  EnvironmentHandle environment() { return scoped_environment_get(agent, env_root); }
  // Looks the record up again through the rooted environment, since the declaration steps before
  // it may have changed the heap.
  void add_var_name() { global_env_record(agent.heap, environment()).var_names.insert(agent.heap, key()); }
  Agent& agent;
  RootScope scope;
  ScopedIndex global;
  RootWord name_word;
  ScopedIndex env_root;
};

}  // namespace

// Creates the property when it is absent and the global object is extensible, and records the name
// in either case. For a var x on an object that already has x = 3, the value stays 3 and the name
// is added to var_names.
Completion<void> global_env_create_global_var_binding(Agent& agent, EnvironmentHandle env, Value name, bool deletable) {
  RootedDeclaration d(agent, env, name);
  QW_TRY(existing, object_internal_get_own_property(agent, d.object(), d.key()));
  Completion<bool> extensible = object_internal_is_extensible(agent, d.object());
  if (extensible.is_throw()) engine_fatal("called `Result::unwrap()` on an `Err` value");
  if (!existing && extensible.value()) {
    EnvironmentHandle object_part = global_env_object_part(agent.heap, d.environment());
    QW_TRY_VOID(object_env_create_mutable_binding(agent, object_part, d.name(), deletable));
    // Creating the binding may have run script code, so the object part is fetched again rather
    // than reused.
    object_part = global_env_object_part(agent.heap, d.environment());
    QW_TRY_VOID(object_env_set_mutable_binding(agent, object_part, d.name(), Value::undefined(), false));
  }
  // Comes last, so a throw from any earlier step leaves the name unrecorded.
  d.add_var_name();
  return {};
}

Completion<void> global_env_create_global_function_binding(Agent& agent, EnvironmentHandle env, Value name,
                                                           Value function, bool deletable) {
  RootedDeclaration d(agent, env, name);
  // The function value is needed after several calls into the global object, so it is rooted
  // alongside the declaration's other values.
  RootWord f = scoped_root_value_word(agent, function);
  QW_TRY(existing, object_internal_get_own_property(agent, d.object(), d.key()));
  PropertyDescriptor desc;
  if (!existing || existing->is_configurable()) {
    desc = PropertyDescriptor::data(scoped_value_get(agent, f), true, true, deletable);
  } else {
    // A descriptor with just a value leaves the other attributes of a non-configurable property
    // alone. Asking for a different set of attributes could make the definition fail.
    desc.value = scoped_value_get(agent, f);
  }
  QW_TRY_VOID(define_property_or_throw_rooted(agent, d.object(), d.key(), desc));
  Object global = d.object();
  // A false result is dropped on purpose, while a throw still leaves through QW_TRY before the
  // name is recorded.
  QW_TRY(ignored, object_internal_set(agent, global, d.key(), scoped_value_get(agent, f), global.value()));
  (void)ignored;
  d.add_var_name();
  return {};
}

// Consults var_names and not the global object, so a property made by plain assignment is not
// reported unless a declaration also recorded it.
bool global_env_has_var_name(Heap& heap, EnvironmentHandle env, Value name) {
  return global_env_record(heap, env).var_names.contains(heap, binding_name_key(name));
}

// Removes the record of the declaration; the property on the global object is untouched.
void global_env_var_names_remove(Heap& heap, EnvironmentHandle env, Value name) {
  global_env_record(heap, env).var_names.erase(heap, binding_name_key(name));
}

}  // namespace kelvo
