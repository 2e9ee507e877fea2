/*
 * Implements the Number prototype methods as a fixed sequence: unwrap the receiver, convert the
 * argument, check its range, format the text. Unwrapping comes first, so a bad receiver throws
 * before user code in an argument conversion can run. That conversion may also collect, so the
 * receiver is copied into plain machine values beforehand and its original handle is not used
 * afterwards.
 */
#include "kelvo-safe/kelvo_vm/ecmascript/builtins/numbers_and_dates/number_objects/number_prototype.h"

#include <cmath>

#include "kelvo-safe/kelvo_vm/ecmascript/abstract_operations/type_conversion.h"
#include "kelvo-safe/kelvo_vm/ecmascript/builtins/behaviour.h"
#include "kelvo-safe/kelvo_vm/ecmascript/builtins/ordinary/abstract_operations.h"
#include "kelvo-safe/kelvo_vm/ecmascript/types/language/number.h"
#include "kelvo-safe/kelvo_vm/ecmascript/types/language/string.h"

namespace kelvo {

namespace {

// An omitted argument becomes undefined, which the methods below either test for or convert to 0.
Value argument(ArgumentsList arguments, std::size_t i) {
  return i < arguments.size() ? arguments[i] : Value::undefined();
}

Completion<Value> fraction_digits_error(Agent& agent) {
  return Thrown{error_from_static_message(agent, ErrorKind::RangeError, "Fraction digits count out of range")};
}

// The receiver as a double, read before any argument conversion (which may
// collect; a double needs no root).
struct ThisNumber {
  double value;
  bool integer;
  // The exact integer, meaningful only when `integer` is set and 0 otherwise.
  std::int64_t payload;
};

// Calling this on an already unwrapped Number is fine: the unwrapping returns it unchanged.
Completion<ThisNumber> this_number(Agent& agent, Value this_value) {
  QW_TRY(x, this_number_value(agent, this_value));
  return ThisNumber{number_to_f64(agent.heap, x), x.tag() == Tag::Integer,
                    x.tag() == Tag::Integer ? x.int_payload() : 0};
}

}  // namespace

Completion<Value> this_number_value(Agent& agent, Value v) {
  if (v.is_number()) return v;
  if (v.tag() == Tag::PrimitiveObject) {
    // Wrappers of other primitives share this tag, so the held value must be checked too; a
    // Boolean wrapper ends in the TypeError below.
    Value wrapped = agent.heap.get(BaseIndex<PrimitiveObjectRecord>::from_raw(v.handle())).value;
    if (wrapped.is_number()) return wrapped;
  }
  return Thrown{error_from_static_message(agent, ErrorKind::TypeError, "Not a Number")};
}

// Undefined becomes NaN and then 0, and 2.9 becomes 2. Infinities come back as the extreme 64-bit
// values, which fail the callers' range checks, so no separate test is needed.
Completion<std::int64_t> integer_argument(Agent& agent, Value v) {
  if (v.tag() == Tag::Integer) return v.int_payload();
  QW_TRY(n, to_number(agent, v));
  return number_to_integer_or_infinity(agent.heap, n);
}

// Returns the error value itself; the caller wraps it in Thrown.
Value throw_radix_range_error(Agent& agent) {
  return error_from_static_message(agent, ErrorKind::RangeError,
                                   "radix must be an integer at least 2 and no greater than 36");
}

namespace behaviours {

Completion<Value> Number_prototype_valueOf(Agent& agent, Value this_value, ArgumentsList) {
  return this_number_value(agent, this_value);
}

Completion<Value> Number_prototype_toLocaleString(Agent& agent, Value this_value, ArgumentsList) {
  QW_TRY(x, this_number_value(agent, this_value));
  return number_to_string_value(agent.heap, x);
}

Completion<Value> Number_prototype_toString(Agent& agent, Value this_value, ArgumentsList arguments) {
  QW_TRY(x, this_number_value(agent, this_value));
  Value radix = argument(arguments, 0);
  // Decimal output needs no conversion here. A radix such as the string "10" misses this test and
  // takes the general path with base 10.
  if (radix.is_undefined() || radix == Value::integer(10)) return number_to_string_value(agent.heap, x);
  QW_TRY(n, this_number(agent, x));
  QW_TRY(r, integer_argument(agent, radix));
  // Checked on the 64-bit value, before narrowing to int could wrap a huge radix into the accepted
  // range.
  if (r < 2 || r > 36) return Thrown{throw_radix_range_error(agent)};
  const int base = static_cast<int>(r);
  // Integers are formatted from their exact payload: 255 in base 16 gives "ff".
  if (n.integer) return string_from_owned(agent.heap, integer_to_radix_text(n.payload, base));
  return string_from_owned(agent.heap, number_to_radix_text(base, n.value));
}

Completion<Value> Number_prototype_toFixed(Agent& agent, Value this_value, ArgumentsList arguments) {
  QW_TRY(x, this_number(agent, this_value));
  QW_TRY(f, integer_argument(agent, argument(arguments, 0)));
  // The count is already truncated, so -0.5 has become 0 and passes while -1 throws.
  if (f < 0 || f > 100) return fraction_digits_error(agent);
  return string_from_owned(agent.heap, number_to_fixed_string(x.value, static_cast<int>(f)));
}

Completion<Value> Number_prototype_toExponential(Agent& agent, Value this_value, ArgumentsList arguments) {
  QW_TRY(x, this_number(agent, this_value));
  Value digits = argument(arguments, 0);
  QW_TRY(f, integer_argument(agent, digits));
  // Comes after the conversion, whose errors must still surface, but before the range check:
  // Infinity with 1000 digits gives its plain text, while 1 with 1000 digits throws. The Number is
  // rebuilt from the double because the conversion may have collected.
  if (!std::isfinite(x.value)) return number_to_string_value(agent.heap, number_from_f64(agent.heap, x.value));
  if (f < 0 || f > 100) return fraction_digits_error(agent);
  // Undefined has already converted to 0, so the original argument is tested to tell an omitted
  // count (-1) from an explicit 0.
  int wanted = digits.is_undefined() ? -1 : static_cast<int>(f);
  return string_from_owned(agent.heap, number_to_exponential_text(x.value, wanted));
}

Completion<Value> Number_prototype_toPrecision(Agent& agent, Value this_value, ArgumentsList arguments) {
  QW_TRY(x, this_number_value(agent, this_value));
  Value precision = argument(arguments, 0);
  // Must precede the conversion: undefined would become 0 and fail the lower bound of 1.
  if (precision.is_undefined()) return number_to_string_value(agent.heap, x);
  QW_TRY(n, this_number(agent, x));
  QW_TRY(p, integer_argument(agent, precision));
  if (!std::isfinite(n.value)) return number_to_string_value(agent.heap, number_from_f64(agent.heap, n.value));
  if (p < 1 || p > 100) {
    return Thrown{error_from_static_message(agent, ErrorKind::RangeError, "Precision out of range")};
  }
  return string_from_owned(agent.heap, number_to_precision_text(n.value, static_cast<int>(p)));
}

}  // namespace behaviours

}  // namespace kelvo
