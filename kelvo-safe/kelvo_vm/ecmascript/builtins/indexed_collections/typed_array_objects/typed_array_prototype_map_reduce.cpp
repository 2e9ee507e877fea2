// %TypedArray%.prototype.map, reduce, reduceRight, some and lastIndexOf.
#include <cstring>
#include <limits>

#include "kelvo-safe/kelvo_vm/ecmascript/builtins/behaviour.h"
#include "kelvo-safe/kelvo_vm/ecmascript/builtins/indexed_collections/typed_array_objects/abstract_operations.h"
#include "kelvo-safe/kelvo_vm/ecmascript/builtins/indexed_collections/typed_array_objects/typed_array_prototype.h"
#include "kelvo-safe/kelvo_vm/ecmascript/builtins/typed_array/element_types.h"
#include "kelvo-safe/kelvo_vm/ecmascript/execution/limits.h"
#include "kelvo-safe/kelvo_vm/ecmascript/types/language/function/call.h"
#include "kelvo-safe/kelvo_vm/ecmascript/types/language/object/abstract_operations.h"
#include "kelvo-safe/kelvo_vm/engine/rootable/scoped.h"

namespace kelvo {

namespace {

// Shared body of reduce and reduceRight. The length is read once, before user code can run, so a
// callback that shrinks or grows the array does not change the number of steps. Accumulator,
// callback and array sit in root slots and are read back from them at every step, since the
// callback may run arbitrary code.
Completion<Value> reduce_elements(Agent& agent, Value this_value, ArgumentsList arguments, bool from_right) {
  QW_TRY(witness, validate_typed_array(agent, this_value));
  std::uint64_t len = typed_array_witness_length(agent.heap, witness);
  std::optional<CallableValue> f = value_to_callable(agent, typed_array_argument(arguments, 0));
  if (!f) return Thrown{typed_array_callback_not_callable(agent)};
  // Presence is judged by argument count, not by value: an explicit undefined as second argument
  // is a real seed, and the callback then also sees the first element.
  bool initial = arguments.size() >= 2;
  if (len == 0 && !initial) {
    return Thrown{error_from_static_message(agent, ErrorKind::TypeError, "Array length is 0 and no initial value provided")};
  }
  Object o = witness.typed_array;
  // Maps a step count to an element index, so one upward loop serves both directions: with len 4
  // and from_right, steps 0 to 3 give 3, 2, 1, 0. It needs step < len or the subtraction wraps;
  // the empty case without a seed has already thrown.
  auto index_of = [&](std::uint64_t step) { return from_right ? len - 1 - step : step; };
  std::uint64_t step = 0;
  RootScope scope(agent);
  RootWord accumulator = scoped_root_value_word(agent, initial ? arguments[1] : typed_array_element_at(agent, o, index_of(0)));
  // The first element became the seed, so the callback starts at the second. A one-element array
  // without a seed returns that element with no call made.
  if (!initial) step = 1;
  RootWord callback = scoped_root_value_word(agent, f->value());
  ScopedIndex o_root = scoped_root_object(agent, o);
  for (; step < len; ++step) {
    if (auto e = agent_charge(agent, 1)) return Thrown{*e};
    std::uint64_t k = index_of(step);
    o = scoped_typed_array_get(agent, o_root);
    Value k_value = typed_array_element_at(agent, o, k);
    Value call_arguments[4] = {scoped_value_get(agent, accumulator), k_value, Value::integer(static_cast<std::int64_t>(k)),
                               o.value()};
    QW_TRY(result, call_function_checked(agent, CallableValue::unchecked(scoped_value_get(agent, callback)),
                                         Value::undefined(), call_arguments));
    // The result overwrites the accumulator's own root slot, which keeps it alive through the next
    // call and is what the final return reads.
    scoped_value_replace(agent, accumulator, result);
  }
  return scoped_value_get(agent, accumulator);
}

// The last index in 0 .. from whose element equals `needle` by the element
// type's own equality (floats by IEEE equality), -1 when none does.
template <class T>
std::int64_t scan_elements_downward(const std::uint8_t* data, std::uint64_t from, T needle) {
  // The test looks at i before the decrement, so the body sees from down to 0 and stops without
  // wrapping the unsigned index: from = 2 visits 2, 1, 0. The caller must keep from below the
  // number of elements in data.
  for (std::uint64_t i = from + 1; i-- > 0;) {
    T v;
    std::memcpy(&v, data + i * sizeof(T), sizeof(T));
    if (v == needle) return static_cast<std::int64_t>(i);
  }
  return -1;
}

}  // namespace

namespace behaviours {

Completion<Value> TypedArray_prototype_map(Agent& agent, Value this_value, ArgumentsList arguments) {
  QW_TRY(witness, validate_typed_array(agent, this_value));
  std::uint64_t len = typed_array_witness_length(agent.heap, witness);
  std::optional<CallableValue> f = value_to_callable(agent, typed_array_argument(arguments, 0));
  if (!f) return Thrown{typed_array_callback_not_callable(agent)};
  // Validation and the callback test come first, so a bad receiver or callback throws before any
  // element is handled. The length passed on is the one from before the first callback.
  QW_TRY(result, typed_array_map_elements(agent, witness.typed_array, *f, typed_array_argument(arguments, 1), len));
  return result.value();
}

Completion<Value> TypedArray_prototype_reduce(Agent& agent, Value this_value, ArgumentsList arguments) {
  return reduce_elements(agent, this_value, arguments, false);
}

Completion<Value> TypedArray_prototype_reduceRight(Agent& agent, Value this_value, ArgumentsList arguments) {
  return reduce_elements(agent, this_value, arguments, true);
}

Completion<Value> TypedArray_prototype_some(Agent& agent, Value this_value, ArgumentsList arguments) {
  // Receiver and callback checks are left to the shared loop, which is told to stop at the first
  // true result.
  return typed_array_callback_loop(agent, this_value, arguments, CallbackResultUse::StopOnTrue, throw_not_a_function_error);
}

Completion<Value> TypedArray_prototype_lastIndexOf(Agent& agent, Value this_value, ArgumentsList arguments) {
  QW_TRY(witness, validate_typed_array(agent, this_value));
  std::uint64_t len = typed_array_witness_length(agent.heap, witness);
  // Returning here skips the fromIndex conversion, so its user code does not run for an empty
  // array.
  if (len == 0) return Value::integer(-1);
  Object o = witness.typed_array;
  Value search = typed_array_argument(arguments, 0);
  std::uint64_t k = len - 1;
  // A missing fromIndex keeps the last index, while an explicit undefined goes through the
  // conversion like other values.
  if (arguments.size() >= 2) {
    QW_TRY(n, typed_array_integer_argument(agent, o, arguments[1], &search));
    if (n == std::numeric_limits<std::int64_t>::min()) return Value::integer(-1);
    if (n >= 0) {
      k = std::min(static_cast<std::uint64_t>(n), len - 1);
    } else {
      auto back = static_cast<std::uint64_t>(-(n + 1)) + 1;  // |n| without overflow at the 64-bit minimum
      // A negative index counts from the end: with len 5, -2 gives back = 2 and k = 3, -5 gives k
      // = 0, and -6 lies before the first element. Without this test len - back would wrap to a
      // huge index.
      if (back > len) return Value::integer(-1);
      k = len - back;
    }
  }
  std::uint8_t raw[8] = {};
  if (!search_raw_value(agent.heap, o.tag(), search, raw)) return Value::integer(-1);
  // The view is fetched only now because the fromIndex conversion may have detached or resized the
  // buffer.
  std::optional<TypedArrayBytes> view = typed_array_current_bytes(agent.heap, o);
  if (!view || view->length == 0) return Value::integer(-1);
  // Clamps the start to the present length: if len was 10 and the view now holds 4 elements, a
  // start of 9 becomes 3. The empty view was ruled out above, so the subtraction cannot wrap.
  std::uint64_t from = std::min(k, view->length - 1);
  return Value::integer(typed_array_kind_switch(o.tag(), [&](auto kind) {
    using T = typename ElementTraits<decltype(kind)::value>::Raw;
    T needle;
    std::memcpy(&needle, raw, sizeof(T));
    return scan_elements_downward<T>(view->data, from, needle);
  }));
}

}  // namespace behaviours

}  // namespace kelvo
