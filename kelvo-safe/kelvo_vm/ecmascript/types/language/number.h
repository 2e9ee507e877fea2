// Number values: Integer (tag 8) for integral values within +-(2^53 - 1)
// except -0, SmallF64 (tag 9) for other doubles whose low 8 bits are zero,
// heap Number (tag 7) otherwise. Every constructor yields the one canonical
// encoding, so Number words compare and hash by identity.
#pragma once

#include <cstdint>
#include <string_view>
#include <optional>
#include <span>
#include <string>

#include "kelvo-safe/kelvo_vm/ecmascript/types/language/value.h"
#include "kelvo-safe/kelvo_vm/heap/heap.h"

namespace kelvo {

inline constexpr std::int64_t kMaxSafeInteger = 9007199254740991;

Value number_from_f64(Heap& heap, double x);
Value number_from_i64(Heap& heap, std::int64_t i);
Value number_from_u64(Heap& heap, std::uint64_t u);
[[noreturn, gnu::cold]] void number_fatal_not_a_number();
// The double of a Number value; an invalid heap handle is fatal. Inline: it
// is the read of every Number a builtin takes.
inline double number_to_f64(const Heap& heap, Value v) {
  switch (v.tag()) {
    case Tag::Integer:
      return static_cast<double>(v.int_payload());
    case Tag::SmallF64:
      return v.small_f64_value();
    case Tag::Number:
      return heap.get(BaseIndex<NumberHeapData>::from_raw(v.handle())).value;
    default:
      number_fatal_not_a_number();
  }
}
// The same, answering none for non-Numbers and invalid heap handles.
std::optional<double> number_try_f64(const Heap& heap, Value v);

enum class Ordering3 : std::uint8_t { False = 0, True = 1, Undefined = 2 };

// Instruction bytes of the Number fast path.
enum class NumberOpcode : std::uint8_t {
  Add = 0x6D, Subtract = 0x6E, Multiply = 0x6F, Divide = 0x70,
  GreaterThan = 0x8B, GreaterThanEquals = 0x8C, LessThan = 0x9B, LessThanEquals = 0x9C,
};
// Word 0 (empty): no fast result; the caller takes the general operator.
Value number_binary_op_fast(Heap& heap, std::uint8_t opcode, Value left, Value right);
// UnaryMinus on a Number; none when the value is not a (valid) Number.
std::optional<Value> number_unary_minus_fast(Heap& heap, Value v);
// Unary minus after ToNumeric (Number or BigInt).
Value numeric_unary_minus(Heap& heap, Value v);
Value typeof_value(Heap& heap, Value v);
Value number_subtract(Heap& heap, Value x, Value y);
// x + y; an Integer pair with an exact sum within +-(2^53 - 1) stays Integer.
Value number_add(Heap& heap, Value x, Value y);
// The Number operator of a plain operator opcode 0x6E to 0x78 (- * / % **
// << >> >>> | ^ &) on two Numbers.
Value number_binary_op(Heap& heap, std::uint8_t opcode, Value x, Value y);
// ToInt32 of a Number: NaN, infinities and zeros give 0, else the truncated
// value modulo 2^32 as signed bits.
std::int32_t number_to_int32_bits(const Heap& heap, Value v);
// The truncated double modulo 2^64 as a signed 64-bit integer (NaN and the
// infinities give 0); its low 32 bits are ToUint32, its low 16 ToUint16.
std::int64_t to_integer_modular(double x);
Ordering3 number_less_than(const Heap& heap, Value x, Value y);
std::optional<Value> number_max(Heap& heap, std::span<const Value> list);
std::optional<Value> number_min(Heap& heap, std::span<const Value> list);
Value number_exponentiate(Heap& heap, Value base, Value exponent);
Value number_abs(Heap& heap, Value v);
Value number_ceil(Heap& heap, Value v);
Value number_floor(Heap& heap, Value v);
Value number_round(Heap& heap, Value v);
Value number_sign(Heap& heap, Value v);
Value number_sqrt(Heap& heap, Value v);
Value number_trunc(Heap& heap, Value v);
Value number_sin(Heap& heap, Value v);
Value number_cos(Heap& heap, Value v);

// --- Text ---------------------------------------------------------------------
// Inline text of one number (never allocates); at most 32 bytes.
struct NumberTextBuffer {
  char bytes[32];
  std::uint8_t length = 0;
  void push(std::string_view s) {
    for (char c : s) {
      if (length < 32) bytes[length++] = c;
    }
  }
  std::string_view text() const { return std::string_view(bytes, length); }
};
// Number::toString(10).
NumberTextBuffer number_to_decimal_text(double x);
Value number_to_string_value(Heap& heap, Value v);
// for-in: the String value of a property key (not symbols or private names).
Value property_key_to_string_value(Heap& heap, PropertyKey key);
std::string integer_to_radix_text(std::int64_t i, int radix);
std::string number_to_radix_text(int radix, double x);
// Number.prototype.toFixed after its checks (0 <= digits <= 100).
Value number_to_fixed_text(Heap& heap, Value x, int digits);
std::string number_to_fixed_string(double x, int digits);
// Number.prototype.toExponential of a finite x after its checks: `digits`
// fraction digits (0 to 100) from the exact value, an exact tie rounding
// up; a negative `digits` asks for the shortest digits that read back.
std::string number_to_exponential_text(double x, int digits);
// Number.prototype.toPrecision of a finite x after its checks (1 to 100
// significant digits of the exact value, an exact tie rounding up).
std::string number_to_precision_text(double x, int precision);
// The builtin-call fast path of toFixed; none when the builtin must run.
std::optional<Value> number_to_fixed_fast(Heap& heap, Value this_value, std::span<const Value> arguments);

// StringToNumber: never fails, NaN for text that is not a numeric literal.
Value string_to_number(Heap& heap, Value s);
double string_to_f64(std::string_view text);

// The text without the white space and line terminators of StringToNumber
// at both ends.
std::string_view trim_string_white_space(std::string_view text);
// The text after the white space and line terminators at its start.
std::string_view skip_leading_string_white_space(std::string_view text);
// The text before the white space and line terminators at its end.
std::string_view drop_trailing_string_white_space(std::string_view text);

}  // namespace kelvo
