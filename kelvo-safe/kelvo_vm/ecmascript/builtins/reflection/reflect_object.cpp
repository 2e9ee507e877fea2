// The Reflect functions over the object internal methods and the call and
// construct operations.
#include "kelvo-safe/kelvo_vm/ecmascript/abstract_operations/type_conversion.h"
#include "kelvo-safe/kelvo_vm/ecmascript/builtins/array/array_guards.h"
#include "kelvo-safe/kelvo_vm/ecmascript/builtins/array/array_record.h"
#include "kelvo-safe/kelvo_vm/ecmascript/builtins/behaviour.h"
#include "kelvo-safe/kelvo_vm/ecmascript/builtins/fundamental_objects/function_prototype.h"
#include "kelvo-safe/kelvo_vm/ecmascript/builtins/ordinary/prevent_extensions.h"
#include "kelvo-safe/kelvo_vm/ecmascript/execution/error_builders.h"
#include "kelvo-safe/kelvo_vm/ecmascript/types/internal/property_descriptor.h"
#include "kelvo-safe/kelvo_vm/ecmascript/types/language/function/call.h"
#include "kelvo-safe/kelvo_vm/ecmascript/types/language/object/abstract_operations.h"
#include "kelvo-safe/kelvo_vm/ecmascript/types/language/object/internal_methods.h"
#include "kelvo-safe/kelvo_vm/ecmascript/types/language/object/own_keys.h"
#include "kelvo-safe/kelvo_vm/ecmascript/types/language/property_key.h"
#include "kelvo-safe/kelvo_vm/engine/rootable/scoped.h"

