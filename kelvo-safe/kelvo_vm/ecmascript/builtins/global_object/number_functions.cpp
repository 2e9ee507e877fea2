/*
 * Converts text and values to numbers for the global isNaN, isFinite, parseFloat and parseInt. The
 * behaviours first convert their arguments, which may throw, and the two parsing ones then hand
 * the string's bytes to a text parser that reads a prefix and ignores what follows it.
 * parse_int_text measures the digit run and picks an integer width that the run cannot overflow;
 * runs past the 64-bit limit go through a 128-bit value with its own rounding.
 */
#include "kelvo-safe/kelvo_vm/ecmascript/builtins/global_object/number_functions.h"

#include <cmath>

#include "kelvo-safe/kelvo_vm/ecmascript/abstract_operations/type_conversion.h"
#include "kelvo-safe/kelvo_vm/ecmascript/builtins/behaviour.h"
#include "kelvo-safe/kelvo_vm/ecmascript/types/language/number.h"
#include "kelvo-safe/kelvo_vm/ecmascript/types/language/string.h"
#include "kelvo-safe/kelvo_vm/engine/fatal.h"
#include "kelvo-safe/kelvo_vm/engine/rootable/scoped.h"

namespace kelvo {

namespace {

bool is_decimal_digit(char c) { return c >= '0' && c <= '9'; }

// The 99 lies above the largest radix, 36, so the caller's `value < radix` test also ends the
// digit run at any other character.
int radix_digit_value(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'z') return c - 'a' + 10;
  if (c >= 'A' && c <= 'Z') return c - 'A' + 10;
  return 99;
}

// The largest digit count converted on each fixed-width path (8, 16, 32 and
// 64 bits); longer runs take the 128-bit path. Every value of these paths
// stays below 2^53.
struct WidthLimits {
  std::size_t bits8, bits16, bits32, bits64;
};
WidthLimits width_limits(int radix) {
  switch (radix) {
    case 2: return {7, 15, 31, 52};
    case 8: return {2, 5, 10, 17};
    // Sized for radix 11: 11^9 = 2357947691 fits in 32 bits and 11^15 is below 2^53.
    case 10: case 11: return {2, 4, 9, 15};
    case 16: return {1, 3, 7, 13};
    // Sized for radix 36, the largest: 36^3 = 46656 fits in 16 bits and 36^6 = 2176782336 in 32
    // bits.
    default: return {1, 3, 6, 10};
  }
}

// There is no overflow check: the digit count must be within the limit for U, or the cast back to
// U drops high bits.
template <class U>
U accumulate_digits(std::string_view digits, int radix) {
  U value = 0;
  for (char c : digits) value = static_cast<U>(value * static_cast<U>(radix) + static_cast<U>(radix_digit_value(c)));
  return value;
}

// The nearest double to an exact unsigned 128-bit integer, ties to even;
// `sticky` says that nonzero digits below it were left out.
double u128_to_double(unsigned __int128 v, bool sticky) {
  if (v >> 64 == 0 && !sticky) return static_cast<double>(static_cast<std::uint64_t>(v));
  int top = 127;
  while (top > 0 && ((v >> top) & 1) == 0) --top;
  if (top <= 52) return static_cast<double>(static_cast<std::uint64_t>(v));
  int shift = top - 52;  // keep 53 significant bits
  unsigned __int128 mantissa = v >> shift;
  // For v = 2^64 + 2^11, top is 64, shift is 12 and rest equals half. The mantissa 2^52 is even,
  // so the tie rounds down to 2^64, but a sticky digit puts the true value above the tie and
  // rounds it up.
  unsigned __int128 rest = v & ((static_cast<unsigned __int128>(1) << shift) - 1);
  unsigned __int128 half = static_cast<unsigned __int128>(1) << (shift - 1);
  if (rest > half || (rest == half && (sticky || (mantissa & 1) != 0))) ++mantissa;
  // Rounding up can carry the mantissa to 2^53, which a double still holds exactly.
  return std::ldexp(static_cast<double>(static_cast<std::uint64_t>(mantissa)), shift);
}

// A long digit run: converted exactly while it fits in 128 bits and rounded
// once. Beyond that the further digits are taken as zeros (a nonzero one
// only breaks a rounding tie) and the value is scaled by the radix power.
double long_run_to_double(std::string_view digits, int radix) {
  const auto base = static_cast<unsigned>(radix);
  // While value is at most this, value * base + (base - 1) fits in 128 bits. Leading zeros keep
  // the value at 0, so they use up no room.
  const unsigned __int128 limit = (~static_cast<unsigned __int128>(0) - (base - 1)) / base;
  unsigned __int128 value = 0;
  std::size_t used = 0;
  while (used < digits.size() && value <= limit) {
    value = value * base + static_cast<unsigned>(radix_digit_value(digits[used]));
    ++used;
  }
  bool sticky = false;
  for (std::size_t i = used; i < digits.size() && !sticky; ++i) sticky = digits[i] != '0';
  double head = u128_to_double(value, sticky);
  if (used == digits.size()) return head;
  // Digits are left over only once the value has passed the limit, so head is not zero and an
  // overflowing power gives Infinity, not NaN.
  return head * std::pow(static_cast<double>(radix), static_cast<double>(digits.size() - used));
}

Value signed_result(Heap& heap, bool negative, std::uint64_t magnitude) {
  // An integer value has no negative zero, so the result for "-0" has to be a double.
  if (magnitude == 0) return negative ? number_from_f64(heap, -0.0) : Value::integer(0);
  auto v = static_cast<std::int64_t>(magnitude);
  return Value::integer(negative ? -v : v);
}

Value argument(ArgumentsList arguments, std::size_t i) {
  return i < arguments.size() ? arguments[i] : Value::undefined();
}

}  // namespace

