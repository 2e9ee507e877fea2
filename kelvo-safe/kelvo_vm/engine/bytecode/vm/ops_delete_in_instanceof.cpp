// The delete, in and instanceof operators. Each tries the object model's
// no-script form first and parks the `Vm` only for the full form, which may
// run proxy traps, getters, conversions or a custom Symbol.hasInstance.
#include "kelvo-safe/kelvo_vm/ecmascript/abstract_operations/instanceof.h"
#include "kelvo-safe/kelvo_vm/ecmascript/abstract_operations/type_conversion.h"
#include "kelvo-safe/kelvo_vm/ecmascript/execution/environments/declarative_environment.h"
#include "kelvo-safe/kelvo_vm/ecmascript/execution/error_builders.h"
#include "kelvo-safe/kelvo_vm/ecmascript/execution/environments/environments.h"
#include "kelvo-safe/kelvo_vm/ecmascript/types/language/number.h"
#include "kelvo-safe/kelvo_vm/ecmascript/types/language/object/internal_methods.h"
#include "kelvo-safe/kelvo_vm/ecmascript/types/language/string.h"
#include "kelvo-safe/kelvo_vm/engine/bytecode/vm/property_cache.h"
#include "kelvo-safe/kelvo_vm/engine/bytecode/vm/vm_functions.h"
#include "kelvo-safe/kelvo_vm/engine/bytecode/vm/vm_ops.h"
#include "kelvo-safe/kelvo_vm/engine/fatal.h"
#include "kelvo-safe/kelvo_vm/engine/rootable/scoped.h"