namespace kelvo {

namespace {

// A missing argument reads as undefined, so it looks the same as one passed as undefined.
// Functions that must tell the two apart test arguments.size() as well.
Value arg(ArgumentsList arguments, std::size_t i) { return i < arguments.size() ? arguments[i] : Value::undefined(); }

Value type_error_text(Agent& agent, const char* text) {
  return error_from_static_message(agent, ErrorKind::TypeError, text);
}

// The target check of every function but apply and construct.
Completion<Object> target_object(Agent& agent, Value v) {
  // Primitives are refused, not boxed: Reflect.has("abc", "length") throws this TypeError.
  if (!v.is_object()) return Thrown{type_error_text(agent, "Value is not an object")};
  return Object::make(v.tag(), v.handle());
}

// The target with its property key: ToPropertyKey after the target check,
// the target rooted across a conversion that may run user code (callers
// root the other arguments they still need first).
struct KeyedTarget {
  Object target;
  PropertyKey key;
};
Completion<KeyedTarget> keyed_target(Agent& agent, ArgumentsList arguments) {
  QW_TRY(target, target_object(agent, arg(arguments, 0)));
  Value key = arg(arguments, 1);
  // Converting a primitive key runs no user code, so the target is handed back without being
  // rooted.
  if (!key.is_object()) {
    QW_TRY(k, to_property_key(agent, key));
    return KeyedTarget{target, k};
  }
  // The root goes into the caller's RootScope, so a caller must have opened one before this call.
  ScopedIndex target_root = scoped_root_object(agent, target);
  QW_TRY(k, to_property_key(agent, key));
  // An object key may have run its own toString or valueOf and caused a collection, so the target
  // is read back from its root instead of reusing the earlier handle.
  return KeyedTarget{scoped_object_get(agent, target_root), k};
}

// A constructor argument of Reflect.construct.
std::optional<FunctionValue> constructor_value(Agent& agent, Value v) {
  std::optional<FunctionValue> f = value_to_function(v);
  // Being a function is not enough: an arrow function passes the first test and fails the second.
  if (!f || !function_is_constructor(agent, *f)) return std::nullopt;
  return f;
}

// Runs `call` over the list CreateListFromArrayLike makes, giving the pooled
// vector back afterwards.
template <class Call>
Completion<Value> with_argument_list(Agent& agent, Value array_like, Call call) {
  // A throw while the list is read, for example from a getter on the array-like, leaves here
  // before `call` runs.
  QW_TRY(list, create_list_from_array_like(agent, array_like));
  Completion<Value> result = [&]() -> Completion<Value> {
    // The list stays rooted while `call` runs, because the callee may collect. `call` gets a span
    // over the vector's own storage, so it must not keep that span after returning.
    return with_scoped(agent, std::span<Value>(list.data(), list.size()),
                       [&](ScopedArgumentsIndex) { return call(std::span<Value>(list.data(), list.size())); });
  }();
  // The result waits in a local so that the vector goes back to the pool after a throw as well as
  // after a normal return.
  agent.value_vector_pool.give(std::move(list));
  return result;
}

}  // namespace

namespace behaviours {

Completion<Value> Reflect_apply(Agent& agent, Value, ArgumentsList arguments) {
  // Tested before the list is built: with a target that is not callable, no getter of the
  // array-like runs.
  std::optional<CallableValue> f = value_to_callable(agent, arg(arguments, 0));
  if (!f) return Thrown{type_error_text(agent, "Value is not callable")};
  RootScope scope(agent);
  // The function and the this value are rooted first because building the list may run user code.
  // The lambda reads both back only when the list is complete.
  ScopedIndex f_root = scoped_root_object(agent, Object::make(f->tag(), f->handle()));
  RootWord this_root = scoped_root_value_word(agent, arg(arguments, 1));
  return with_argument_list(agent, arg(arguments, 2), [&](std::span<Value> list) {
    // The unchecked conversion rests on the value_to_callable test above, since the root still
    // holds that same object.
    return call_function_checked(agent, CallableValue::unchecked(scoped_object_get(agent, f_root).value()),
                                 scoped_value_get(agent, this_root), list);
  });
}

Completion<Value> Reflect_construct(Agent& agent, Value, ArgumentsList arguments) {
  std::optional<FunctionValue> target = constructor_value(agent, arg(arguments, 0));
  if (!target) return Thrown{type_error_text(agent, "Value is not a constructor")};
  std::optional<FunctionValue> new_target = target;
  // The argument count decides, not the value: Reflect.construct(F, []) uses F as new target,
  // while Reflect.construct(F, [], undefined) has three arguments and throws.
  if (arguments.size() >= 3) {
    new_target = constructor_value(agent, arguments[2]);
    if (!new_target) return Thrown{type_error_text(agent, "Value is not a constructor")};
  }
  RootScope scope(agent);
  // Both constructors have passed their tests by now and must survive the reads of the array-like,
  // which may run user code.
  ScopedIndex target_root = scoped_root_object(agent, Object::make(target->tag(), target->handle()));
  ScopedIndex new_target_root = scoped_root_object(agent, Object::make(new_target->tag(), new_target->handle()));
  return with_argument_list(agent, arg(arguments, 1), [&](std::span<Value> list) {
    return construct_value(agent, FunctionValue::unchecked(scoped_object_get(agent, target_root).value()), list,
                           scoped_object_get(agent, new_target_root));
  });
}

Completion<Value> Reflect_defineProperty(Agent& agent, Value, ArgumentsList arguments) {
  RootScope scope(agent);
  // The attributes are rooted before the key conversion, the first step here that can run user
  // code.
  RootWord attributes = scoped_root_value_word(agent, arg(arguments, 2));
  QW_TRY(t, keyed_target(agent, arguments));
  // to_property_descriptor reads fields of the attributes object and may run getters, so the
  // target and the converted key are rooted too. The key is converted before any of those fields
  // is read.
  ScopedIndex target_root = scoped_root_object(agent, t.target);
  RootWord key_root = scoped_root_single_property_key(agent, t.key);
  QW_TRY(descriptor, to_property_descriptor(agent, scoped_value_get(agent, attributes)));
  QW_TRY(ok, object_internal_define_own_property(agent, scoped_object_get(agent, target_root),
                                                 scoped_key_read(agent, key_root), descriptor));
  // A refused definition is reported as false, where Object.defineProperty would throw. Only a
  // throw raised along the way leaves as a throw.
  return Value::boolean(ok);
}

Completion<Value> Reflect_deleteProperty(Agent& agent, Value, ArgumentsList arguments) {
  RootScope scope(agent);
  QW_TRY(t, keyed_target(agent, arguments));
  // The target and key are used straight from keyed_target: nothing runs between the conversion
  // and this call, so they need no further roots.
  QW_TRY(ok, object_internal_delete(agent, t.target, t.key));
  return Value::boolean(ok);
}

Completion<Value> Reflect_get(Agent& agent, Value, ArgumentsList arguments) {
  RootScope scope(agent);
  RootWord receiver = scoped_root_value_word(agent, arg(arguments, 2));
  QW_TRY(t, keyed_target(agent, arguments));
  // Without a third argument the target is its own receiver. An explicit undefined is kept, so a
  // strict getter then sees undefined as this.
  Value r = arguments.size() < 3 ? t.target.value() : scoped_value_get(agent, receiver);
  return object_internal_get(agent, t.target, t.key, r);
}

Completion<Value> Reflect_getOwnPropertyDescriptor(Agent& agent, Value, ArgumentsList arguments) {
  RootScope scope(agent);
  QW_TRY(t, keyed_target(agent, arguments));
  QW_TRY(descriptor, object_internal_get_own_property(agent, t.target, t.key));
  // An absent property is an answer, not an error, and gives undefined.
  if (!descriptor) return Value::undefined();
  return from_property_descriptor(agent, *descriptor).value();
}

Completion<Value> Reflect_getPrototypeOf(Agent& agent, Value, ArgumentsList arguments) {
  // No key is converted here, so no user code runs between the target check and the single
  // internal call, and no RootScope is opened.
  QW_TRY(target, target_object(agent, arg(arguments, 0)));
  QW_TRY(prototype, object_internal_get_prototype_of(agent, target));
  // The internal method marks the end of the chain with the none object, which script must see as
  // null.
  return prototype.is_none() ? Value::null() : prototype.value();
}

Completion<Value> Reflect_has(Agent& agent, Value, ArgumentsList arguments) {
  RootScope scope(agent);
  QW_TRY(t, keyed_target(agent, arguments));
  QW_TRY(present, object_internal_has_property(agent, t.target, t.key));
  return Value::boolean(present);
}

Completion<Value> Reflect_isExtensible(Agent& agent, Value, ArgumentsList arguments) {
  QW_TRY(target, target_object(agent, arg(arguments, 0)));
  QW_TRY(extensible, object_internal_is_extensible(agent, target));
  return Value::boolean(extensible);
}

Completion<Value> Reflect_preventExtensions(Agent& agent, Value, ArgumentsList arguments) {
  QW_TRY(target, target_object(agent, arg(arguments, 0)));
  // A refusal, such as a proxy trap returning false, comes back as false, where
  // Object.preventExtensions would throw.
  QW_TRY(done, object_prevent_extensions(agent, target));
  return Value::boolean(done);
}

Completion<Value> Reflect_ownKeys(Agent& agent, Value, ArgumentsList arguments) {
  QW_TRY(target, target_object(agent, arg(arguments, 0)));
  QW_TRY(keys, object_internal_own_property_keys(agent, target));
  MeterVec<Value> values;
  values.reserve_exact(keys.size());
  // The array keeps the order in which the internal method lists the keys.
  for (PropertyKey k : keys) values.push_back(property_key_into_value(agent.heap, k));
  return create_array_from_list(agent, values);
}

Completion<Value> Reflect_set(Agent& agent, Value, ArgumentsList arguments) {
  RootScope scope(agent);
  // Receiver and value are both rooted before keyed_target, whose key conversion may run user
  // code. A missing value is stored as undefined.
  RootWord receiver = scoped_root_value_word(agent, arg(arguments, 3));
  RootWord value = scoped_root_value_word(agent, arg(arguments, 2));
  QW_TRY(t, keyed_target(agent, arguments));
  // With three arguments the target is the receiver. With four, the fourth is used even when it is
  // undefined.
  Value r = arguments.size() < 4 ? t.target.value() : scoped_value_get(agent, receiver);
  QW_TRY(ok, object_internal_set(agent, t.target, t.key, scoped_value_get(agent, value), r));
  return Value::boolean(ok);
}

Completion<Value> Reflect_setPrototypeOf(Agent& agent, Value, ArgumentsList arguments) {
  QW_TRY(target, target_object(agent, arg(arguments, 0)));
  Value prototype = arg(arguments, 1);
  // A missing prototype reads as undefined and is refused: Reflect.setPrototypeOf(o) throws, while
  // Reflect.setPrototypeOf(o, null) goes on.
  if (!prototype.is_object() && !prototype.is_null()) {
    return Thrown{type_error_text(agent, "Prototype must be an object or null")};
  }
  // Null becomes the none object, the same form Reflect_getPrototypeOf turns back into null.
  Object p = prototype.is_null() ? Object::none() : Object::make(prototype.tag(), prototype.handle());
  QW_TRY(ok, object_internal_set_prototype_of(agent, target, p));
  return Value::boolean(ok);
}

}  // namespace behaviours

}  // namespace kelvo