Value parse_float_text(Heap& heap, std::string_view text) {
  std::string_view s = skip_leading_string_white_space(text);
  if (s.starts_with("Infinity")) return number_from_f64(heap, INFINITY);
  // Nine is a sign plus the eight letters; the size test also keeps substr(1) from throwing on
  // empty text.
  if (s.size() >= 9 && s.substr(1).starts_with("Infinity")) {
    if (s[0] == '+') return number_from_f64(heap, INFINITY);
    if (s[0] == '-') return number_from_f64(heap, -INFINITY);
  }
  std::size_t i = 0, n = s.size();
  if (i < n && (s[i] == '+' || s[i] == '-')) ++i;
  std::size_t digits = 0;
  while (i < n && is_decimal_digit(s[i])) ++i, ++digits;
  if (i < n && s[i] == '.') {
    ++i;
    std::size_t fraction = 0;
    while (i < n && is_decimal_digit(s[i])) ++i, ++fraction;
    if (fraction == 0 && digits == 0) return kNaN;
    digits += fraction;
  }
  if (digits == 0) return kNaN;
  if (i < n && (s[i] == 'e' || s[i] == 'E')) {
    // The exponent joins the prefix only if it has a digit: "1e+" leaves i at the 'e' and parses
    // as 1, while "1e+2" gives 100.
    std::size_t j = i + 1;
    if (j < n && (s[j] == '+' || s[j] == '-')) ++j;
    std::size_t exponent_digits = 0;
    while (j < n && is_decimal_digit(s[j])) ++j, ++exponent_digits;
    if (exponent_digits > 0) i = j;
  }
  double value = string_to_f64(s.substr(0, i));
  // The scan above accepted this prefix, so a NaN here means that the scan and string_to_f64
  // disagree on the grammar.
  if (std::isnan(value)) engine_fatal("a StrDecimalLiteral prefix parses");
  return number_from_f64(heap, value);
}

