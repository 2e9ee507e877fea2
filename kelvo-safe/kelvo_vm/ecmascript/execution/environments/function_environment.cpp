// Function environments: a call's (or a class element's) bindings in a
// declarative part, with the call's this binding, new.target and function.
#include <limits>

#include "kelvo-safe/kelvo_vm/ecmascript/abstract_operations/type_conversion.h"
#include "kelvo-safe/kelvo_vm/ecmascript/execution/environments/environments.h"
#include "kelvo-safe/kelvo_vm/ecmascript/execution/realm.h"
#include "kelvo-safe/kelvo_vm/ecmascript/types/language/object/internal_methods.h"

namespace kelvo {

namespace {

// Both new_function_environment_record and push_function_environment_record end here, so a
// function record gets its declarative part in one place. The outer environment is handed to that
// part and is not stored in the function record by this code.
EnvironmentHandle push_function_record(Heap& heap, FunctionEnvironmentRecord record, EnvironmentHandle outer) {
  // Both sizes are checked before either push, so a function record and its declarative part are
  // created together or not at all. The cap also keeps ~0u out of the range of valid slots, which
  // function_env_record relies on.
  if (heap.function_environments.size() >= std::numeric_limits<std::uint32_t>::max() ||
      heap.declarative_environments.size() >= std::numeric_limits<std::uint32_t>::max()) {
    fatal_arithmetic_overflow();
  }
  heap.charge(96);
  // The declarative part is pushed first because the function record has to carry its index when
  // it is moved into the heap.
  record.declarative = push_declarative_record(heap, outer);
  return EnvironmentHandle{2, heap.push(std::move(record)).raw()};
}

}  // namespace

EnvironmentHandle new_function_environment_record(Heap& heap, Value function, Object new_target,
                                                  EnvironmentHandle outer, bool lexical_this) {
  FunctionEnvironmentRecord r;
  // This field holds new.target for a call and the home object for a class element. The
  // class_element flag tells a reader which one it is.
  r.new_target_or_home = new_target;
  r.function = function;
  // A lexical environment starts as Lexical and keeps that status when this_mode is 0. Other calls
  // start as Uninitialized and wait for ordinary_call_bind_this.
  r.this_status = lexical_this ? ThisStatus::Lexical : ThisStatus::Uninitialized;
  return push_function_record(heap, r, outer);
}

EnvironmentHandle push_function_environment_record(Heap& heap, Value function, Value this_value, Object home,
                                                   EnvironmentHandle outer) {
  FunctionEnvironmentRecord r;
  r.this_value = this_value;
  r.new_target_or_home = home;
  r.function = function;
  // The this value is known on entry for a class element, so the record starts out bound, and a
  // later bind_this_value on it throws.
  r.this_status = ThisStatus::Initialized;
  r.class_element = true;
  return push_function_record(heap, r, outer);
}

// Checks the kind as well as the handle, since handle 5 of kind 2 and handle 5 of kind 4 are
// different records. A wrong kind or a zero handle becomes slot ~0u, 4294967295, which no table
// capped at that size can contain, so both end in the same fatal error.
FunctionEnvironmentRecord& function_env_record(Heap& heap, EnvironmentHandle env) {
  const std::uint32_t slot =
      env.kind == 2 && env.handle != 0 ? heap.slot_of(HeapKind::FunctionEnvironments, env.handle) : ~0u;
  if (slot >= heap.function_environments.size()) engine_fatal("FunctionEnvironment did not match to any vector index");
  return heap.function_environments[slot];
}

BindingTable& function_env_bindings(Heap& heap, EnvironmentHandle env) {
  // Kind 1 marks a declarative environment, so the stored index is wrapped again before the
  // declarative lookup.
  return declarative_env_bindings(heap, EnvironmentHandle{1, function_env_record(heap, env).declarative});
}

Completion<void> bind_this_value(Agent& agent, EnvironmentHandle env, Value value) {
  FunctionEnvironmentRecord& r = function_env_record(agent.heap, env);
  // A second bind is reported to script as a ReferenceError and leaves the first value in place.
  if (r.this_status == ThisStatus::Initialized) {
    return Thrown{error_from_static_message(agent, ErrorKind::ReferenceError, "[[ThisBindingStatus]] is INITIALIZED")};
  }
  r.this_value = value;
  r.this_status = ThisStatus::Initialized;
  return {};
}

// this_mode 0 binds nothing, 2 coerces the argument, and any other value binds it unchanged. With
// mode 2, undefined becomes the realm's global this and the number 5 becomes its wrapper object;
// with mode 1 both are bound as they are.
void ordinary_call_bind_this(Agent& agent, std::uint8_t this_mode, BaseIndex<RealmRecord> realm,
                             EnvironmentHandle env, Value this_argument) {
  if (this_mode == 0) return;
  Value this_value = this_argument;
  if (this_mode == 2) {
    if (this_argument.is_undefined() || this_argument.is_null()) {
      this_value = global_env_record(agent.heap, realm_global_environment_handle(agent, realm)).global_this.value();
    } else {
      Completion<Object> wrapped = to_object(agent, this_argument);
      // to_object refuses undefined and null, and the branch above has already taken those, so a
      // throw here means a broken engine rather than a script error.
      if (wrapped.is_throw()) fatal_unreachable();
      this_value = wrapped.value().value();
    }
  }
  // Rules out the one case in which bind_this_value throws, so the result check after it can be
  // fatal as well.
  if (function_env_record(agent.heap, env).this_status == ThisStatus::Initialized) {
    engine_fatal("assertion failed: this binding is not initialized");
  }
  if (bind_this_value(agent, env, this_value).is_throw()) fatal_unreachable();
}

Value get_super_base(Agent& agent, EnvironmentHandle env) {
  const FunctionEnvironmentRecord& r = function_env_record(agent.heap, env);
  // A class element environment names its home object; a call's is the
  // function's.
  Object home = r.class_element ? r.new_target_or_home : Object::none();
  // Other kinds of function leave home as none, and the result is then undefined.
  if (!r.class_element && r.function.tag() == Tag::ECMAScriptFunction) {
    home = agent.heap.get(BaseIndex<ECMAScriptFunctionRecord>::from_raw(r.function.handle())).home_object;
  }
  if (home.is_none()) return Value::undefined();
  TryResult<Object> proto = object_try_get_prototype_of(agent, home);
  // The prototype is read in the form that runs no script code. A home object that cannot answer
  // this way stops the engine, so callers must supply an ordinary one.
  if (proto.kind() != TryResult<Object>::Kind::Answer) fatal_unreachable();
  if (proto.value().is_none()) return Value::undefined();
  return proto.value().value();
}

}  // namespace kelvo
