/*
 * Computes script BigInt arithmetic, shifts, bitwise operators and conversions over two
 * representations: an inline word, and a heap record holding a sign and a magnitude. The
 * interpreter enters through bigint_binary_operator, which picks a routine by opcode;
 * multiplication and exponentiation try machine integers before turning to the numerus library.
 * The helpers bigint_from_i64 and bigint_into_value choose the representation of a result again,
 * and bigint_check_size rejects one that outgrew the limit. Product, division, remainder and power
 * charge the agent's budget before computing, and a failed charge is returned as the thrown value.
 * Several shortcuts depend on heap records holding only values outside the inline range.
 */
#include "kelvo-safe/kelvo_vm/ecmascript/types/language/bigint.h"

#include <bit>
#include <cmath>
#include <string>

#include "kelvo-safe/kelvo_vm/ecmascript/abstract_operations/type_conversion.h"
#include "kelvo-safe/kelvo_vm/ecmascript/execution/limits.h"
#include "kelvo-safe/kelvo_vm/ecmascript/types/language/number.h"
#include "kelvo-safe/kelvo_vm/ecmascript/types/language/string.h"
#include "kelvo-safe/wtf8/wtf8.h"

namespace kelvo {

using numerus::BigUint;
using numerus::Sign;
using numerus::SignedBigInt;

namespace {

bool is_small(Value v) { return v.tag() == Tag::SmallBigInt; }
// Negates in unsigned arithmetic, because negating INT64_MIN as a signed value would overflow.
std::uint64_t abs_u64(std::int64_t v) { return v < 0 ? 0 - static_cast<std::uint64_t>(v) : static_cast<std::uint64_t>(v); }
// Bits needed for m, with 0 for zero; m = 5 has 61 leading zeros, so the result is 3.
std::uint64_t bits_u64(std::uint64_t m) { return m == 0 ? 0 : 64 - static_cast<std::uint64_t>(std::countl_zero(m)); }

// Returns a reference to the stored record, not a copy. The word must be a heap BigInt, so callers
// rule out the inline kind first. They also finish reading the reference, or copy from it, before
// they create a new record.
const SignedBigInt& heap_value(Heap& heap, Value v) {
  return heap.get(BaseIndex<BigIntHeapData>::from_raw(v.handle())).value;
}

Completion<Value> throw_error(Agent& a, ErrorKind k, std::string_view message) {
  return Thrown{error_from_static_message(a, k, message)};
}

constexpr std::uint32_t kCostMax = 0xFFFFFFFFu;

// One unit stands for 128 word-by-word steps: q = 16 words gives 256 / 128 = 2. The test against
// 2^39 comes before the narrowing because 2^39 / 128 is 2^32, the first quotient that no longer
// fits the return type; from there the cost saturates.
std::uint32_t square_cost(std::uint64_t q) {
  unsigned __int128 sq = static_cast<unsigned __int128>(q) * q;
  if (sq >= (static_cast<unsigned __int128>(1) << 39)) return kCostMax;
  return static_cast<std::uint32_t>(sq / 128);
}

Value small(std::int64_t v) { return Value::small_bigint(v); }

}  // namespace

// Schoolbook estimate: the word counts of the operands multiplied together. With 6400 and 640 bits
// this is 101 * 11 = 1111 word pairs, a cost of 8. Fewer than 128 pairs cost 0, so inline operands
// are free. The product is formed in 128 bits so that it cannot wrap.
std::uint32_t bigint_product_cost(std::uint64_t bx, std::uint64_t by) {
  unsigned __int128 p = static_cast<unsigned __int128>(bx / 64 + 1) * (by / 64 + 1);
  if (p >= (static_cast<unsigned __int128>(1) << 39)) return kCostMax;
  return static_cast<std::uint32_t>(p / 128);
}

// Estimates the result as bits * exponent bits long and charges the square of its word count. A
// product beyond 64 bits is clamped instead of wrapping to a small, cheap number.
std::uint32_t bigint_power_cost(std::uint64_t bits, std::uint64_t exponent) {
  unsigned __int128 be = static_cast<unsigned __int128>(bits) * exponent;
  std::uint64_t b = be > ~0ull ? ~0ull : static_cast<std::uint64_t>(be);
  return square_cost(b / 64 + 1);
}

// Uses d + 1 bits for each digit so that decimal, which needs about 3.32 bits but passes d = 3, is
// not underestimated. For 1000 decimal digits this is 4000 bits, 63 words, and 3969 / 128 = 31.
std::uint32_t bigint_parse_cost(std::uint64_t digits, std::uint64_t d) {
  unsigned __int128 nd = static_cast<unsigned __int128>(digits) * (d + 1);
  std::uint64_t b = nd > ~0ull ? ~0ull : static_cast<std::uint64_t>(nd);
  return square_cost(b / 64 + 1);
}

Value heap_create_bigint(Heap& heap, SignedBigInt&& x) {
  std::uint64_t bits = numerus::biguint_bit_length(x.magnitude);
  // Unsigned addition wraps, so a sum below the old counter means overflow. The test runs before
  // the counter changes.
  if (heap.external_bytes + bits / 8 < heap.external_bytes) fatal_arithmetic_overflow();
  heap.external_bytes += bits / 8;
  BaseIndex<BigIntHeapData> h = heap.push(BigIntHeapData{std::move(x)});
  heap.charge(32);
  return Value::heap(Tag::BigInt, h.raw());
}

// The inline range has one more negative value than positive, hence the two limits: -2^55 stays
// inline while +2^55 becomes a heap record. Values with more than one 64-bit word cannot fit, so a
// one-word magnitude is the only one examined.
Value bigint_into_value(Heap& heap, SignedBigInt&& x) {
  if (x.sign == Sign::NoSign) return small(0);
  if (x.magnitude.size() == 1) {
    std::uint64_t d = x.magnitude[0];
    if (x.sign == Sign::Plus && d <= static_cast<std::uint64_t>(kSmallBigIntMax)) return small(static_cast<std::int64_t>(d));
    if (x.sign == Sign::Minus && d <= (1ull << 55)) return small(-static_cast<std::int64_t>(d));
  }
  return heap_create_bigint(heap, std::move(x));
}

Value bigint_from_i64(Heap& heap, std::int64_t v) {
  if (v >= kSmallBigIntMin && v <= kSmallBigIntMax) return small(v);
  return heap_create_bigint(heap, numerus::signed_bigint_from_i64(v));
}

// Gives both kinds the same form, for general routines that need a value they can own and modify.
SignedBigInt bigint_value(Heap& heap, Value v) {
  if (is_small(v)) return numerus::signed_bigint_from_i64(v.int_payload());
  return heap_value(heap, v);
}

std::uint64_t bigint_bit_length(Heap& heap, Value v) {
  if (is_small(v)) return bits_u64(abs_u64(v.int_payload()));
  return numerus::biguint_bit_length(heap_value(heap, v).magnitude);
}

Value bigint_too_large_error(Agent& a) {
  return error_from_static_message(a, ErrorKind::RangeError, "BigInt is too large to allocate");
}

// Works on a finished value, so a heap record already exists when the error is raised. Exactly
// 2^20 bits still passes. Operators whose result could be enormous also need an estimate before
// they compute.
Completion<Value> bigint_check_size(Agent& a, Value v) {
  if (is_small(v)) return v;
  if (bigint_bit_length(a.heap, v) <= kBigIntMaxBits) return v;
  return Thrown{bigint_too_large_error(a)};
}

// Adds without applying the size limit, so there is no thrown outcome here. Two inline payloads
// sum to at most 2^56 in magnitude, which cannot overflow 64 bits.
Value bigint_add(Agent& a, Value x, Value y) {
  Heap& heap = a.heap;
  if (is_small(x) && is_small(y)) return bigint_from_i64(heap, x.int_payload() + y.int_payload());
  if (x == small(0)) return y;
  if (y == small(0)) return x;
  // Addition commutes, so after the swap a lone inline operand is in y. Both being inline was
  // handled above, so x is then a heap value.
  if (is_small(x)) std::swap(x, y);
  if (is_small(y)) {
    std::int64_t s = y.int_payload();
    // The record is copied because the add and subtract helpers consume their argument, and the
    // operand must keep its value. Zero has already returned, so s is strictly positive or
    // negative here.
    SignedBigInt c = heap_value(heap, x);
    c = s > 0 ? numerus::bigint_add_u64(std::move(c), abs_u64(s)) : numerus::bigint_sub_u64(std::move(c), abs_u64(s));
    // The result may shrink back to the inline range: 2^55 + (-1) is 2^55 - 1, the largest inline
    // value.
    return bigint_into_value(heap, std::move(c));
  }
  return bigint_into_value(heap, numerus::bigint_add_ref(heap_value(heap, x), heap_value(heap, y)));
}

Value bigint_subtract(Agent& a, Value x, Value y) {
  Heap& heap = a.heap;
  if (is_small(x) && is_small(y)) return bigint_from_i64(heap, x.int_payload() - y.int_payload());
  if (y == small(0)) return x;
  if (is_small(y)) {
    std::int64_t s = y.int_payload();
    SignedBigInt c = heap_value(heap, x);
    c = s > 0 ? numerus::bigint_sub_u64(std::move(c), abs_u64(s)) : numerus::bigint_add_u64(std::move(c), abs_u64(s));
    return bigint_into_value(heap, std::move(c));
  }
  // Computes x - y as -y + x, which needs just one copied operand. When x is 0 neither adjustment
  // runs and the negated copy is the answer: 0 - 2^55 gives -2^55, which goes back inline.
  if (is_small(x)) {
    std::int64_t s = x.int_payload();
    SignedBigInt c = heap_value(heap, y);
    numerus::bigint_negate(c);
    if (s > 0) c = numerus::bigint_add_u64(std::move(c), abs_u64(s));
    if (s < 0) c = numerus::bigint_sub_u64(std::move(c), abs_u64(s));
    return bigint_into_value(heap, std::move(c));
  }
  return bigint_into_value(heap, numerus::bigint_sub_ref(heap_value(heap, x), heap_value(heap, y)));
}

// Truncating division: the quotient is negative when the signs differ, and the remainder takes the
// sign of x. So -7 and 2 give -3 and -1. The divisor must not be zero; divide rejects that before
// calling. Zero parts carry NoSign, which is how bigint_into_value recognizes zero.
std::pair<SignedBigInt, SignedBigInt> bigint_div_rem(const SignedBigInt& x, const SignedBigInt& y) {
  if (x.sign == Sign::NoSign) return {SignedBigInt{}, SignedBigInt{}};
  numerus::DivRem qr = numerus::biguint_div_rem(numerus::BigUintOperand(x.magnitude), numerus::BigUintOperand(y.magnitude));
  Sign qs = y.sign == Sign::Minus ? numerus::sign_flip(x.sign) : x.sign;
  return {numerus::bigint_from_biguint(qr.quotient.is_zero() ? Sign::NoSign : qs, std::move(qr.quotient)),
          numerus::bigint_from_biguint(qr.remainder.is_zero() ? Sign::NoSign : x.sign, std::move(qr.remainder))};
}

// Shifts the magnitude and keeps the sign, since a left shift is a multiplication by 2^n. A count
// of 130 becomes 2 whole words and 2 bits. The size limit is not applied here, so shift tests it
// beforehand.
Value bigint_shift_left_to_value(Agent& a, const SignedBigInt& x, std::uint32_t n) {
  if (x.sign == Sign::NoSign) return small(0);
  BigUint m = numerus::biguint_shift_left(numerus::BigUintOperand(x.magnitude), n / 64, n % 64);
  return bigint_into_value(a.heap, numerus::bigint_from_biguint(x.sign, std::move(m)));
}

// Predicts the size of a left shift before any memory is spent on it. Returns an error value, or
// nothing when the shift may go on; nothing is also the answer for a heap count, which shift
// judges itself.
std::optional<Value> bigint_shift_size_check(Agent& a, Value x, Value y, int direction) {
  if (!is_small(y)) return std::nullopt;
  // Turns both operators into one leftward count, where direction 0 is << and 1 is >>. Thus x >>
  // -3 gives c = 3, and counts below 1 cannot enlarge the value.
  std::int64_t c = direction == 0 ? y.int_payload() : -y.int_payload();
  if (c < 1) return std::nullopt;
  if (x == small(0)) return std::nullopt;
  std::uint64_t b = bigint_bit_length(a.heap, x);
  // A nonzero value grows by exactly c bits. For x = 1 a count of 2^20 - 1 gives 2^20 bits and
  // passes, while 2^20 gives one bit too many.
  std::uint64_t sum = b + static_cast<std::uint64_t>(c);
  if (sum < b) sum = ~0ull;
  if (sum <= kBigIntMaxBits) return std::nullopt;
  return bigint_too_large_error(a);
}

// Accepts counts whose absolute value fits in 32 unsigned bits, so that the caller can negate and
// narrow the count without loss.
ShiftCount bigint_shift_count(SignedBigInt&& x) {
  auto v = numerus::bigint_to_i64(x);
  x.magnitude.release();
  constexpr std::int64_t kLimit = 0xFFFFFFFFll;
  if (!v || *v < -kLimit || *v > kLimit) return ShiftCount{false, 0};
  return ShiftCount{true, *v};
}

// An inline value times at most 2^63 stays below 2^119, so the 128-bit product is exact.
// Multiplying also treats negative values correctly. Products outside 64 bits, and counts of 64 or
// more, take the general path.
Value small_bigint_shift_left(Agent& a, std::int64_t v, std::uint32_t n) {
  if (n < 64) {
    __int128 wide = static_cast<__int128>(v) * (static_cast<__int128>(1) << n);
    if (wide >= INT64_MIN && wide <= INT64_MAX) return bigint_from_i64(a.heap, static_cast<std::int64_t>(wide));
  }
  return bigint_shift_left_to_value(a, numerus::signed_bigint_from_i64(v), n);
}

Value small_bigint_shift_right(Agent& a, std::int64_t v, std::uint32_t n) {
  // The signed shift rounds toward negative infinity, as BigInt requires: -5 >> 1 is -3. The
  // result is no larger in magnitude than v, so it stays inline. Counts of 64 or more are
  // undefined for this shift, hence the test.
  if (n < 64) return small(v >> n);
  return bigint_shift_right_to_value(a, numerus::signed_bigint_from_i64(v), n);
}

Value bigint_shift_right_to_value(Agent& a, const SignedBigInt& x, std::uint32_t n) {
  return bigint_into_value(a.heap, numerus::bigint_shift_right_floor(x, n));
}

namespace {

Completion<Value> multiply(Agent& a, Value x, Value y) {
  Heap& heap = a.heap;
  if (is_small(x) && is_small(y)) {
    __int128 p = static_cast<__int128>(x.int_payload()) * y.int_payload();
    if (p >= INT64_MIN && p <= INT64_MAX) return bigint_from_i64(heap, static_cast<std::int64_t>(p));
    // Two inline factors give at most 2^110 in magnitude, so p is exact and can be negated. A
    // product outside 64 bits is certainly outside the inline range and far below the size limit,
    // so the record is created directly.
    unsigned __int128 m = p < 0 ? static_cast<unsigned __int128>(-p) : static_cast<unsigned __int128>(p);
    BigUint mag = numerus::biguint_from_u128(static_cast<std::uint64_t>(m), static_cast<std::uint64_t>(m >> 64));
    return heap_create_bigint(heap, numerus::bigint_from_biguint(p < 0 ? Sign::Minus : Sign::Plus, std::move(mag)));
  }
  Value result;
  if (is_small(x) || is_small(y)) {
    if (is_small(x)) std::swap(x, y);
    std::int64_t s = y.int_payload();
    if (s == 0) return small(0);
    // Beyond saving work, these early returns settle zero before a sign is chosen: the sign below
    // is taken from the heap operand and would be wrong for a zero product.
    if (s == 1) return x;
    const SignedBigInt& h = heap_value(heap, x);
    // The magnitude is copied because the multiplication changes it in place. Normalizing still
    // matters for a heap operand: 2^55 * -1 is -2^55, an inline value.
    BigUint m = h.magnitude;
    numerus::biguint_mul_u64(m, abs_u64(s));
    result = bigint_into_value(heap, numerus::bigint_from_biguint(s < 0 ? numerus::sign_flip(h.sign) : h.sign, std::move(m)));
  } else {
    const SignedBigInt& hx = heap_value(heap, x);
    const SignedBigInt& hy = heap_value(heap, y);
    Sign sign = numerus::sign_product(hx.sign, hy.sign);
    BigUint m;
    // A one-word factor needs a single pass over the other magnitude, so the general slice
    // multiplication is kept for two longer operands.
    if (hx.magnitude.size() == 1) {
      m = hy.magnitude;
      numerus::biguint_mul_u64(m, hx.magnitude[0]);
    } else if (hy.magnitude.size() == 1) {
      m = hx.magnitude;
      numerus::biguint_mul_u64(m, hy.magnitude[0]);
    } else {
      m = numerus::biguint_mul_slices(hx.magnitude.digits(), hy.magnitude.digits());
    }
    result = bigint_into_value(heap, numerus::bigint_from_biguint(sign, std::move(m)));
  }
  return bigint_check_size(a, result);
}

// Truncates toward zero. The divisor is tested for zero in its inline form alone, which suffices
// because zero is not stored as a heap record.
Completion<Value> divide(Agent& a, Value x, Value y) {
  Heap& heap = a.heap;
  if (is_small(y) && y.int_payload() == 0) return throw_error(a, ErrorKind::RangeError, "Division by zero");
  if (is_small(x) && is_small(y)) {
    if (y.int_payload() == 1) return x;
    // The quotient can leave the inline range in one case: -2^55 / -1 is 2^55, which
    // bigint_from_i64 puts on the heap.
    return bigint_from_i64(heap, x.int_payload() / y.int_payload());
  }
  if (is_small(x)) {
    std::int64_t s = x.int_payload();
    if (s == 0) return small(0);
    const SignedBigInt& hy = heap_value(heap, y);
    // A heap divisor is at least as large in magnitude as an inline dividend, so the quotient is 0
    // except for -2^55 / 2^55, which gives -1. A divisor of several words exceeds any inline value
    // and yields 0 without a division.
    std::uint64_t q = hy.magnitude.size() == 1 ? abs_u64(s) / hy.magnitude[0] : 0;
    Sign sign = q == 0 ? Sign::NoSign : (s < 0 ? numerus::sign_flip(hy.sign) : hy.sign);
    return bigint_into_value(heap, numerus::bigint_from_biguint(sign, numerus::biguint_from_u64(q)));
  }
  if (is_small(y)) {
    std::int64_t s = y.int_payload();
    if (s == 1) return x;
    const SignedBigInt& hx = heap_value(heap, x);
    numerus::DivRemDigit qr = numerus::biguint_div_rem_digit(BigUint(hx.magnitude), abs_u64(s));
    Sign sign = qr.quotient.is_zero() ? Sign::NoSign : (s < 0 ? numerus::sign_flip(hx.sign) : hx.sign);
    return bigint_into_value(heap, numerus::bigint_from_biguint(sign, std::move(qr.quotient)));
  }
  auto qr = bigint_div_rem(heap_value(heap, x), heap_value(heap, y));
  return bigint_into_value(heap, std::move(qr.first));
}

// The remainder takes the sign of the dividend, and the divisor's sign has no effect. With two
// inline operands it is smaller in magnitude than the divisor, so it is inline too.
Completion<Value> remainder(Agent& a, Value x, Value y) {
  Heap& heap = a.heap;
  if (is_small(y) && y.int_payload() == 0) return throw_error(a, ErrorKind::RangeError, "Division by zero");
  if (is_small(x) && is_small(y)) return small(x.int_payload() % y.int_payload());
  if (is_small(x)) return bigint_into_value(heap, numerus::i64_rem_bigint(x.int_payload(), heap_value(heap, y)));
  if (is_small(y)) {
    const SignedBigInt& hx = heap_value(heap, x);
    numerus::DivRemDigit qr = numerus::biguint_div_rem_digit(BigUint(hx.magnitude), abs_u64(y.int_payload()));
    // For example, -(2^60) % 7 divides the magnitude, leaving 1, and then applies the dividend's
    // sign to give -1.
    Sign sign = qr.remainder == 0 ? Sign::NoSign : hx.sign;
    return bigint_into_value(heap, numerus::bigint_from_biguint(sign, numerus::biguint_from_u64(qr.remainder)));
  }
  return bigint_into_value(heap, numerus::bigint_rem(heap_value(heap, x), heap_value(heap, y)));
}

// v^e in signed arithmetic of type T; none on overflow.
template <class T>
std::optional<T> checked_pow(T v, std::uint32_t e) {
  // Square-and-multiply over the bits of e. For v = 3, e = 5: acc becomes 3, base goes to 9 and
  // then 81, and acc ends as 243.
  T acc = 1;
  T base = v;
  while (true) {
    if (e & 1) {
      if (__builtin_mul_overflow(acc, base, &acc)) return std::nullopt;
    }
    e >>= 1;
    // Returning before the next squaring matters, since a base that is no longer needed could
    // overflow and reject a result that fits.
    if (e == 0) return acc;
    if (__builtin_mul_overflow(base, base, &base)) return std::nullopt;
  }
}

// Checks run from cheap to costly: sign of the exponent, its 32-bit range, the predicted size,
// then the budget. Only after these is a power computed.
Completion<Value> exponentiate(Agent& a, Value x, Value y) {
  Heap& heap = a.heap;
  bool y_small = is_small(y);
  if ((y_small && y.int_payload() < 0) || (!y_small && heap_value(heap, y).sign == Sign::Minus)) {
    return throw_error(a, ErrorKind::RangeError, "exponent must be positive");
  }
  if (!y_small || y.int_payload() >= (std::int64_t(1) << 32)) {
    return throw_error(a, ErrorKind::RangeError, "exponent over bounds");
  }
  auto e = static_cast<std::uint32_t>(y.int_payload());
  if (e == 1) return x;
  std::uint64_t b = bigint_bit_length(heap, x);
  // A b-bit value is at least 2^(b-1), so its power has more than (b - 1) * e bits. For 2^(2^20),
  // b is 2 and the product reaches the limit, so it is rejected. Values 0, 1 and -1 have b below 2
  // and accept large exponents. This is a lower bound, so the final size check is still needed.
  if (b >= 2 && (b - 1) * e >= kBigIntMaxBits) return Thrown{bigint_too_large_error(a)};
  if (auto err = agent_charge(a, bigint_power_cost(b, e))) return Thrown{*err};
  Value result;
  if (!is_small(x)) {
    result = bigint_into_value(heap, numerus::bigint_pow_u32(heap_value(heap, x), e));
  } else {
    std::int64_t v = x.int_payload();
    if (v == 1 || e == 0) return small(1);
    if (auto r64 = checked_pow<std::int64_t>(v, e)) {
      result = bigint_from_i64(heap, *r64);
    } else if (auto r128 = checked_pow<__int128>(v, e)) {
      auto u = static_cast<unsigned __int128>(*r128);
      // Reached only when the 64-bit attempt overflowed, so the value cannot be inline and needs
      // no normalizing. The two halves are passed as the words of its two's-complement form.
      result = heap_create_bigint(heap, numerus::bigint_from_i128(static_cast<std::uint64_t>(u), static_cast<std::uint64_t>(u >> 64)));
    } else {
      result = heap_create_bigint(heap, numerus::bigint_pow_u32(numerus::signed_bigint_from_i64(v), e));
    }
  }
  return bigint_check_size(a, result);
}

Completion<Value> shift(Agent& a, Value x, Value y, int direction) {
  if (auto err = bigint_shift_size_check(a, x, y, direction)) return Thrown{*err};
  std::int64_t c;
  if (is_small(y)) {
    c = y.int_payload();
    if (c < -0xFFFFFFFFll || c > 0xFFFFFFFFll) return Thrown{bigint_too_large_error(a)};
  } else {
    ShiftCount sc = bigint_shift_count(bigint_value(a.heap, y));
    if (!sc.accepted) return Thrown{bigint_too_large_error(a)};
    c = sc.count;
  }
  // A negative count reverses the operator: x << -3 shifts right by 3, and x >> -3 shifts left by
  // 3.
  bool left = (direction == 0) == (c >= 0);
  auto n = static_cast<std::uint32_t>(c < 0 ? -c : c);
  if (is_small(x)) return left ? small_bigint_shift_left(a, x.int_payload(), n) : small_bigint_shift_right(a, x.int_payload(), n);
  const SignedBigInt& hx = heap_value(a.heap, x);
  return left ? bigint_shift_left_to_value(a, hx, n) : bigint_shift_right_to_value(a, hx, n);
}

// Inline words can be combined whole, because the payload is two's complement and sits above the
// low tag byte. Only that byte needs repair: XOR of two equal tags gives 0, so it is cleared and
// set to 11 again.
Completion<Value> bitwise(Agent& a, BigIntOperator op, Value x, Value y) {
  if (is_small(x) && is_small(y)) {
    std::uint64_t r = op == BigIntOperator::BitwiseOr ? (x.bits() | y.bits())
                      : op == BigIntOperator::BitwiseXor ? (x.bits() ^ y.bits())
                                                          : (x.bits() & y.bits());
    return Value::from_bits((r & ~0xFFull) | 11);
  }
  SignedBigInt l = bigint_value(a.heap, x);
  SignedBigInt r = bigint_value(a.heap, y);
  if (op == BigIntOperator::BitwiseOr) numerus::bigint_or_assign(l, r);
  else if (op == BigIntOperator::BitwiseXor) numerus::bigint_xor_assign(l, r);
  else numerus::bigint_and_assign(l, r);
  return bigint_check_size(a, bigint_into_value(a.heap, std::move(l)));
}

}  // namespace

// Multiplication, division and remainder are charged here from the operand sizes, so an exhausted
// budget is reported ahead of a division by zero. Exponentiation charges itself, since its cost
// depends on the exponent. An opcode outside the enumeration is fatal, not a script error.
Completion<Value> bigint_binary_operator(Agent& a, std::uint8_t op, Value x, Value y) {
  auto charge_product = [&]() -> std::optional<Value> {
    return agent_charge(a, bigint_product_cost(bigint_bit_length(a.heap, x), bigint_bit_length(a.heap, y)));
  };
  switch (static_cast<BigIntOperator>(op)) {
    case BigIntOperator::Subtraction:
      return bigint_check_size(a, bigint_subtract(a, x, y));
    case BigIntOperator::Multiplication:
      if (auto e = charge_product()) return Thrown{*e};
      return multiply(a, x, y);
    case BigIntOperator::Division:
      if (auto e = charge_product()) return Thrown{*e};
      return divide(a, x, y);
    case BigIntOperator::Remainder:
      if (auto e = charge_product()) return Thrown{*e};
      return remainder(a, x, y);
    case BigIntOperator::Exponential:
      return exponentiate(a, x, y);
    case BigIntOperator::ShiftLeft:
      return shift(a, x, y, 0);
    case BigIntOperator::ShiftRight:
      return shift(a, x, y, 1);
    case BigIntOperator::ShiftRightZeroFill:
      return throw_error(a, ErrorKind::TypeError, "BigInts have no unsigned right shift, use >> instead");
    case BigIntOperator::BitwiseOr:
    case BigIntOperator::BitwiseXor:
    case BigIntOperator::BitwiseAnd:
      return bitwise(a, static_cast<BigIntOperator>(op), x, y);
  }
  fatal_unreachable("BigInt operator " + std::to_string(op));
}

Completion<Value> bigint_to_decimal_string(Agent& a, Value v) {
  if (auto e = agent_charge(a, numerus::bigint_decimal_text_cost(bigint_bit_length(a.heap, v)))) return Thrown{*e};
  if (is_small(v)) return string_from_owned(a.heap, std::to_string(v.int_payload()));
  return string_from_owned(a.heap, numerus::bigint_to_decimal(heap_value(a.heap, v)));
}

Completion<Value> string_to_big_int(Agent& a, Value s) {
  // The views whole, t and digits all point into this text, so it must live until the parse and
  // any error message are done.
  LossyUtf8 lossy = wtf8_to_string_lossy(string_bytes(a.heap, s));
  std::string_view whole = lossy.text();
  std::string_view t = trim_string_white_space(whole);
  if (t.empty()) return small(0);
  std::uint32_t radix = 10;
  if (t.size() >= 2 && t[0] == '0') {
    char p = t[1];
    if (p == 'b' || p == 'B') radix = 2;
    if (p == 'o' || p == 'O') radix = 8;
    if (p == 'x' || p == 'X') radix = 16;
    // A sign is accepted only without a prefix. "-0x10" does not begin with 0, so it is read as
    // decimal and fails on the x; "0x" alone leaves no digits and fails as well.
    if (radix != 10) t.remove_prefix(2);
  }
  bool negative = false;
  if (radix == 10 && !t.empty() && (t[0] == '-' || t[0] == '+')) {
    negative = t[0] == '-';
    t.remove_prefix(1);
  }
  auto is_digit = [radix](char c) {
    if (c >= '0' && c <= '9') return static_cast<std::uint32_t>(c - '0') < radix;
    if (radix == 16) return (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F');
    return false;
  };
  bool valid = !t.empty();
  for (char c : t) valid = valid && is_digit(c);
  if (!valid) {
    std::string message = "Cannot convert ";
    message += whole;
    message += " to a BigInt";
    return Thrown{error_from_owned_message(a, ErrorKind::SyntaxError, std::move(message))};
  }
  // Leading zeros are dropped so that the digit count reflects the size of the number. An all-zero
  // text leaves n = 0 and is parsed as "0", and "-0" becomes plain zero.
  std::size_t z = 0;
  while (z < t.size() && t[z] == '0') ++z;
  std::string_view digits = t.substr(z);
  std::uint64_t n = digits.size();
  std::uint64_t d = radix == 2 ? 1 : radix == 16 ? 4 : 3;
  // The first digit is nonzero, so n digits mean at least (n - 1) * d bits, and no value within
  // the limit is refused. Decimal counts only 3 bits a digit: 320000 digits pass here although
  // they need over 1063000 bits, and the final check rejects them.
  if (n >= 1 && (n - 1) * d >= kBigIntMaxBits) return Thrown{bigint_too_large_error(a)};
  numerus::ParseBigIntResult parsed = numerus::biguint_from_radix_digits(n == 0 ? std::string_view("0") : digits, radix);
  if (!parsed.ok()) fatal_unreachable("validated BigInt digits failed to parse");
  if (auto e = agent_charge(a, bigint_parse_cost(n, d))) return Thrown{*e};
  BigUint m = std::move(parsed).value();
  Sign sign = m.is_zero() ? Sign::NoSign : negative ? Sign::Minus : Sign::Plus;
  return bigint_check_size(a, bigint_into_value(a.heap, numerus::bigint_from_biguint(sign, std::move(m))));
}

double biguint_to_f64(const numerus::BigUint& magnitude, bool negative, int scale) {
  numerus::DigitSlice digits = magnitude.digits();
  double sign = negative ? -1.0 : 1.0;
  if (digits.empty()) return 0.0;
  if (digits.size() == 1) return sign * std::ldexp(static_cast<double>(digits[0]), scale);
  std::uint64_t bits = numerus::biguint_bit_length(magnitude);
  // The value is at least 2^(bits + scale - 1), so it is beyond the double range. Leaving here
  // also keeps the later exponent arithmetic in int small.
  if (static_cast<std::int64_t>(bits) + scale > 1025) return sign * INFINITY;
  // The top 64 bits, with a sticky bit for any nonzero bit below them.
  std::uint64_t shift = bits - 64;
  std::size_t word = shift / 64;
  unsigned offset = static_cast<unsigned>(shift % 64);
  // With two or more words there are at least 65 bits, so shift is positive. A nonzero offset
  // means the top bit lies in word + 1, which therefore exists; offset 0 is separate because
  // shifting by 64 is undefined.
  std::uint64_t top = offset == 0 ? digits[word] : (digits[word] >> offset) | (digits[word + 1] << (64 - offset));
  bool sticky = offset != 0 && (digits[word] << (64 - offset)) != 0;
  for (std::size_t i = 0; i < word && !sticky; ++i) sticky = digits[i] != 0;
  std::uint64_t mantissa = top >> 11;
  std::uint64_t rest = top & 0x7FF;
  // Keeps 53 bits and rounds on the 11 below, where 0x400 is exactly half. 2^64 + 2^11 is a tie
  // with an even mantissa and stays 2^64; adding 1 sets sticky and rounds up to 2^64 + 4096. A
  // carry to 2^53 is still exact in a double.
  if (rest > 0x400 || (rest == 0x400 && (sticky || (mantissa & 1) != 0))) ++mantissa;
  return sign * std::ldexp(static_cast<double>(mantissa), static_cast<int>(shift) + 11 + scale);
}

Value bigint_to_number(Heap& heap, Value v) {
  if (v.tag() == Tag::SmallBigInt) return number_from_i64(heap, v.int_payload());
  numerus::SignedBigInt b = bigint_value(heap, v);
  return number_from_f64(heap, biguint_to_f64(b.magnitude, b.sign == numerus::Sign::Minus));
}

// An object is first reduced to a primitive with a Number preference, and the second call then
// handles that primitive. Numbers are refused even when integral, while Booleans become 0 or 1.
Completion<Value> to_big_int(Agent& a, Value v) {
  if (v.is_object()) {
    QW_TRY(primitive, to_primitive(a, Object::make(v.tag(), v.handle()), PreferredType::Number));
    return to_big_int(a, primitive);
  }
  switch (v.tag()) {
    case Tag::Undefined:
      return throw_error(a, ErrorKind::TypeError, "Invalid primitive 'undefined'");
    case Tag::Null:
      return throw_error(a, ErrorKind::TypeError, "Invalid primitive 'null'");
    case Tag::Boolean:
      return small(v.boolean_value() ? 1 : 0);
    case Tag::String:
    case Tag::SmallString:
      return string_to_big_int(a, v);
    case Tag::Symbol:
      return throw_error(a, ErrorKind::TypeError, "Cannot convert Symbol to BigInt");
    case Tag::Number:
    case Tag::Integer:
    case Tag::SmallF64:
      return throw_error(a, ErrorKind::TypeError, "Cannot convert Number to BigInt");
    case Tag::BigInt:
    case Tag::SmallBigInt:
      return v;
    default:
      fatal_unreachable("ToBigInt of a value of no kind");
  }
}

}  // namespace kelvo
