// The environment kinds' routines and the dispatchers over them.
//
// Every binding operation comes in two forms. The `_try` form runs no
// script code and never collects: it answers, throws, or cannot answer (an
// object environment met a getter, a setter or a proxy). The full form may
// run script code; it roots what it holds across such calls and reads it
// back afterwards. Declarative, function, global-declarative and module
// bindings always decide in the `_try` form.
//
// Names are string values (heap or inline strings); errors are answered as
// error values for the caller to throw.
#pragma once

#include <cstdint>
#include <optional>
#include <variant>

#include "kelvo-safe/kelvo_vm/ecmascript/execution/agent.h"
#include "kelvo-safe/kelvo_vm/ecmascript/execution/environments/environment_records.h"
#include "kelvo-safe/kelvo_vm/ecmascript/types/internal/property_descriptor.h"
#include "kelvo-safe/kelvo_vm/engine/bytecode/vm/vm.h"
#include "kelvo-safe/kelvo_vm/engine/completion.h"

namespace kelvo {

using Done = std::monostate;

// The error value of a binding fault about `name`.
Value binding_fault_error(Agent& agent, BindingFault fault, Value name);
inline PropertyKey binding_name_key(Value name) { return PropertyKey::from_value_unchecked(name); }

// --- Object environments ---------------------------------------------------------
// `with`: a with statement's record, whose HasBinding honours the object's
// @@unscopables and whose references call with the object as this.
EnvironmentHandle new_object_environment(Heap& heap, Object binding_object, EnvironmentHandle outer,
                                         bool with = false);
ObjectEnvironmentRecord& object_env_record(Heap& heap, EnvironmentHandle env);
TryResult<bool> object_env_has_binding_try(Agent& agent, EnvironmentHandle env, Value name);
Completion<bool> object_env_has_binding(Agent& agent, EnvironmentHandle env, Value name);
// Defines the name as a writable, enumerable property, configurable when
// deletable; a refused definition is "Failed to defined property on object".
TryResult<Done> object_env_create_mutable_binding_try(Agent& agent, EnvironmentHandle env, Value name, bool deletable);
Completion<void> object_env_create_mutable_binding(Agent& agent, EnvironmentHandle env, Value name, bool deletable);
TryResult<Done> object_env_set_mutable_binding_try(Agent& agent, EnvironmentHandle env, Value name, Value value,
                                                   bool strict, CacheHandle cache = CacheHandle());
Completion<void> object_env_set_mutable_binding(Agent& agent, EnvironmentHandle env, Value name, Value value, bool strict);
TryResult<Value> object_env_get_binding_value_try(Agent& agent, EnvironmentHandle env, Value name, bool strict,
                                                  CacheHandle cache = CacheHandle());
Completion<Value> object_env_get_binding_value(Agent& agent, EnvironmentHandle env, Value name, bool strict);

// DefinePropertyOrThrow: the full [[DefineOwnProperty]] with the object, key
// and descriptor rooted; false is "Failed to defined property on object".
Completion<void> define_property_or_throw_rooted(Agent& agent, Object object, PropertyKey key,
                                                 const PropertyDescriptor& descriptor);
// The same without user code (cannot answer passed up).
TryResult<Done> create_data_property_or_throw(Agent& agent, Object object, PropertyKey key,
                                              const PropertyDescriptor& descriptor);
Value throw_define_property_failed(Agent& agent);

// --- Function environments -------------------------------------------------------
// A call's environment: a declarative part over `outer` and the function
// record (this unbound; status lexical for arrow functions, else
// uninitialized); 96 heap bytes for both.
EnvironmentHandle new_function_environment_record(Heap& heap, Value function, Object new_target,
                                                  EnvironmentHandle outer, bool lexical_this);
// A class element's environment: this already bound, the home object kept.
EnvironmentHandle push_function_environment_record(Heap& heap, Value function, Value this_value, Object home,
                                                   EnvironmentHandle outer);
FunctionEnvironmentRecord& function_env_record(Heap& heap, EnvironmentHandle env);
BindingTable& function_env_bindings(Heap& heap, EnvironmentHandle env);
// BindThisValue: "[[ThisBindingStatus]] is INITIALIZED" when already bound.
Completion<void> bind_this_value(Agent& agent, EnvironmentHandle env, Value value);
// OrdinaryCallBindThis for a function of the given this mode (0 lexical, 1
// strict, 2 sloppy) from `realm`.
void ordinary_call_bind_this(Agent& agent, std::uint8_t this_mode, BaseIndex<RealmRecord> realm,
                             EnvironmentHandle env, Value this_argument);
// GetSuperBase: the home object's prototype, undefined without one.
Value get_super_base(Agent& agent, EnvironmentHandle env);

// --- Global environments ---------------------------------------------------------
// The object record over the global object, the declarative record and the
// global record (76 + 64 heap bytes).
EnvironmentHandle new_global_environment(Heap& heap, Object global_object);
GlobalEnvironmentRecord& global_env_record(Heap& heap, EnvironmentHandle env);
BindingTable& global_env_declarative_bindings(Heap& heap, EnvironmentHandle env);
EnvironmentHandle global_env_object_part(Heap& heap, EnvironmentHandle env);
Completion<void> global_env_create_mutable_binding(Agent& agent, EnvironmentHandle env, Value name, bool deletable);
Completion<void> global_env_create_immutable_binding(Agent& agent, EnvironmentHandle env, Value name);
Completion<bool> global_env_can_declare_global_function(Agent& agent, EnvironmentHandle env, Value name);
Completion<bool> global_env_can_declare_global_var(Agent& agent, EnvironmentHandle env, Value name);
Completion<void> global_env_create_global_var_binding(Agent& agent, EnvironmentHandle env, Value name, bool deletable);
Completion<void> global_env_create_global_function_binding(Agent& agent, EnvironmentHandle env, Value name,
                                                           Value function, bool deletable);
bool global_env_has_var_name(Heap& heap, EnvironmentHandle env, Value name);
void global_env_var_names_remove(Heap& heap, EnvironmentHandle env, Value name);

// --- Module environments ---------------------------------------------------------
EnvironmentHandle new_module_environment(Heap& heap, EnvironmentHandle outer);
ModuleEnvironmentRecord& module_env_record(Heap& heap, EnvironmentHandle env);
BindingTable& module_env_bindings(Heap& heap, EnvironmentHandle env);
// An import binding: `name` reads `target_name` of the module (0-based).
void module_env_add_indirect_binding(Heap& heap, EnvironmentHandle env, Value name, std::uint32_t module,
                                     Value target_name);
bool module_env_has_indirect_binding(Heap& heap, EnvironmentHandle env, Value name);
// The module's GetBindingValue without its error, import chains followed
// to the end; none while the binding is uninitialized or its module has no
// environment yet.
std::optional<Value> module_env_resolve_indirect_binding(Agent& agent, EnvironmentHandle env, Value name);

// --- Private environments --------------------------------------------------------
PrivateEnvironmentRecord& private_env_record(Heap& heap, std::uint32_t env);
// Reserves `count` ids from the agent's counter; a counter that would pass
// 2^32 - 1 throws the RangeError "too many private names" and changes nothing.
Completion<std::uint32_t> new_private_environment(Agent& agent, std::uint32_t count, std::uint32_t outer);
struct PrivateNameEntry {
  std::uint32_t id = 0;
  bool added = false;
};
PrivateNameEntry private_env_find_or_add_name(Agent& agent, std::uint32_t env, Value description);
std::optional<Value> private_env_name_description(Agent& agent, std::uint32_t env, std::uint32_t id);
// The id of a description through the chain, innermost first.
std::optional<std::uint32_t> private_env_resolve(Agent& agent, std::uint32_t env, Value description);

// --- Dispatchers over the five kinds ---------------------------------------------
TryResult<bool> environment_has_binding_try(Agent& agent, EnvironmentHandle env, Value name);
Completion<bool> environment_has_binding(Agent& agent, EnvironmentHandle env, Value name);
TryResult<Done> environment_create_mutable_binding_try(Agent& agent, EnvironmentHandle env, Value name, bool deletable);
Completion<void> environment_create_mutable_binding(Agent& agent, EnvironmentHandle env, Value name, bool deletable);
TryResult<Done> environment_create_immutable_binding_try(Agent& agent, EnvironmentHandle env, Value name);
Completion<void> environment_create_immutable_binding(Agent& agent, EnvironmentHandle env, Value name);
TryResult<Done> environment_initialize_binding_try(Agent& agent, EnvironmentHandle env, Value name, Value value);
Completion<void> environment_initialize_binding(Agent& agent, EnvironmentHandle env, Value name, Value value);
// InitializeBinding of a declarative or function record's binding known to
// lie at `position` of its table (a binding site found it there): true once
// the entry there, still holding the name, took the value; false with
// nothing changed otherwise (the caller takes the named form).
bool environment_initialize_binding_at(Heap& heap, EnvironmentHandle env, Value name, Value value,
                                       std::uint32_t position);
TryResult<Done> environment_set_mutable_binding_try(Agent& agent, EnvironmentHandle env, Value name, Value value,
                                                    bool strict, CacheHandle cache = CacheHandle());
Completion<void> environment_set_mutable_binding(Agent& agent, EnvironmentHandle env, Value name, Value value,
                                                 bool strict);
TryResult<Value> environment_get_binding_value_try(Agent& agent, EnvironmentHandle env, Value name, bool strict,
                                                   CacheHandle cache = CacheHandle());
Completion<Value> environment_get_binding_value(Agent& agent, EnvironmentHandle env, Value name, bool strict);
// GetOuterEnv; none for a global environment.
EnvironmentHandle environment_outer(Heap& heap, EnvironmentHandle env);
// Whether the record binds `this` (function records not lexical, global
// and module records).
bool environment_has_this_binding(Heap& heap, EnvironmentHandle env);

// --- Name resolution and this ---------------------------------------------------------
// ResolveBinding from `env` without script code: none when an object
// environment cannot answer.
std::optional<Reference> resolve_binding_from(Agent& agent, EnvironmentHandle env, Value name, CacheHandle cache,
                                              bool strict);
// The same from the running context's lexical environment and strictness.
std::optional<Reference> resolve_binding(Agent& agent, Value name, CacheHandle cache);
// ResolveBinding that may run script code: the name and the walk's place
// are rooted across every full HasBinding.
Completion<Reference> resolve_binding_full(Agent& agent, EnvironmentHandle env, Value name, CacheHandle cache,
                                           bool strict);
// GetThisEnvironment of the running context.
EnvironmentHandle get_this_environment(Agent& agent);
Completion<Value> get_this_binding(Agent& agent, EnvironmentHandle env);
// ResolveThisBinding, through the context's this shortcut when it is valid.
Completion<Value> resolve_this_binding(Agent& agent);

// The realm's global object and global environment: the only way the
// environment code reads them.
EnvironmentHandle realm_global_environment_handle(Agent& agent, BaseIndex<RealmRecord> realm);

}  // namespace kelvo