namespace kelvo {

namespace {

Object object_of(Value v) { return Object::make(v.tag(), v.handle()); }

// [[Delete]] of `key` on `o`: the try form, else the full form parked.
Completion<bool> vm_object_delete(Agent& agent, Vm& vm, Object o, PropertyKey key) {
  TryResult<bool> fast = object_try_delete(agent, o, key);
  if (fast.kind() == TryResult<bool>::Kind::Thrown) return Thrown{fast.error()};
  if (fast.kind() == TryResult<bool>::Kind::Answer) return fast.value();
  return vm_park_and_run(vm, agent, [&] { return object_internal_delete(agent, o, key); });
}

// Deletes the name from a declarative-style binding table: false for a
// binding that is not deletable; a name the table lacks is gone already.
bool delete_declarative(BindingTable& table, Value name) {
  if (!declarative_env_has_binding(table, name)) return true;
  return declarative_env_delete_binding(table, name);
}

// Whether the global object has an own property `name`: the try form,
// else the full form parked.
Completion<bool> global_has_own(Agent& agent, Vm& vm, Object global, PropertyKey key) {
  TryResult<std::optional<PropertyDescriptor>> fast = object_try_get_own_property(agent, global, key);
  if (fast.kind() == TryResult<std::optional<PropertyDescriptor>>::Kind::Thrown) return Thrown{fast.error()};
  if (fast.kind() == TryResult<std::optional<PropertyDescriptor>>::Kind::Answer) return fast.value().has_value();
  QW_TRY(own, vm_park_and_run(vm, agent, [&] { return object_internal_get_own_property(agent, global, key); }));
  return own.has_value();
}

Completion<bool> delete_variable(Agent& agent, Vm& vm, EnvironmentHandle env, Value name) {
  Heap& heap = agent.heap;
  PropertyKey key = binding_name_key(name);
  switch (env.kind) {
    case 1:
      return delete_declarative(declarative_env_bindings(heap, env), name);
    case 2:
      return delete_declarative(function_env_bindings(heap, env), name);
    case 3: {
      BindingTable& lexical = global_env_declarative_bindings(heap, env);
      if (declarative_env_has_binding(lexical, name)) return declarative_env_delete_binding(lexical, name);
      RootScope scope(agent);
      ScopedIndex env_root = scoped_root_environment(agent, env);
      RootWord name_root = scoped_root_value_word(agent, name);
      auto global = [&] {
        EnvironmentHandle e = scoped_environment_get(agent, env_root);
        return object_env_record(agent.heap, global_env_object_part(agent.heap, e)).binding_object;
      };
      QW_TRY(own, global_has_own(agent, vm, global(), key));
      if (!own) return true;
      QW_TRY(deleted, vm_object_delete(agent, vm, global(), binding_name_key(scoped_value_get(agent, name_root))));
      // The name leaves the var names too, so that a later script may
      // declare it lexically.
      if (deleted) {
        global_env_var_names_remove(agent.heap, scoped_environment_get(agent, env_root),
                                    scoped_value_get(agent, name_root));
      }
      return deleted;
    }
    case 4:
      // A module is strict code, where deleting a name is an early error.
      fatal_unreachable();
    case 5:
      return vm_object_delete(agent, vm, object_env_record(heap, env).binding_object, key);
    default:
      engine_fatal("Invalid environment handle");
  }
}

Completion<bool> delete_property(Agent& agent, Vm& vm, const Reference& r) {
  QW_TRY(base, to_object(agent, reference_base(r)));
  PropertyKey key;
  if (reference_variant(r) == ReferenceVariant::Property) {
    key = reference_key(r);
  } else {
    RootScope scope(agent);
    ScopedIndex base_root = scoped_root_object(agent, base);
    QW_TRY(converted, vm_property_key_of(agent, vm, reference_key_value(r)));
    key = converted;
    base = scoped_object_get(agent, base_root);
  }
  return vm_object_delete(agent, vm, base, key);
}

Status op_delete(Agent& agent, Vm& vm) {
  if (vm.reference.is_none()) panic_empty_reference();
  // A named key of an ordinary object is deleted without the general steps.
  if (Value deleted = vm_hot_delete_reference(agent, vm); !deleted.is_empty()) {
    vm.result = deleted;
    return Status::ok();
  }
  Reference r = vm.reference;
  vm.reference = Reference{};
  Completion<bool> answer = true;
  switch (reference_variant(r)) {
    case ReferenceVariant::Unresolvable:
      break;
    case ReferenceVariant::Super:
    case ReferenceVariant::SuperExpression:
      return Status::raise(
          error_from_static_message(agent, ErrorKind::ReferenceError, "Invalid delete involving 'super'."));
    case ReferenceVariant::Property:
    case ReferenceVariant::PropertyExpression:
      answer = delete_property(agent, vm, r);
      if (answer.is_throw()) break;
      if (!answer.value() && reference_is_strict(r)) {
        return Status::raise(error_from_static_message(agent, ErrorKind::TypeError, "Cannot delete property"));
      }
      break;
    case ReferenceVariant::Variable:
      answer = delete_variable(agent, vm, reference_environment(r), reference_name(r));
      break;
  }
  if (answer.is_throw()) return Status::raise(answer.error().value);
  vm.result = Value::boolean(answer.value());
  return Status::ok();
}

Status op_has_property(Agent& agent, Vm& vm) {
  // An ordinary object and a primitive key along an ordinary chain are
  // answered without the general steps.
  if (Value found = vm_hot_has_operands(agent, vm, vm.result, vm.frame_base); !found.is_empty()) {
    vm.result = found;
    return Status::ok();
  }
  Value target = vm_take_result(vm);
  Value key_value = vm_pop(vm);
  // The right-hand side is checked before the key is converted.
  if (!target.is_object()) return Status::raise(in_operand_type_error(agent, target));
  RootScope scope(agent);
  ScopedIndex target_root = scoped_root_object(agent, object_of(target));
  Completion<PropertyKey> key = vm_property_key_of(agent, vm, key_value);
  if (key.is_throw()) return Status::raise(key.error().value);
  Object o = scoped_object_get(agent, target_root);
  TryResult<TryHasResult> fast = object_try_has_property(agent, o, key.value());
  if (fast.kind() == TryResult<TryHasResult>::Kind::Thrown) return Status::raise(fast.error());
  bool found = false;
  if (fast.kind() == TryResult<TryHasResult>::Kind::Answer && fast.value().kind != TryHasResult::Kind::ProxyMet) {
    found = fast.value().kind == TryHasResult::Kind::Found;
  } else {
    // A proxy on the chain, or a kind that needs script code: the full
    // walk from the object runs every trap in order.
    PropertyKey k = key.value();
    Completion<bool> full = vm_park_and_run(vm, agent, [&] { return object_internal_has_property(agent, o, k); });
    if (full.is_throw()) return Status::raise(full.error().value);
    found = full.value();
  }
  vm.result = Value::boolean(found);
  return Status::ok();
}

Status op_instanceof(Agent& agent, Vm& vm) {
  Value target = vm_take_result(vm);
  Value v = vm_pop(vm);
  if (std::optional<bool> fast = instanceof_fast_path(agent, v, target)) {
    vm.result = Value::boolean(*fast);
    return Status::ok();
  }
  Completion<bool> answer = vm_park_and_run(vm, agent, [&] { return instanceof_operator(agent, v, target); });
  if (answer.is_throw()) return Status::raise(answer.error().value);
  vm.result = Value::boolean(answer.value());
  return Status::ok();
}

}  // namespace

Value in_operand_type_error(Agent& agent, Value value) {
  std::string text = "right-hand side of 'in' should be an object, got ";
  text += string_as_wtf8(agent, typeof_value(agent.heap, value));
  text += ".";
  return error_from_owned_message(agent, ErrorKind::TypeError, std::move(text));
}

std::optional<Status> op_delete_in_instanceof(Agent& agent, Vm& vm, const Insn& insn) {
  switch (insn.op) {
    case Op::Delete:
      return op_delete(agent, vm);
    case Op::HasProperty:
      return op_has_property(agent, vm);
    case Op::InstanceofOperator:
      return op_instanceof(agent, vm);
    default:
      return std::nullopt;
  }
}

}  // namespace kelvo
