// Script BigInt values and their operators.
//
// A BigInt is a SmallBigInt (tag 11, a 56-bit two's-complement payload:
// -2^55 to 2^55 - 1) or a heap BigInt (tag 10) holding any other value.
// Canonical form: every result goes through `bigint_into_value`, so equal
// values have the same kind. Results handed to script code hold at most
// 2^20 bits; the costly operators charge the step countdown before working.
#pragma once

#include <cstdint>
#include <optional>
#include <utility>

#include "kelvo-safe/kelvo_vm/ecmascript/execution/agent.h"
#include "kelvo-safe/kelvo_vm/engine/completion.h"
#include "kelvo-safe/numerus/numerus.h"

namespace kelvo {

inline constexpr std::int64_t kSmallBigIntMin = -(std::int64_t(1) << 55);
inline constexpr std::int64_t kSmallBigIntMax = (std::int64_t(1) << 55) - 1;
inline constexpr std::uint64_t kBigIntMaxBits = 1u << 20;

// Opcodes of the interpreter's binary-operator instructions.
enum class BigIntOperator : std::uint8_t {
  Subtraction = 110, Multiplication = 111, Division = 112, Remainder = 113, Exponential = 114,
  ShiftLeft = 115, ShiftRight = 116, ShiftRightZeroFill = 117, BitwiseOr = 118, BitwiseXor = 119,
  BitwiseAnd = 120,
};

// Pushes a record (the caller ensures the value is outside the inline range):
// 32 to the allocation counter, bit length / 8 to the data bytes.
Value heap_create_bigint(Heap& heap, numerus::SignedBigInt&& x);
// The result rule: inline when the value fits, else a heap record.
Value bigint_into_value(Heap& heap, numerus::SignedBigInt&& x);
Value bigint_from_i64(Heap& heap, std::int64_t v);
// A copy of the value of a BigInt word.
numerus::SignedBigInt bigint_value(Heap& heap, Value v);
// Bit length of the absolute value.
std::uint64_t bigint_bit_length(Heap& heap, Value v);

Value bigint_too_large_error(Agent& agent);
Completion<Value> bigint_check_size(Agent& agent, Value v);

Value bigint_add(Agent& agent, Value x, Value y);
Value bigint_subtract(Agent& agent, Value x, Value y);
Completion<Value> bigint_binary_operator(Agent& agent, std::uint8_t op, Value x, Value y);
std::pair<numerus::SignedBigInt, numerus::SignedBigInt> bigint_div_rem(const numerus::SignedBigInt& x,
                                                                       const numerus::SignedBigInt& y);
Value bigint_shift_left_to_value(Agent& agent, const numerus::SignedBigInt& x, std::uint32_t n);

// Shift operators.
std::optional<Value> bigint_shift_size_check(Agent& agent, Value x, Value y, int direction);
struct ShiftCount {
  bool accepted;
  std::int64_t count;
};
ShiftCount bigint_shift_count(numerus::SignedBigInt&& x);
Value small_bigint_shift_left(Agent& agent, std::int64_t v, std::uint32_t n);
Value small_bigint_shift_right(Agent& agent, std::int64_t v, std::uint32_t n);
Value bigint_shift_right_to_value(Agent& agent, const numerus::SignedBigInt& x, std::uint32_t n);

// Budget costs.
std::uint32_t bigint_product_cost(std::uint64_t bits_x, std::uint64_t bits_y);
std::uint32_t bigint_power_cost(std::uint64_t bits, std::uint64_t exponent);
std::uint32_t bigint_parse_cost(std::uint64_t digits, std::uint64_t bits_per_digit);

// The Number nearest to a BigInt, rounded once (ties to even); beyond the
// double range an infinity of the BigInt's sign.
Value bigint_to_number(Heap& heap, Value v);
// The double nearest to magnitude x 2^scale with the given sign, rounded
// once (a result below the normal range is exact for magnitudes of up to 53
// bits); beyond the double range an infinity.
double biguint_to_f64(const numerus::BigUint& magnitude, bool negative, int scale = 0);

// The decimal text (ToString), charged to the step countdown by its size.
Completion<Value> bigint_to_decimal_string(Agent& agent, Value v);

// StringToBigInt with the size limit and the budget.
Completion<Value> string_to_big_int(Agent& agent, Value s);
// ToBigInt of a primitive (objects need the object model's ToPrimitive).
Completion<Value> to_big_int(Agent& agent, Value v);

}  // namespace kelvo
