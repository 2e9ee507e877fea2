/*
 * Does the engine's arithmetic on Number values: operands are unpacked to 64-bit integers or
 * doubles, computed, and packed again into the one word that stands for the result. Operations
 * with an Integer path try it first and drop to doubles when the exact result may leave the safe
 * range or would be -0. Double results that are not already known constants or operands go back
 * through number_from_f64, which alone decides between Integer, SmallF64 and heap Number. The code
 * therefore keeps no state of its own, and a heap Number is pushed only when neither inline form
 * can hold the value.
 */
#include "kelvo-safe/kelvo_vm/ecmascript/types/language/number.h"

#include "kelvo-safe/kelvo_vm/ecmascript/types/language/bigint.h"

#include <cmath>
#include <limits>

#include "kelvo-safe/kelvo_vm/heap/builtin_strings.h"

namespace kelvo {

namespace {

// Compares bits because -0 == 0 holds for doubles.
bool is_negative_zero(double x) { return std::bit_cast<std::uint64_t>(x) == 0x8000000000000000ull; }

// Folded at compile time: typeof answers with a constant word.
consteval Value small_text(const char* s) { return Value::small_string(*SmallString::from_text(s)); }

// Pushes without looking for a shorter encoding, so x must already be known to fit neither Integer
// nor SmallF64; otherwise one value would have two different words.
[[gnu::always_inline]] inline Value number_push(Heap& heap, double x) {
  BaseIndex<NumberHeapData> h = heap.push(NumberHeapData{x});
  heap.charge(16);
  return Value::heap(Tag::Number, h.raw());
}

// Skips the Integer test, so it is only for doubles of magnitude 2^53 or more, as its two callers
// ensure. For example 2^53 has zero low bits and stays inline, while 2^53 + 2 has its lowest bit
// set and goes to the heap.
Value encode_double_rounded(Heap& heap, double d) {
  if ((std::bit_cast<std::uint64_t>(d) & 0xFF) == 0) return Value::small_f64(d);
  return number_push(heap, d);
}

}  // namespace

Value number_from_f64(Heap& heap, double x) {
  // An integral double within +-(2^53 - 1) is an Integer, told from its
  // bits: below 1 only +0 is (-0 is no Integer), and from 1 to 2^53 the
  // fraction bits under the binary point must all be zero. NaN and the
  // infinities have the largest exponent and are none.
  std::uint64_t bits = std::bit_cast<std::uint64_t>(x);
  const auto exponent = static_cast<std::uint32_t>((bits >> 52) & 0x7FF);
  // The common case of arithmetic on fractions first: below 2^45 in
  // magnitude a double with any of its low 8 bits set has a fraction under
  // the binary point and is no NaN or infinity, so it is a heap Number.
  if ((bits & 0xFF) != 0 && exponent < 1023 + 45) [[likely]] return number_push(heap, x);
  if (exponent < 1023) {
    if (bits == 0) return Value::integer(0);
  } else if (exponent < 1023 + 53) {
    // The count of mantissa bits under the binary point, from 52 for values in [1, 2) down to 0
    // from 2^52 up. For 6.0 the exponent field is 1025, so 50 bits must be zero, and shifting the
    // mantissa 1.5 * 2^52 right by 50 gives 6.
    const std::uint32_t fraction_bits = 1075 - exponent;
    const std::uint64_t mantissa = (bits & 0xFFFFFFFFFFFFFull) | (std::uint64_t{1} << 52);
    if ((mantissa & ((std::uint64_t{1} << fraction_bits) - 1)) == 0) {
      const auto magnitude = static_cast<std::int64_t>(mantissa >> fraction_bits);
      return Value::integer((bits >> 63) != 0 ? -magnitude : magnitude);
    }
  }
  // What arrives here includes -0, the infinities, fractions such as 0.5 and magnitudes from 2^53
  // up. A NaN taking the inline form is replaced by kNaN, so its sign and payload do not make a
  // different word.
  if ((bits & 0xFF) == 0) return std::isnan(x) ? kNaN : Value::small_f64(x);
  return number_push(heap, x);
}

// The range is tested on the integer itself, before the cast to double can round it.
Value number_from_i64(Heap& heap, std::int64_t i) {
  if (i >= -kMaxSafeInteger && i <= kMaxSafeInteger) return Value::integer(i);
  return encode_double_rounded(heap, static_cast<double>(i));
}

Value number_from_u64(Heap& heap, std::uint64_t u) {
  if (u <= static_cast<std::uint64_t>(kMaxSafeInteger)) return Value::integer(static_cast<std::int64_t>(u));
  return encode_double_rounded(heap, static_cast<double>(u));
}

// Unlike number_to_f64, this may be given any value: other tags give none, and a heap handle is
// checked against the size of the number vector before it is used as an index.
std::optional<double> number_try_f64(const Heap& heap, Value v) {
  switch (v.tag()) {
    case Tag::Integer:
      return static_cast<double>(v.int_payload());
    case Tag::SmallF64:
      return v.small_f64_value();
    case Tag::Number:
      if (heap.slot_of(HeapKind::HeapNumbers, v.handle()) >= heap.numbers.size()) return std::nullopt;
      return heap.numbers[heap.slot_of(HeapKind::HeapNumbers, v.handle())].value;
    default:
      return std::nullopt;
  }
}

void number_fatal_not_a_number() { fatal_unreachable("not a Number"); }

Value number_binary_op_fast(Heap& heap, std::uint8_t opcode, Value left, Value right) {
  auto x = number_try_f64(heap, left);
  auto y = number_try_f64(heap, right);
  // Not both Numbers, or an operator of the general path (the object model's
  // fast paths for other operands plug in at the interpreter).
  if (!x || !y) return Value();
  // An opcode outside the enumeration matches no case and ends at the empty word below. With a NaN
  // operand all four comparisons are false, which is the result the language asks for.
  switch (static_cast<NumberOpcode>(opcode)) {
    case NumberOpcode::Add: return number_from_f64(heap, *x + *y);
    case NumberOpcode::Subtract: return number_from_f64(heap, *x - *y);
    case NumberOpcode::Multiply: return number_from_f64(heap, *x * *y);
    case NumberOpcode::Divide: return number_from_f64(heap, *x / *y);
    case NumberOpcode::GreaterThan: return Value::boolean(*x > *y);
    case NumberOpcode::GreaterThanEquals: return Value::boolean(*x >= *y);
    case NumberOpcode::LessThan: return Value::boolean(*x < *y);
    case NumberOpcode::LessThanEquals: return Value::boolean(*x <= *y);
  }
  return Value();
}

std::optional<Value> number_unary_minus_fast(Heap& heap, Value v) {
  if (v.tag() == Tag::Integer) {
    // Integer has no -0, so negating 0 must change the encoding. Other payloads negate in place,
    // as the Integer range is symmetric.
    if (v.int_payload() == 0) return kNegativeZero;
    return Value::integer(-v.int_payload());
  }
  if (v == kNegativeZero) return Value::integer(0);
  auto x = number_try_f64(heap, v);
  if (!x) return std::nullopt;
  return number_from_f64(heap, -*x);
}

Value numeric_unary_minus(Heap& heap, Value v) {
  if (v.is_number()) return number_from_f64(heap, -number_to_f64(heap, v));
  if (v.tag() == Tag::SmallBigInt) return bigint_from_i64(heap, -v.int_payload());
  if (v.tag() == Tag::BigInt) {
    // Takes a copy, since other values may name the same heap BigInt and it must keep its sign.
    numerus::SignedBigInt x = heap.get(BaseIndex<BigIntHeapData>::from_raw(v.handle())).value;
    numerus::bigint_negate(x);
    return bigint_into_value(heap, std::move(x));
  }
  fatal_unreachable("unary minus of a value that is not numeric");
}

namespace {

bool proxy_is_callable(Heap& heap, Value v) {
  // A proxy is callable when its target is; chains are walked in a loop.
  while (v.tag() == Tag::Proxy) {
    const ProxyRecord& p = heap.get(BaseIndex<ProxyRecord>::from_raw(v.handle()));
    v = p.target.value();
  }
  return v.is_callable();
}

}  // namespace

// A small string holds at most seven bytes: "boolean" just fits, while "undefined" and "function"
// are longer and come from the builtin heap strings.
Value typeof_value(Heap& heap, Value v) {
  switch (tag_info(v.tag()).typeof_class) {
    case TypeofClass::Undefined: return Value::heap(Tag::String, kStrUndefined);
    case TypeofClass::Object: return small_text("object");
    case TypeofClass::Boolean: return small_text("boolean");
    case TypeofClass::String: return small_text("string");
    case TypeofClass::Symbol: return small_text("symbol");
    case TypeofClass::Number: return small_text("number");
    case TypeofClass::BigInt: return small_text("bigint");
    case TypeofClass::Function: return Value::heap(Tag::String, kStrFunction);
    case TypeofClass::Proxy:
      return proxy_is_callable(heap, v) ? Value::heap(Tag::String, kStrFunction) : small_text("object");
    case TypeofClass::None: break;
  }
  fatal_absent_tag(static_cast<std::uint8_t>(v.tag()));
}

Value number_add(Heap& heap, Value x, Value y) {
  if (x.tag() == Tag::Integer && y.tag() == Tag::Integer) {
    // Two safe integers cannot overflow 64 bits, so the range is checked after the sum. Past the
    // range the doubles decide the rounding: 2^53 - 1 plus 2 gives 2^53.
    std::int64_t s = x.int_payload() + y.int_payload();
    if (s >= -kMaxSafeInteger && s <= kMaxSafeInteger) return Value::integer(s);
  }
  return number_from_f64(heap, number_to_f64(heap, x) + number_to_f64(heap, y));
}

std::int32_t number_to_int32_bits(const Heap& heap, Value v) {
  if (v.tag() == Tag::Integer) return static_cast<std::int32_t>(static_cast<std::uint32_t>(v.int_payload()));
  double d = number_to_f64(heap, v);
  if (!std::isfinite(d)) return 0;
  // Below 2^63 in magnitude the truncated value is an exact 64-bit integer,
  // whose low 32 bits are its remainder modulo 2^32.
  if (std::fabs(d) < 0x1.0p63) return static_cast<std::int32_t>(static_cast<std::uint32_t>(static_cast<std::int64_t>(d)));
  // fmod is exact and keeps the sign of d, so a negative remainder is moved up into [0, 2^32),
  // where the cast to unsigned is defined. For -(2^63 + 2048) the remainder -2048 becomes
  // 4294965248, whose bits read as -2048 again.
  double t = std::fmod(std::trunc(d), 4294967296.0);
  if (t < 0) t += 4294967296.0;
  return static_cast<std::int32_t>(static_cast<std::uint32_t>(t));
}

std::int64_t to_integer_modular(double x) {
  if (!std::isfinite(x)) return 0;
  double t = std::trunc(x);
  if (std::fabs(t) < 0x1.0p63) return static_cast<std::int64_t>(t);
  // |t| >= 2^63: an odd 53-bit mantissa times 2^k with k >= 11.
  int exponent;
  double mantissa = std::frexp(std::fabs(t), &exponent);
  // frexp gives a fraction in [0.5, 1), so scaling by 2^53 makes a whole number without loss. For
  // 2^63 the exponent is 64, m is 2^52 and k is 11, and m << 11 restores 2^63.
  auto m = static_cast<std::uint64_t>(std::ldexp(mantissa, 53));
  int k = exponent - 53;
  // From k = 64 every mantissa bit lies above the low 64, and a shift that wide would be
  // undefined.
  std::uint64_t low = k >= 64 ? 0 : m << k;
  // Negates modulo 2^64 in unsigned arithmetic, which cannot overflow.
  if (t < 0) low = ~low + 1;
  return static_cast<std::int64_t>(low);
}

// The first switch returns for the arithmetic operators; only shifts and bitwise operators reach
// the conversion to 32 bits after it.
Value number_binary_op(Heap& heap, std::uint8_t opcode, Value x, Value y) {
  switch (opcode) {
    case 0x6E:
      return number_subtract(heap, x, y);
    case 0x6F: {
      if (x.tag() == Tag::Integer && y.tag() == Tag::Integer) {
        std::int64_t p;
        std::int64_t a = x.int_payload(), b = y.int_payload();
        if (!__builtin_mul_overflow(a, b, &p)) {
          // A zero product of a negative factor is -0, which only the double gives.
          if (p != 0 ? (p >= -kMaxSafeInteger && p <= kMaxSafeInteger) : (a >= 0 && b >= 0)) {
            return Value::integer(p);
          }
        }
      }
      return number_from_f64(heap, number_to_f64(heap, x) * number_to_f64(heap, y));
    }
    case 0x70:
      return number_from_f64(heap, number_to_f64(heap, x) / number_to_f64(heap, y));
    case 0x71:
      // fmod takes the sign of the dividend, as the operator requires: -4 % 2 is -0, which an
      // integer remainder would lose.
      return number_from_f64(heap, std::fmod(number_to_f64(heap, x), number_to_f64(heap, y)));
    case 0x72:
      return number_exponentiate(heap, x, y);
    default:
      break;
  }
  std::int32_t l = number_to_int32_bits(heap, x);
  std::int32_t r = number_to_int32_bits(heap, y);
  auto ul = static_cast<std::uint32_t>(l);
  // Only the low five bits of the count matter, so shifting by 33 shifts by 1. This also keeps the
  // C++ shifts below within their defined range.
  std::uint32_t shift = static_cast<std::uint32_t>(r) & 31;
  switch (opcode) {
    case 0x73: return Value::integer(static_cast<std::int32_t>(ul << shift));
    case 0x74: return Value::integer(l >> shift);
    // Widened from unsigned so results from 2^31 up stay positive: -1 >>> 0 is 4294967295.
    case 0x75: return Value::integer(static_cast<std::int64_t>(ul >> shift));
    case 0x76: return Value::integer(l | r);
    case 0x77: return Value::integer(l ^ r);
    case 0x78: return Value::integer(l & r);
    default: fatal_unreachable("a Number operator opcode out of range");
  }
}

Value number_subtract(Heap& heap, Value x, Value y) {
  if (x.tag() == Tag::Integer && y.tag() == Tag::Integer) {
    std::int64_t d = x.int_payload() - y.int_payload();
    if (d >= -kMaxSafeInteger && d <= kMaxSafeInteger) return Value::integer(d);
  }
  return number_from_f64(heap, number_to_f64(heap, x) - number_to_f64(heap, y));
}

Ordering3 number_less_than(const Heap& heap, Value x, Value y) {
  if (x.tag() == Tag::Integer && y.tag() == Tag::Integer) {
    return x.int_payload() < y.int_payload() ? Ordering3::True : Ordering3::False;
  }
  // Safe integers convert to double exactly, so comparing an Integer with a fraction loses
  // nothing.
  double a = number_to_f64(heap, x), b = number_to_f64(heap, y);
  if (std::isnan(a) || std::isnan(b)) return Ordering3::Undefined;
  return a < b ? Ordering3::True : Ordering3::False;
}

namespace {

// Gives none for an empty list or when any element is not a readable Number. Integers and other
// doubles keep separate running extremes, merged at the end, so an Integer result needs no
// conversion back.
std::optional<Value> number_extreme(Heap& heap, std::span<const Value> list, bool max) {
  if (list.empty()) return std::nullopt;
  if (list.size() == 2 && list[0].tag() == Tag::Integer && list[1].tag() == Tag::Integer) {
    bool first = max ? list[0].int_payload() >= list[1].int_payload() : list[0].int_payload() <= list[1].int_payload();
    return first ? list[0] : list[1];
  }
  std::int64_t iext = max ? std::numeric_limits<std::int64_t>::min() : std::numeric_limits<std::int64_t>::max();
  double dext = max ? -INFINITY : INFINITY;
  bool nan = false, all_int = true, int_seen = false;
  for (Value v : list) {
    auto d = number_try_f64(heap, v);
    if (!d) return std::nullopt;
    if (std::isnan(*d)) {
      // The scan goes on after a NaN because a later element that is not a Number must still turn
      // the answer into none.
      nan = true;
      continue;
    }
    if (v.tag() == Tag::Integer) {
      int_seen = true;
      iext = max ? std::max(iext, v.int_payload()) : std::min(iext, v.int_payload());
    } else {
      all_int = false;
      // Zeros of either sign compare equal, so the sign bit breaks the tie: +0 wins a maximum and
      // -0 a minimum.
      if (max) {
        dext = (*d > dext || (*d == 0 && dext == 0 && !std::signbit(*d))) ? *d : dext;
      } else {
        dext = (*d < dext || (*d == 0 && dext == 0 && std::signbit(*d))) ? *d : dext;
      }
    }
  }
  if (nan) return kNaN;
  if (all_int) return Value::integer(iext);
  // Without an Integer in the list iext still holds its starting limit and must not take part.
  if (!int_seen) return number_from_f64(heap, dext);
  double ie = static_cast<double>(iext);
  if (max) return dext > ie ? number_from_f64(heap, dext) : Value::integer(iext);
  // -0 < 0 is false, so the comparison below would answer 0 for the minimum of -0 and 0. The
  // maximum needs no such step, since its tie already goes to the Integer.
  if (is_negative_zero(dext) && iext == 0) return kNegativeZero;
  return dext < ie ? number_from_f64(heap, dext) : Value::integer(iext);
}

bool is_odd_integer(double y) {
  // The remainder of y by 2, in one rounding: 3 gives 1, -3 gives -1 and is lifted to 1, 2.5 gives
  // 0.5. An infinite y gives NaN, so it counts as not odd.
  double r = std::fma(-2.0, std::trunc(y / 2), y);
  r = std::copysign(r, y);
  if (r < 0) r += 2;
  return r == 1;
}

}  // namespace

std::optional<Value> number_max(Heap& heap, std::span<const Value> list) { return number_extreme(heap, list, true); }
std::optional<Value> number_min(Heap& heap, std::span<const Value> list) { return number_extreme(heap, list, false); }

Value number_exponentiate(Heap& heap, Value base, Value exponent) {
  // Squares and multiplies in 64-bit integers while nothing overflows. For 3 ** 5, acc becomes 3,
  // sq goes 9 then 81, and acc ends at 243. An overflow or a result outside the safe range starts
  // again with doubles.
  if (base.tag() == Tag::Integer && exponent.tag() == Tag::Integer && exponent.int_payload() >= 0 &&
      exponent.int_payload() <= 0xFFFFFFFFll) {
    std::int64_t e = exponent.int_payload();
    if (e == 0) return Value::integer(1);
    std::int64_t acc = 1, sq = base.int_payload();
    bool ok = true;
    while (true) {
      if (e & 1) {
        if (__builtin_mul_overflow(acc, sq, &acc)) {
          ok = false;
          break;
        }
      }
      e >>= 1;
      // Leaves before the next squaring, whose overflow would otherwise reject a finished result:
      // (2^40) ** 1 is done although 2^80 does not fit.
      if (e == 0) break;
      if (__builtin_mul_overflow(sq, sq, &sq)) {
        ok = false;
        break;
      }
    }
    if (ok && acc >= -kMaxSafeInteger && acc <= kMaxSafeInteger) return Value::integer(acc);
  }
  double x = number_to_f64(heap, base), y = number_to_f64(heap, exponent);
  double r;
  // The order of these tests matters: a NaN exponent gives NaN even for base 1, where C's pow
  // gives 1, and a zero exponent gives 1 even for a NaN base.
  if (std::isnan(y)) {
    r = NAN;
  } else if (y == 0) {
    r = 1;
  } else if (std::isnan(x)) {
    r = NAN;
  } else if (x == INFINITY) {
    r = y > 0 ? INFINITY : 0.0;
  } else if (x == -INFINITY) {
    // An odd exponent keeps the sign of the base: -Infinity ** 3 is -Infinity and ** -3 is -0.
    bool odd = is_odd_integer(y);
    r = y > 0 ? (odd ? -INFINITY : INFINITY) : (odd ? -0.0 : 0.0);
  } else if (x == 0 && !std::signbit(x)) {
    r = y > 0 ? 0.0 : INFINITY;
  } else if (x == 0) {
    bool odd = is_odd_integer(y);
    r = y > 0 ? (odd ? -0.0 : 0.0) : (odd ? -INFINITY : INFINITY);
  } else if (std::isinf(y)) {
    double ax = std::fabs(x);
    // pow would answer 1 for 1 or -1 raised to an infinity; the language wants NaN.
    if (ax == 1) {
      r = NAN;
    } else if (ax > 1) {
      r = y > 0 ? INFINITY : 0.0;
    } else {
      r = y > 0 ? 0.0 : INFINITY;
    }
  } else if (x < 0 && y != std::trunc(y)) {
    r = NAN;
  } else {
    r = std::pow(x, y);
  }
  return number_from_f64(heap, r);
}

Value number_abs(Heap& heap, Value v) {
  if (v.tag() == Tag::Integer) return Value::integer(v.int_payload() < 0 ? -v.int_payload() : v.int_payload());
  double x = number_to_f64(heap, v);
  if (v.tag() == Tag::SmallF64) {
    if (is_negative_zero(x)) return Value::integer(0);
    if (std::isnan(x)) return kNaN;
  } else if (x > 0) {
    // A positive heap Number is its own absolute value, so the same word is returned and nothing
    // is allocated.
    return v;
  }
  return number_from_f64(heap, std::fabs(x));
}

namespace {

template <class F>
Value rounding(Heap& heap, Value v, F f) {
  if (v.tag() == Tag::Integer) return v;
  double x = number_to_f64(heap, v);
  // Infinities, NaN, -0 and large integral doubles keep their word, so f sees only finite values
  // with a fraction.
  if (!std::isfinite(x) || x == std::trunc(x)) return v;
  return number_from_f64(heap, f(x));
}

}  // namespace

Value number_ceil(Heap& heap, Value v) { return rounding(heap, v, [](double x) { return std::ceil(x); }); }
Value number_floor(Heap& heap, Value v) { return rounding(heap, v, [](double x) { return std::floor(x); }); }
Value number_round(Heap& heap, Value v) {
  return rounding(heap, v, [](double x) {
    if (x > 0 && x < 0.5) return 0.0;
    // Needed for the sign of zero: at -0.5 the code below would compute -1 + 1 and give +0.
    if (x >= -0.5 && x < 0) return -0.0;
    double f = std::floor(x);
    // Halves go toward positive infinity: 2.5 gives 3, while -2.5 has floor -3 and gives -2.
    // Testing the distance from the floor avoids the rounding that adding 0.5 to x could bring.
    return x - f >= 0.5 ? f + 1 : f;
  });
}
Value number_trunc(Heap& heap, Value v) {
  if (v.tag() == Tag::Integer) return v;
  double x = number_to_f64(heap, v);
  if (x == 0 || !std::isfinite(x)) return v;
  if (x > 0 && x < 1) return Value::integer(0);
  // A negative fraction truncates to -0, which only the SmallF64 form can express.
  if (x > -1 && x < 0) return kNegativeZero;
  return number_from_f64(heap, std::trunc(x));
}
Value number_sign(Heap& heap, Value v) {
  double x = number_to_f64(heap, v);
  // Returning v itself keeps the sign of -0.
  if (x == 0 || std::isnan(x)) return v;
  return Value::integer(x < 0 ? -1 : 1);
}
Value number_sqrt(Heap& heap, Value v) {
  double x = number_to_f64(heap, v);
  // Comes before the negative test; -0 is its own square root, while -Infinity falls through to
  // NaN.
  if (x == INFINITY || x == 0 || std::isnan(x)) return v;
  if (x < 0) return kNaN;
  return number_from_f64(heap, std::sqrt(x));
}
Value number_sin(Heap& heap, Value v) {
  double x = number_to_f64(heap, v);
  if (x == 0 || std::isnan(x)) return v;
  if (std::isinf(x)) return kNaN;
  return number_from_f64(heap, std::sin(x));
}
Value number_cos(Heap& heap, Value v) {
  double x = number_to_f64(heap, v);
  if (std::isinf(x) || std::isnan(x)) return kNaN;
  if (x == 0) return Value::integer(1);
  return number_from_f64(heap, std::cos(x));
}

}  // namespace kelvo