Value parse_int_text(Heap& heap, std::string_view text, std::int32_t radix) {
  std::string_view s = skip_leading_string_white_space(text);
  bool negative = false;
  if (!s.empty() && (s[0] == '-' || s[0] == '+')) {
    negative = s[0] == '-';
    s.remove_prefix(1);
  }
  // Tested after the sign is removed, so "-0x10" with radix 0 gives -16. With radix 10 the prefix
  // stays and the run ends at the 'x', giving 0.
  bool hex_prefix = s.size() >= 2 && s[0] == '0' && (s[1] == 'x' || s[1] == 'X');
  int r = radix;
  if (r == 0) {
    r = 10;
    if (hex_prefix) {
      r = 16;
      s.remove_prefix(2);
    }
  } else if (r == 16) {
    if (hex_prefix) s.remove_prefix(2);
  } else if (r < 2 || r > 36) {
    return kNaN;
  }
  std::size_t n = 0;
  while (n < s.size() && radix_digit_value(s[n]) < r) ++n;
  // Also reached by a bare "0x" whose prefix was removed.
  if (n == 0) return kNaN;
  std::string_view digits = s.substr(0, n);
  WidthLimits limits = width_limits(r);
  if (n <= limits.bits8) return signed_result(heap, negative, accumulate_digits<std::uint8_t>(digits, r));
  if (n <= limits.bits16) return signed_result(heap, negative, accumulate_digits<std::uint16_t>(digits, r));
  if (n <= limits.bits32) return signed_result(heap, negative, accumulate_digits<std::uint32_t>(digits, r));
  if (n <= limits.bits64) return signed_result(heap, negative, accumulate_digits<std::uint64_t>(digits, r));
  double magnitude = long_run_to_double(digits, r);
  return number_from_f64(heap, (negative ? -1.0 : 1.0) * magnitude);
}

namespace behaviours {

Completion<Value> isNaN(Agent& agent, Value, ArgumentsList arguments) {
  QW_TRY(n, to_number(agent, argument(arguments, 0)));
  if (n.tag() == Tag::Integer) return Value::boolean(false);
  return Value::boolean(std::isnan(number_to_f64(agent.heap, n)));
}

Completion<Value> isFinite(Agent& agent, Value, ArgumentsList arguments) {
  QW_TRY(n, to_number(agent, argument(arguments, 0)));
  if (n.tag() == Tag::Integer) return Value::boolean(true);
  return Value::boolean(std::isfinite(number_to_f64(agent.heap, n)));
}

Completion<Value> parseFloat(Agent& agent, Value, ArgumentsList arguments) {
  // Same result as converting undefined, whose text "undefined" has no numeric prefix.
  if (arguments.empty()) return kNaN;
  QW_TRY(s, to_string(agent, arguments[0]));
  return parse_float_text(agent.heap, string_bytes(agent.heap, s));
}

Completion<Value> parseInt(Agent& agent, Value, ArgumentsList arguments) {
  Value string = argument(arguments, 0);
  Value radix = argument(arguments, 1);
  // Writing an integer in decimal and reading it back gives the same integer, so both conversions
  // can be skipped.
  if (string.tag() == Tag::Integer && radix == Value::integer(10)) return string;
  RootScope scope(agent);
  // Both conversions can run script and so allocate. The radix is rooted across to_string and the
  // string across to_number; the string must be converted first, since script can observe the
  // order.
  RootWord radix_root = scoped_root_value_word(agent, radix);
  QW_TRY(input, to_string(agent, string));
  RootWord input_root = scoped_root_value_word(agent, input);
  QW_TRY(radix_number, to_number(agent, scoped_value_get(agent, radix_root)));
  std::int32_t r = number_to_int32_bits(agent.heap, radix_number);
  Value text = scoped_value_get(agent, input_root);
  return parse_int_text(agent.heap, string_bytes(agent.heap, text), r);
}

}  // namespace behaviours

}  // namespace kelvo
