/*
 * Makes BigInts from other values and cuts them to a bit width. BigInt.asIntN and BigInt.asUintN
 * share as_width, which converts and checks the width, then converts the BigInt, and only then
 * picks a route. Width 0 and widths over the size limit are settled without arithmetic, small
 * values use machine words, and the rest is charged to the agent's budget before
 * bigint_wrap_to_width runs.
 */
#include "kelvo-safe/kelvo_vm/ecmascript/builtins/numbers_and_dates/bigint_objects/bigint_constructor.h"

#include <cmath>

#include "kelvo-safe/kelvo_vm/ecmascript/abstract_operations/type_conversion.h"
#include "kelvo-safe/kelvo_vm/ecmascript/builtins/behaviour.h"
#include "kelvo-safe/kelvo_vm/ecmascript/builtins/ordinary/abstract_operations.h"
#include "kelvo-safe/kelvo_vm/ecmascript/execution/limits.h"
#include "kelvo-safe/kelvo_vm/ecmascript/types/language/bigint.h"
#include "kelvo-safe/kelvo_vm/ecmascript/types/language/number.h"
#include "kelvo-safe/kelvo_vm/engine/rootable/scoped.h"

namespace kelvo {

namespace {

Value argument(ArgumentsList arguments, std::size_t i) {
  return i < arguments.size() ? arguments[i] : Value::undefined();
}

// Widths up to 62 bits of an inline value, in machine arithmetic.
std::int64_t wrap_small(std::int64_t v, std::uint32_t bits, bool is_signed) {
  const std::uint64_t modulus = std::uint64_t{1} << bits;
  std::uint64_t mod = static_cast<std::uint64_t>(v) & (modulus - 1);
  if (is_signed && mod >= modulus / 2) return static_cast<std::int64_t>(mod) - static_cast<std::int64_t>(modulus);
  return static_cast<std::int64_t>(mod);
}

Completion<Value> as_width(Agent& agent, ArgumentsList arguments, bool is_signed) {
  Heap& heap = agent.heap;
  RootScope scope(agent);
  // Converting the width can run user code, so the second argument is rooted first and converted
  // only afterwards.
  RootWord bigint_root = scoped_root_value_word(agent, argument(arguments, 1));
  Value bits_argument = argument(arguments, 0);
  std::int64_t bits = 0;
  if (bits_argument.tag() == Tag::Integer) {
    bits = bits_argument.int_payload();
  } else {
    QW_TRY(n, to_number(agent, bits_argument));
    bits = number_to_integer_or_infinity(heap, n);
  }
  // Width errors come before the BigInt conversion, so a bad width wins over a bad second
  // argument. Together with the next test this makes the later cast to 32 bits lossless.
  if (bits < 0 || bits > kMaxSafeInteger) return Thrown{throw_index_out_of_range_error(agent)};
  if (bits >= (std::int64_t{1} << 32)) {
    return Thrown{error_from_static_message(agent, ErrorKind::RangeError,
                                            is_signed ? "Ridiculous bits value for BigInt.asIntN"
                                                      : "Ridiculous bits value for BigInt.asUintN")};
  }
  QW_TRY(x, to_big_int(agent, scoped_value_get(agent, bigint_root)));
  // Settled here because the signed wrap computes bits - 1, which would underflow. It follows
  // to_big_int so that an unconvertible value still throws.
  if (bits == 0) return Value::small_bigint(0);
  // Wrapping at such a width leaves the value as it is, except for a negative one taken as
  // unsigned: -1 would become 2^bits - 1, which is over the limit.
  if (bits > static_cast<std::int64_t>(kBigIntMaxBits)) {
    bool negative = x.tag() == Tag::SmallBigInt ? x.int_payload() < 0
                                                : bigint_value(heap, x).sign == numerus::Sign::Minus;
    if (!is_signed && negative) return Thrown{bigint_too_large_error(agent)};
    return x;
  }
  const auto width = static_cast<std::uint32_t>(bits);
  if (x.tag() == Tag::SmallBigInt && width <= 62) {
    return bigint_from_i64(heap, wrap_small(x.int_payload(), width, is_signed));
  }
  // The wrap divides by 2^width: charged as a product of the two sizes.
  const std::uint64_t x_bits =
      x.tag() == Tag::SmallBigInt ? 64 : numerus::biguint_bit_length(bigint_value(heap, x).magnitude);
  if (auto e = agent_charge(agent, bigint_product_cost(x_bits, width))) return Thrown{*e};
  return bigint_into_value(heap, bigint_wrap_to_width(bigint_value(heap, x), width, is_signed));
}

}  // namespace

numerus::SignedBigInt signed_bigint_pow(const numerus::SignedBigInt& base, std::uint32_t exponent) {
  return numerus::bigint_pow_u32(base, exponent);
}

// The remainder has the sign of x, so a negative one is lifted into 0 to 2^bits - 1. For x = -3
// and 4 bits it is -3, then 13; the signed form sees 13 >= 8 and returns to -3.
numerus::SignedBigInt bigint_wrap_to_width(const numerus::SignedBigInt& x, std::uint32_t bits, bool is_signed) {
  numerus::SignedBigInt modulus = signed_bigint_pow(numerus::signed_bigint_from_i64(2), bits);
  numerus::SignedBigInt mod = numerus::bigint_rem(x, modulus);
  if (mod.sign == numerus::Sign::Minus) mod = numerus::bigint_add_ref(mod, modulus);
  if (is_signed) {
    numerus::SignedBigInt half = signed_bigint_pow(numerus::signed_bigint_from_i64(2), bits - 1);
    if (mod >= half) mod = numerus::bigint_sub_ref(mod, modulus);
  }
  return mod;
}

namespace behaviours {

Completion<Value> BigInt_constructor(Agent& agent, Value, ArgumentsList arguments, OptionalObject new_target) {
  if (!new_target.is_none()) {
    return Thrown{error_from_static_message(agent, ErrorKind::TypeError, "BigInt is not a constructor")};
  }
  // Objects are reduced once, here, and the result decides the route: numbers are checked for
  // being integral, other primitives go to to_big_int.
  QW_TRY(primitive, value_to_primitive(agent, argument(arguments, 0), PreferredType::Number));
  if (!primitive.is_number()) return to_big_int(agent, primitive);
  double d = number_to_f64(agent.heap, primitive);
  // Infinity and NaN fail the first test and 1.5 the second, while 1e21 passes both.
  if (!std::isfinite(d) || std::trunc(d) != d) {
    return Thrown{error_from_static_message(agent, ErrorKind::RangeError,
                                            "Can't convert number to BigInt because it isn't an integer")};
  }
  if (primitive.tag() == Tag::Integer) return bigint_from_i64(agent.heap, primitive.int_payload());
  // Nothing is cut off by the truncation, as d is known to be integral.
  return bigint_into_value(agent.heap, numerus::bigint_from_f64_trunc(d));
}

Completion<Value> BigInt_asIntN(Agent& agent, Value, ArgumentsList arguments) { return as_width(agent, arguments, true); }
Completion<Value> BigInt_asUintN(Agent& agent, Value, ArgumentsList arguments) { return as_width(agent, arguments, false); }

}  // namespace behaviours

}  // namespace kelvo
