/*
 * Unwraps the receiver of the BigInt prototype methods and writes its value as text. Each method
 * starts with this_bigint_value, so a wrong receiver throws before any argument is looked at.
 * Decimal output goes to a shared writer; toString handles the other radixes itself, charging the
 * agent's budget before it produces digits.
 */
#include "kelvo-safe/kelvo_vm/ecmascript/builtins/numbers_and_dates/bigint_objects/bigint_prototype.h"

#include <algorithm>
#include <limits>
#include <string>

#include "kelvo-safe/kelvo_vm/ecmascript/builtins/behaviour.h"
#include "kelvo-safe/kelvo_vm/ecmascript/builtins/numbers_and_dates/number_objects/number_prototype.h"
#include "kelvo-safe/kelvo_vm/ecmascript/execution/limits.h"
#include "kelvo-safe/kelvo_vm/ecmascript/types/language/bigint.h"
#include "kelvo-safe/kelvo_vm/ecmascript/types/language/number.h"
#include "kelvo-safe/kelvo_vm/ecmascript/types/language/string.h"
#include "kelvo-safe/kelvo_vm/engine/rootable/scoped.h"
#include "kelvo-safe/numerus/radix.h"

namespace kelvo {

Completion<Value> this_bigint_value(Agent& agent, Value v) {
  if (v.is_bigint()) return v;
  // A wrapper around another kind of primitive falls through to the TypeError.
  if (v.tag() == Tag::PrimitiveObject) {
    Value wrapped = agent.heap.get(BaseIndex<PrimitiveObjectRecord>::from_raw(v.handle())).value;
    if (wrapped.is_bigint()) return wrapped;
  }
  return Thrown{error_from_static_message(agent, ErrorKind::TypeError, "Not a BigInt")};
}

std::uint32_t bigint_radix_text_cost(std::uint64_t bits) {
  std::uint64_t w = bits / 64 + 1;
  // Below this bound w * w stays under 2^40 and cannot overflow, but the quotient can still reach
  // nearly 2^33, so the clamp below is needed too. For 8192 bits w is 129 and the cost 16641 / 128
  // = 130; for 64 bits it is 0.
  if (w >= (std::uint64_t{1} << 20)) return std::numeric_limits<std::uint32_t>::max();
  std::uint64_t cost = w * w / 128;
  return static_cast<std::uint32_t>(std::min<std::uint64_t>(cost, std::numeric_limits<std::uint32_t>::max()));
}

namespace behaviours {

Completion<Value> BigInt_prototype_valueOf(Agent& agent, Value this_value, ArgumentsList) {
  return this_bigint_value(agent, this_value);
}

Completion<Value> BigInt_prototype_toLocaleString(Agent& agent, Value this_value, ArgumentsList) {
  QW_TRY(x, this_bigint_value(agent, this_value));
  return bigint_to_decimal_string(agent, x);
}

Completion<Value> BigInt_prototype_toString(Agent& agent, Value this_value, ArgumentsList arguments) {
  QW_TRY(x, this_bigint_value(agent, this_value));
  Value radix = arguments.empty() ? Value::undefined() : arguments[0];
  // Compares before any conversion, so a radix that only becomes 10 when converted takes the
  // general path with base 10.
  if (radix.is_undefined() || radix == Value::integer(10)) return bigint_to_decimal_string(agent, x);
  RootScope scope(agent);
  // Converting the radix can run user code, so x is rooted across it and read back afterwards.
  RootWord x_root = scoped_root_value_word(agent, x);
  QW_TRY(r, integer_argument(agent, radix));
  if (r < 2 || r > 36) return Thrown{throw_radix_range_error(agent)};
  x = scoped_value_get(agent, x_root);
  Heap& heap = agent.heap;
  // Charged before the conversion, so an exhausted budget throws without the work being done.
  if (auto e = agent_charge(agent, bigint_radix_text_cost(bigint_bit_length(heap, x)))) return Thrown{*e};
  x = scoped_value_get(agent, x_root);
  const int base = static_cast<int>(r);
  if (x.tag() == Tag::SmallBigInt) return string_from_owned(heap, integer_to_radix_text(x.int_payload(), base));
  numerus::SignedBigInt value = bigint_value(heap, x);
  std::vector<std::uint8_t> digits = numerus::biguint_to_radix_digits(value.magnitude, static_cast<std::uint32_t>(base));
  std::string text;
  text.reserve(digits.size() + 1);
  if (value.sign == numerus::Sign::Minus) text.push_back('-');
  // The digits come lowest place first and without a sign, so they are read backwards after the
  // minus.
  for (auto it = digits.rbegin(); it != digits.rend(); ++it) text.push_back(static_cast<char>(*it));
  return string_from_owned(heap, std::move(text));
}

}  // namespace behaviours

}  // namespace kelvo
