// %TypedArray%.prototype.every, forEach, filter, find, findIndex, findLast
// and findLastIndex.
#include "kelvo-safe/kelvo_vm/ecmascript/builtins/array_buffer/viewable_slice.h"
#include "kelvo-safe/kelvo_vm/ecmascript/builtins/behaviour.h"
#include "kelvo-safe/kelvo_vm/ecmascript/builtins/indexed_collections/array_objects/find_services.h"
#include "kelvo-safe/kelvo_vm/ecmascript/builtins/indexed_collections/typed_array_objects/typed_array_prototype.h"
#include "kelvo-safe/kelvo_vm/ecmascript/execution/limits.h"
#include "kelvo-safe/kelvo_vm/ecmascript/types/language/function/call.h"
#include "kelvo-safe/kelvo_vm/ecmascript/types/language/object/abstract_operations.h"
#include "kelvo-safe/kelvo_vm/engine/rootable/scoped.h"

namespace kelvo {

namespace {

// The four find methods: the predicate is tested by the search itself,
// after validation and len.
Completion<FindResult> find_in(Agent& agent, Value this_value, ArgumentsList arguments, FindDirection direction) {
  // The predicate and thisArg are rooted as they came, without a test. A bad receiver is therefore
  // reported before a predicate that is not callable.
  RootScope scope(agent);
  RootWord predicate = scoped_root_value_word(agent, typed_array_argument(arguments, 0));
  RootWord this_arg = scoped_root_value_word(agent, typed_array_argument(arguments, 1));
  QW_TRY(witness, validate_typed_array(agent, this_value));
  std::uint64_t len = typed_array_witness_length(agent.heap, witness);
  ScopedIndex o = scoped_root_object(agent, witness.typed_array);
  // The typed array and the predicate go in as roots, because the search calls user code between
  // its reads. The length is the one from validation.
  return typed_array_find_via_predicate(agent, o, len, direction, predicate, scoped_value_get(agent, this_arg));
}

}  // namespace

// Its address is handed to typed_array_callback_loop, so the error object is made only when the
// test really fails.
Value typed_array_callback_not_callable(Agent& agent) {
  return error_from_static_message(agent, ErrorKind::TypeError, "Callback is not callable");
}

Completion<Value> typed_array_callback_loop(Agent& agent, Value this_value, ArgumentsList arguments,
                                            CallbackResultUse use, Value (*not_callable)(Agent&)) {
  // The order decides which error shows: a bad receiver throws before the callback is looked at,
  // and the callback is tested even when the array is empty.
  QW_TRY(witness, validate_typed_array(agent, this_value));
  std::uint64_t len = typed_array_witness_length(agent.heap, witness);
  std::optional<CallableValue> f = value_to_callable(agent, typed_array_argument(arguments, 0));
  if (!f) return Thrown{not_callable(agent)};
  RootScope scope(agent);
  // Rooted after the callable test, which is what permits CallableValue::unchecked in the loop.
  RootWord callback = scoped_root_value_word(agent, f->value());
  RootWord this_arg = scoped_root_value_word(agent, typed_array_argument(arguments, 1));
  ScopedIndex o = scoped_root_object(agent, witness.typed_array);
  for (std::uint64_t k = 0; k < len; ++k) {
    // Charged before the callback runs, so a spent budget stops the loop without another call.
    if (auto e = agent_charge(agent, 1)) return Thrown{*e};
    // Read from the root in each round, because the callback before it may have run any code. If
    // the first call shrinks an array of 4 to 2 elements, rounds 2 and 3 still take place and pass
    // undefined.
    Object typed_array = scoped_typed_array_get(agent, o);
    Value call_arguments[3] = {typed_array_element_at(agent, typed_array, k), Value::integer(static_cast<std::int64_t>(k)),
                               typed_array.value()};
    QW_TRY(result, call_function_checked(agent, CallableValue::unchecked(scoped_value_get(agent, callback)),
                                         scoped_value_get(agent, this_arg), call_arguments));
    // The result is turned into a boolean only for the two stopping uses; forEach leaves it
    // unread.
    if (use == CallbackResultUse::StopOnFalse && !to_boolean(agent.heap, result)) return Value::boolean(false);
    if (use == CallbackResultUse::StopOnTrue && to_boolean(agent.heap, result)) return Value::boolean(true);
  }
  // Reached when no result stopped the loop, and also for an empty array: StopOnFalse then gives
  // true, StopOnTrue false and Ignore undefined.
  switch (use) {
    case CallbackResultUse::StopOnFalse:
      return Value::boolean(true);
    case CallbackResultUse::StopOnTrue:
      return Value::boolean(false);
    case CallbackResultUse::Ignore:
      break;
  }
  return Value::undefined();
}

namespace behaviours {

Completion<Value> TypedArray_prototype_every(Agent& agent, Value this_value, ArgumentsList arguments) {
  // Stops at the first falsy result, so later elements are not visited.
  return typed_array_callback_loop(agent, this_value, arguments, CallbackResultUse::StopOnFalse,
                                   typed_array_callback_not_callable);
}

Completion<Value> TypedArray_prototype_forEach(Agent& agent, Value this_value, ArgumentsList arguments) {
  return typed_array_callback_loop(agent, this_value, arguments, CallbackResultUse::Ignore,
                                   typed_array_callback_not_callable);
}

Completion<Value> TypedArray_prototype_filter(Agent& agent, Value this_value, ArgumentsList arguments) {
  QW_TRY(witness, validate_typed_array(agent, this_value));
  std::optional<CallableValue> f = value_to_callable(agent, typed_array_argument(arguments, 0));
  if (!f) return Thrown{typed_array_callback_not_callable(agent)};
  std::uint64_t len = typed_array_witness_length(agent.heap, witness);
  // No roots are taken here, since nothing between validation and this call runs user code; the
  // handles go straight on to the filter, with the length fixed at validation.
  QW_TRY(result, filter_typed_array_elements(agent, witness.typed_array, *f, typed_array_argument(arguments, 1), len));
  return result.value();
}

Completion<Value> TypedArray_prototype_find(Agent& agent, Value this_value, ArgumentsList arguments) {
  // find and findIndex run the same ascending search and differ only in which half of the result
  // they return.
  QW_TRY(found, find_in(agent, this_value, arguments, FindDirection::Ascending));
  return found.value;
}

Completion<Value> TypedArray_prototype_findIndex(Agent& agent, Value this_value, ArgumentsList arguments) {
  QW_TRY(found, find_in(agent, this_value, arguments, FindDirection::Ascending));
  // The index is passed on as the search left it, so the answer for no match is decided there and
  // not here.
  return Value::integer(found.index);
}

Completion<Value> TypedArray_prototype_findLast(Agent& agent, Value this_value, ArgumentsList arguments) {
  // The search starts at the last element: in [1, 2, 3] with the test x > 1, findLast gives 3
  // where find gives 2.
  QW_TRY(found, find_in(agent, this_value, arguments, FindDirection::Descending));
  return found.value;
}

Completion<Value> TypedArray_prototype_findLastIndex(Agent& agent, Value this_value, ArgumentsList arguments) {
  // For that same array and test the index is 2, counted from the front although the search runs
  // backwards.
  QW_TRY(found, find_in(agent, this_value, arguments, FindDirection::Descending));
  return Value::integer(found.index);
}

}  // namespace behaviours

}  // namespace kelvo
