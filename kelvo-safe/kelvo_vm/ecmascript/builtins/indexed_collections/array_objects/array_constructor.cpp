// The Array constructor and its statics Array.from, Array.isArray and
// Array.of.
#include <algorithm>

#include "kelvo-safe/kelvo_vm/ecmascript/abstract_operations/type_conversion.h"
#include "kelvo-safe/kelvo_vm/ecmascript/builtins/array/array_guards.h"
#include "kelvo-safe/kelvo_vm/ecmascript/builtins/array/array_internal_methods.h"
#include "kelvo-safe/kelvo_vm/ecmascript/builtins/array/array_record.h"
#include "kelvo-safe/kelvo_vm/ecmascript/builtins/behaviour.h"
#include "kelvo-safe/kelvo_vm/ecmascript/builtins/ecmascript_function.h"
#include "kelvo-safe/kelvo_vm/ecmascript/builtins/indexed_collections/array_objects/array_prototype.h"
#include "kelvo-safe/kelvo_vm/ecmascript/builtins/indexed_collections/array_objects/array_services.h"
#include "kelvo-safe/kelvo_vm/ecmascript/builtins/iteration/iterator_objects.h"
#include "kelvo-safe/kelvo_vm/ecmascript/builtins/iteration/iterator_protocol.h"
#include "kelvo-safe/kelvo_vm/ecmascript/builtins/ordinary/abstract_operations.h"
#include "kelvo-safe/kelvo_vm/ecmascript/execution/error_builders.h"
#include "kelvo-safe/kelvo_vm/ecmascript/execution/limits.h"
#include "kelvo-safe/kelvo_vm/ecmascript/execution/intrinsics.h"
#include "kelvo-safe/kelvo_vm/ecmascript/types/internal/data_block.h"
#include "kelvo-safe/kelvo_vm/ecmascript/types/language/function/arguments_list.h"
#include "kelvo-safe/kelvo_vm/ecmascript/types/language/function/call.h"
#include "kelvo-safe/kelvo_vm/ecmascript/types/language/number.h"
#include "kelvo-safe/kelvo_vm/ecmascript/types/language/object/abstract_operations.h"
#include "kelvo-safe/kelvo_vm/ecmascript/types/language/object/intrinsics.h"
#include "kelvo-safe/kelvo_vm/engine/rootable/rooted_operations.h"
#include "kelvo-safe/kelvo_vm/engine/rootable/scoped.h"

namespace kelvo {

namespace {

PropertyKey index_key(std::uint64_t k) { return PropertyKey::integer(static_cast<std::int64_t>(k)); }

// The most slots Array(len) reserves at once: the width of the widest class
// whose storage is not reserved on demand.
constexpr std::uint32_t kLargestReservedLength = 65536;

Object current_array_constructor(Agent& agent) {
  return realm_intrinsic_constructor(agent.heap, agent_current_realm(agent), PrototypeIntrinsicId::ArrayPrototype);
}

// The this value of Array.of and Array.from as a constructor; none when it
// is not one (a proxy never is).
std::optional<FunctionValue> constructor_of(Agent& agent, Value c) {
  std::optional<FunctionValue> f = value_to_function(c);
  if (!f || !function_is_constructor(agent, *f)) return std::nullopt;
  return f;
}

// A fresh Array holding `values`, written straight into its storage.
Completion<Value> array_of_values(Agent& agent, std::span<const Value> values, Object prototype = Object::none()) {
  // A step a value, as the element loop this copy stands for.
  if (auto e = agent_charge_bulk(agent, values.size())) return Thrown{*e};
  QW_TRY(made, array_create(agent, values.size(), values.size(), prototype));
  Heap& heap = agent.heap;
  ElementsVector v = heap.get(BaseIndex<ArrayRecord>::from_raw(made.handle())).elements;
  std::uint64_t n = std::min<std::uint64_t>(values.size(), array_reserved_slots(heap, v));
  if (n != 0) {
    std::span<Value> slots = elements_get_mut(heap.elements, v);
    for (std::size_t i = 0; i < n; ++i) slots[i] = values[i];
  }
  return made;
}

// CreateDataPropertyOrThrow(A, k, value), straight into the storage of an
// Array in the fast state.
Completion<void> define_element(Agent& agent, Object target, std::uint64_t k, Value value) {
  if (array_try_write_dense(agent, target, k, value)) return {};
  return create_data_property_or_throw(agent, target, index_key(k), value);
}

Value map_function_not_callable(Agent& agent) {
  return error_from_static_message(agent, ErrorKind::TypeError, "The map function of Array.from is not callable");
}

// The mapping callback of Array.from: prepared once, released with the
// method on every path.
struct FromMapping {
  std::optional<PreparedCall> call;
  RootWord this_arg;

