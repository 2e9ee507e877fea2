// %TypedArray%.prototype.reverse, toReversed and with: raw element swaps in
// place or in a same-type copy, and a copy with one element replaced.
#include <cmath>
#include <limits>

#include "kelvo-safe/kelvo_vm/ecmascript/builtins/behaviour.h"
#include "kelvo-safe/kelvo_vm/ecmascript/builtins/indexed_collections/typed_array_objects/abstract_operations.h"
#include "kelvo-safe/kelvo_vm/ecmascript/builtins/indexed_collections/typed_array_objects/typed_array_prototype.h"
#include "kelvo-safe/kelvo_vm/ecmascript/builtins/typed_array/any_typed_array.h"
#include "kelvo-safe/kelvo_vm/ecmascript/builtins/typed_array/element_types.h"
#include "kelvo-safe/kelvo_vm/ecmascript/builtins/typed_array/normal_typed_array.h"
#include "kelvo-safe/kelvo_vm/ecmascript/types/language/number.h"

namespace kelvo {

namespace behaviours {

Completion<Value> TypedArray_prototype_reverse(Agent& agent, Value this_value, ArgumentsList) {
  QW_TRY(witness, validate_typed_array(agent, this_value));
  std::uint64_t len = typed_array_witness_length(agent.heap, witness);
  Object o = witness.typed_array;
  typed_array_reverse_in_place(o.tag(), o, agent, len);
  return o.value();
}

Completion<Value> TypedArray_prototype_toReversed(Agent& agent, Value this_value, ArgumentsList) {
  QW_TRY(witness, validate_typed_array(agent, this_value));
  std::uint64_t len = typed_array_witness_length(agent.heap, witness);
  QW_TRY(a, typed_array_same_type_copy(agent, witness.typed_array, len));
  typed_array_reverse_in_place(a.tag(), a, agent, len);
  return a.value();
}

Completion<Value> TypedArray_prototype_with(Agent& agent, Value this_value, ArgumentsList arguments) {
  QW_TRY(witness, validate_typed_array(agent, this_value));
  std::uint64_t len = typed_array_witness_length(agent.heap, witness);
  Object o = witness.typed_array;
  Value value = typed_array_argument(arguments, 1);
  // Both conversions root the array (and the value) while user code runs.
  QW_TRY(relative, typed_array_integer_argument(agent, o, typed_array_argument(arguments, 0), &value));
  QW_TRY(numeric, typed_array_convert_value(agent, o, value));
  auto signed_len = static_cast<std::int64_t>(len);
  std::int64_t actual = relative >= 0 ? relative : signed_len + relative;
  std::optional<TypedArrayBytes> view = typed_array_current_bytes(agent.heap, o);
  if (!view || actual < 0 || static_cast<std::uint64_t>(actual) >= view->length) {
    return Thrown{error_from_static_message(agent, ErrorKind::RangeError, "Index out of bounds")};
  }
  std::uint64_t cur = view->length;
  // The elements past a shrunk view read as undefined, which no BigInt
  // stands for; the Number kinds take it as NaN.
  if (cur < len && typed_array_holds_bigints(o.tag())) {
    return Thrown{error_from_static_message(agent, ErrorKind::TypeError, "Cannot convert undefined to a BigInt")};
  }
  QW_TRY(a, typed_array_same_type_copy(agent, o, len));
  if (cur < len) {
    Value nan = number_from_f64(agent.heap, std::numeric_limits<double>::quiet_NaN());
    for (std::uint64_t k = cur; k < len; ++k) typed_array_set_element(agent, a, static_cast<std::int64_t>(k), nan);
  }
  typed_array_set_element(agent, a, actual, numeric);
  return a.value();
}

}  // namespace behaviours

}  // namespace kelvo