  Completion<Value> apply(Agent& agent, Value value, std::uint64_t k) {
    Value arguments[2] = {value, number_from_u64(agent.heap, k)};
    return call_prepared_callback(agent, *call, scoped_value_get(agent, this_arg), arguments);
  }
};

Completion<Value> from_iterator(Agent& agent, std::optional<FunctionValue> constructor, RootWord items,
                                Value method, FromMapping* mapping) {
  RootScope scope(agent);
  RootWord method_root = scoped_root_value_word(agent, method);
  Value made;
  if (constructor) {
    QW_TRY(c, construct_value(agent, *constructor, {}));
    made = c;
  } else {
    QW_TRY(c, array_create(agent, 0, 0));
    made = c;
  }
  if (!made.is_object()) return Thrown{throw_not_a_function_error(agent)};
  ScopedIndex target = scoped_root_object(agent, Object::make(made.tag(), made.handle()));
  QW_TRY(record, iterator_record_from_method(agent, scoped_value_get(agent, items), scoped_value_get(agent, method_root)));
  if (record.next_method.is_none()) return Thrown{throw_not_a_function_error(agent)};
  ScopedIndex iterator = scoped_root_object(agent, record.iterator);
  ScopedIndex next = scoped_root_object(agent, Object::make(record.next_method.get()->tag(), record.next_method.get()->handle()));
  auto close_with = [&](Value error) {
    return Thrown{iterator_close_with_error_scoped(agent, scoped_object_get(agent, iterator), error)};
  };
  for (std::uint64_t k = 0;; ++k) {
    if (auto e = array_loop_tick(agent)) return Thrown{*e};
    if (k >= kMaxSafeLength) {
      return close_with(
          error_from_static_message(agent, ErrorKind::TypeError, "Maximum array size of 2**53-1 exceeded"));
    }
    RootScope step_scope(agent);
    IteratorRecord current{scoped_object_get(agent, iterator),
                           OptionalFunction(CallableValue::unchecked(scoped_object_get(agent, next).value()))};
    QW_TRY(step, iterator_next_result(agent, current));
    if (step.done) {
      QW_TRY_VOID(set_or_throw(agent, scoped_object_get(agent, target), kLengthKey, number_from_u64(agent.heap, k)));
      return scoped_object_get(agent, target).value();
    }
    Value value = step.value;
    if (mapping) {
      Completion<Value> mapped = mapping->apply(agent, value, k);
      if (mapped.is_throw()) return close_with(mapped.error().value);
      value = mapped.value();
    }
    Completion<void> defined = define_element(agent, scoped_object_get(agent, target), k, value);
    if (defined.is_throw()) return close_with(defined.error().value);
  }
}

Completion<Value> from_array_like(Agent& agent, RootWord constructor_root, RootWord items, FromMapping* mapping) {
  RootScope scope(agent);
  QW_TRY(array_like, to_object(agent, scoped_value_get(agent, items)));
  ScopedIndex source = scoped_root_object(agent, array_like);
  QW_TRY(length, length_of_array_like(agent, array_like));
  std::optional<FunctionValue> constructor = constructor_of(agent, scoped_value_get(agent, constructor_root));
  Value made;
  if (constructor) {
    Value argument[1] = {number_from_u64(agent.heap, length)};
    QW_TRY(c, construct_value(agent, *constructor, argument));
    made = c;
  } else {
    QW_TRY(c, array_create(agent, length, std::min<std::uint64_t>(length, kArrayUncheckedGrowth)));
    made = c;
  }
  if (!made.is_object()) return Thrown{throw_not_a_function_error(agent)};
  ScopedIndex target = scoped_root_object(agent, Object::make(made.tag(), made.handle()));
  for (std::uint64_t k = 0; k < length; ++k) {
    if (auto e = array_loop_tick(agent)) return Thrown{*e};
    RootScope step_scope(agent);
    QW_TRY(value, get_try_first(agent, scoped_object_get(agent, source), index_key(k)));
    if (mapping) {
      QW_TRY(mapped, mapping->apply(agent, value, k));
      value = mapped;
    }
    QW_TRY_VOID(define_element(agent, scoped_object_get(agent, target), k, value));
  }
  QW_TRY_VOID(set_or_throw(agent, scoped_object_get(agent, target), kLengthKey, number_from_u64(agent.heap, length)));
  return scoped_object_get(agent, target).value();
}

}  // namespace

namespace behaviours {

Completion<Value> Array_constructor(Agent& agent, Value, ArgumentsList arguments, OptionalObject new_target) {
  Object target = new_target;
  if (target.is_none()) {
    Value active = agent.execution_contexts[agent.execution_contexts.size() - 1].function;
    target = Object::make(active.tag(), active.handle());
  }
  Object prototype = Object::none();
  if (target != current_array_constructor(agent)) {
    // The "prototype" read may run user code: the arguments are held rooted
    // across it and read back into their words afterwards.
    Completion<Object> p = with_scoped(agent, arguments, [&](ScopedArgumentsIndex) {
      return get_prototype_from_constructor(agent, target, PrototypeIntrinsicId::ArrayPrototype);
    });
    if (p.is_throw()) return p.error();
    prototype = p.value();
  }
  if (arguments.empty()) return array_create(agent, 0, 0, prototype);
  if (arguments.size() > 1) return array_of_values(agent, arguments, prototype);
  Value length = arguments[0];
  if (!length.is_number()) return array_of_values(agent, arguments.first(1), prototype);
  std::uint32_t int_length = number_to_element_bits32(agent.heap, length);
  if (!array_length_same_value_zero(agent, int_length, length)) {
    return Thrown{error_from_static_message(agent, ErrorKind::RangeError, "Invalid array length")};
  }
  // The storage is reserved whole, as holes, up to the widest class that is
  // not filled on demand; a longer length stays sparse until written, so a
  // valid length never asks for memory it does not use.
  return array_create(agent, int_length, int_length <= kLargestReservedLength ? int_length : 0, prototype);
}

Completion<Value> Array_isArray(Agent& agent, Value, ArgumentsList arguments) {
  QW_TRY(answer, is_array(agent, argument_at(arguments, 0)));
  return Value::boolean(answer);
}

Completion<Value> Array_of(Agent& agent, Value this_value, ArgumentsList arguments) {
  std::optional<FunctionValue> constructor = constructor_of(agent, this_value);
  if (!constructor || this_value == current_array_constructor(agent).value()) return array_of_values(agent, arguments);
  return with_scoped(agent, arguments, [&](ScopedArgumentsIndex items) -> Completion<Value> {
    RootScope scope(agent);
    Value count[1] = {number_from_u64(agent.heap, arguments.size())};
    QW_TRY(made, construct_value(agent, *constructor, count));
    if (!made.is_object()) return Thrown{throw_not_a_function_error(agent)};
    ScopedIndex target = scoped_root_object(agent, Object::make(made.tag(), made.handle()));
    std::uint64_t k = 0;
    while (std::optional<Value> item = scoped_arguments_list_next(agent, items)) {
      QW_TRY_VOID(create_data_property_or_throw(agent, scoped_object_get(agent, target), index_key(k), *item));
      ++k;
    }
    QW_TRY_VOID(set_or_throw(agent, scoped_object_get(agent, target), kLengthKey, number_from_u64(agent.heap, k)));
    return scoped_object_get(agent, target).value();
  });
}

Completion<Value> Array_from(Agent& agent, Value this_value, ArgumentsList arguments) {
  Value map_function = argument_at(arguments, 1);
  std::optional<CallableValue> mapper;
  if (!map_function.is_undefined()) {
    mapper = value_to_callable(agent, map_function);
    if (!mapper) return Thrown{map_function_not_callable(agent)};
  }
  RootScope scope(agent);
  RootWord items = scoped_root_value_word(agent, argument_at(arguments, 0));
  RootWord constructor_root = scoped_root_value_word(agent, this_value);
  FromMapping mapping;
  mapping.this_arg = scoped_root_value_word(agent, argument_at(arguments, 2));
  if (mapper) {
    ScopedIndex callee = scoped_root_object(agent, Object::make(mapper->tag(), mapper->handle()));
    mapping.call.emplace(prepare_callback_call(agent, callee));
  }
  FromMapping* mapping_used = mapper ? &mapping : nullptr;
  PropertyKey iterator_key =
      PropertyKey::from_value_unchecked(Value::heap(Tag::Symbol, static_cast<std::uint32_t>(WellKnownSymbol::Iterator)));
  QW_TRY(method, get_v(agent, scoped_value_get(agent, items), iterator_key));
  if (method.is_undefined() || method.is_null()) return from_array_like(agent, constructor_root, items, mapping_used);
  if (!value_to_callable(agent, method)) return Thrown{throw_not_a_function_error(agent)};
  return from_iterator(agent, constructor_of(agent, scoped_value_get(agent, constructor_root)), items, method,
                       mapping_used);
}

}  // namespace behaviours

}  // namespace kelvo
