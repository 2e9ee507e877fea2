// Number formatting against the exact values of doubles, the BigInt to
// Number rounding, the exact summation, the budget of BigInt radix text, and
// the agreement of the builtin fast calls with the behaviours.
#include <bit>
#include <charconv>
#include <cmath>
#include <cstring>
#include <random>
#include <string>
#include <vector>

#include "kelvo-safe/kelvo_vm/ecmascript/builtins/behaviour.h"
#include "kelvo-safe/kelvo_vm/ecmascript/builtins/fast_paths.h"
#include "kelvo-safe/kelvo_vm/ecmascript/builtins/numbers_and_dates/math_sum_precise.h"
#include "kelvo-safe/kelvo_vm/ecmascript/types/language/bigint.h"
#include "kelvo-safe/kelvo_vm/ecmascript/types/language/number.h"
#include "kelvo-safe/kelvo_vm/tests/full_realm_fixture.h"

namespace kelvo::testing_support {
namespace {

namespace b = behaviours;
using numerus::SignedBigInt;

// Doubles of every kind from a fixed seed: random bit patterns (normal and
// subnormal), integers, values near the range ends, short decimals.
std::vector<double> sample_doubles(std::size_t count) {
  // The standard fixes the output of this generator for a given seed, so a failure repeats on the
  // next run.
  std::mt19937_64 rng(20261227);
  std::vector<double> out;
  while (out.size() < count) {
    std::uint64_t r = rng();
    double d = 0;
    switch (r % 5) {
      case 0: case 1: {
        // The sign bit is cleared here because the sign is chosen once for all kinds, from the low
        // bit of r, when the value is stored.
        std::uint64_t bits = rng() & ~(std::uint64_t{1} << 63);
        std::memcpy(&d, &bits, sizeof d);
        break;
      }
      // The random right shift spreads the magnitudes from one bit up to 63 bits instead of
      // clustering them near 2^63.
      case 2: d = static_cast<double>(static_cast<std::int64_t>(rng()) >> (rng() % 64)); break;
      // An integer below 2^53 times a power from 2^-1074 to 2^-1015. The lowest powers reach the
      // subnormals, where doubles have fewer significant bits.
      case 3: d = std::ldexp(static_cast<double>(rng() >> 11), static_cast<int>(rng() % 60) - 1074); break;
      default: d = static_cast<double>(rng() % 1000000) / 100.0; break;
    }
    // Random patterns also hit infinities and NaNs. They are dropped without being counted, so the
    // loop still returns exactly count values.
    if (!std::isfinite(d)) continue;
    out.push_back(r & 1 ? -d : d);
  }
  return out;
}

// The exponential text of |x| from its exact decimal expansion, p digits,
// an exact tie rounding up: the reference the formatting must meet.
std::string exact_exponential(double x, int p) {
  char buf[900];
  // No double needs more than 767 significant decimal digits, so 780 digits after the point give
  // the exact value and to_chars has nothing left to round.
  auto r = std::to_chars(buf, buf + sizeof buf, std::fabs(x), std::chars_format::scientific, 780);
  std::string s(buf, static_cast<std::size_t>(r.ptr - buf));
  std::size_t epos = s.find('e');
  std::string digits = s.substr(0, 1) + s.substr(2, epos - 2);
  int e = std::stoi(s.substr(epos + 1));
  // Because the expansion is exact, the first dropped digit alone decides: 5 or more means at
  // least half, and a tie goes up. The index requires p to be at least 1 and below the digit
  // count.
  bool up = digits[static_cast<std::size_t>(p)] >= '5';
  digits.resize(static_cast<std::size_t>(p));
  // Carries from the last kept digit to the left. For 9.5 with p = 1 the kept 9 becomes 0 and up
  // stays set, so the block below turns "0" into "1" and raises the exponent, giving 1e+1.
  for (int i = p - 1; up && i >= 0; --i) {
    if (digits[static_cast<std::size_t>(i)] == '9') {
      digits[static_cast<std::size_t>(i)] = '0';
    } else {
      ++digits[static_cast<std::size_t>(i)];
      up = false;
    }
  }
  if (up) {
    // The carry ran through all nines. One trailing zero is dropped to keep p digits.
    digits = "1" + digits.substr(0, digits.size() - 1);
    ++e;
  }
  std::string out = x < 0 ? "-" : "";
  out += digits.substr(0, 1);
  if (p > 1) out += "." + digits.substr(1);
  // Rebuilding the exponent from the integer removes the padding of to_chars, which writes at
  // least two digits: e+05 becomes e+5.
  return out + "e" + (e < 0 ? "-" : "+") + std::to_string(std::abs(e));
}

// Reduces a number's text to its significant digits, without sign, point, exponent and outer
// zeros, so that different notations can be compared: "1200" and "1.2e+3" both give "12".
std::string shortest_digits(std::string_view text) {
  std::string out;
  for (char c : text) {
    if (c == 'e') break;
    if (c >= '1' && c <= '9') out.push_back(c);
    else if (c == '0' && !out.empty()) out.push_back(c);
  }
  while (!out.empty() && out.back() == '0') out.pop_back();
  return out;
}

TEST(NumberFormattingSelfCheck, ExactRoundingReadsBackAndMatchesTheShortestDigits) {
  std::mt19937 rng(7);
  for (double x : sample_doubles(100000)) {
    // 17 significant digits identify a double uniquely, so reading the text back must return x.
    // The exponential form counts digits after the point, hence 16 for the same precision.
    ASSERT_EQ(string_to_f64(number_to_precision_text(x, 17)), x) << number_to_precision_text(x, 17);
    ASSERT_EQ(string_to_f64(number_to_exponential_text(x, 16)), x);
    if (x != 0) {
      // A digit count of -1 selects the shortest form. It must agree with the ordinary decimal
      // text, whose notation may differ.
      ASSERT_EQ(shortest_digits(number_to_exponential_text(x, -1)), shortest_digits(number_to_decimal_text(x).text()))
          << number_to_exponential_text(x, -1);
    }
    // p counts significant digits, 1 to 21, while the formatter counts those after the point, so
    // it is given p - 1.
    int p = 1 + static_cast<int>(rng() % 21);
    if (x != 0) {
      ASSERT_EQ(number_to_exponential_text(x, p - 1), exact_exponential(x, p)) << x << " " << p;
    }
  }
}

TEST(NumberFormattingSelfCheck, ExactTiesRoundUpAndNearTiesFollowTheExactValue) {
  // The stored double decides, not the decimal in the source. 25 and 1.25 are exact ties and go
  // up. 1.45 and 1.005 are stored slightly below their decimals and go down. 999.5 with three
  // digits carries into a new power of ten, 1.00e+3. Ties are judged on the magnitude, so -1.5
  // gives -2.
  struct Case {
    double x;
    int digits;
    const char* exponential;
  } cases[] = {
      {25, 0, "3e+1"},          {2.5, 0, "3e+0"},        {1.45, 1, "1.4e+0"},        {1.25, 1, "1.3e+0"},
      {-1.5, 0, "-2e+0"},       {0.125, 1, "1.3e-1"},    {1.005, 2, "1.00e+0"},      {9.5, 0, "1e+1"},
      {999.5, 2, "1.00e+3"},    {5e-324, 2, "4.94e-324"}, {0, 3, "0.000e+0"},        {-0.0, 0, "0e+0"},
      {1.7976931348623157e308, 3, "1.798e+308"},
  };
  for (const Case& c : cases) EXPECT_EQ(number_to_exponential_text(c.x, c.digits), c.exponential) << c.x;
  EXPECT_EQ(number_to_precision_text(1.005, 3), "1.00");
  EXPECT_EQ(number_to_precision_text(1.2345e27, 18), "1.23449999999999996e+27");
  EXPECT_EQ(number_to_precision_text(1.2345e27, 21), "1.23449999999999996184e+27");
  EXPECT_EQ(number_to_precision_text(0.5, 1), "0.5");
  EXPECT_EQ(number_to_precision_text(2.5, 1), "3");
  // Precision text keeps positional notation down to 10^-6 and switches to an exponent at 10^-7.
  EXPECT_EQ(number_to_precision_text(0.000001, 2), "0.0000010");
  EXPECT_EQ(number_to_precision_text(0.0000001, 2), "1.0e-7");
}

// |b - N| is at most half an ulp of N = Number(b), and a tie has an even
// last mantissa bit.
TEST(BigIntToNumber, RoundsOnceToTheNearestDouble) {
  std::mt19937_64 rng(99);
  for (int trial = 0; trial < 3000; ++trial) {
    // 2 to 18 words, up to 1152 bits, so some values lie beyond the largest double.
    std::size_t words = 2 + rng() % 17;
    std::vector<numerus::Digit> digits(words);
    for (auto& d : digits) d = rng();
    // Runs of zero or one bits below the top make ties and carries likely.
    if (trial % 3 == 0) for (std::size_t i = 0; i + 1 < words; ++i) digits[i] = 0;
    // A word of ones below the top makes a rounding carry run upward.
    if (trial % 3 == 1) digits[words - 2] = ~numerus::Digit{0};
    // A lone high bit below the top word is a tie when that word has 53 bits and everything lower
    // is zero. It replaces the run of ones from the line above, so the order of these steps
    // matters.
    if (trial % 5 == 0) digits[words - 2] = numerus::Digit{1} << 63, digits[words - 1] |= 1;
    digits[words - 1] >>= rng() % 64;
    // The shift may have emptied the top word. Setting it to 1 keeps the value at 2^64 or more,
    // which the ulp computation below relies on.
    if (digits[words - 1] == 0) digits[words - 1] = 1;
    SignedBigInt x = numerus::bigint_from_slice(digits);
    double d = biguint_to_f64(x.magnitude, false);
    // More than 1024 bits means at least 2^1024, which must become infinity.
    if (numerus::biguint_bit_length(x.magnitude) > 1024) {
      EXPECT_EQ(d, INFINITY);
      continue;
    }
    // A 1024-bit value close to 2^1024 may also round up to infinity, and then there is no finite
    // ulp to measure against.
    if (std::isinf(d)) continue;
    // d is at least 2^64 and therefore an integer, so converting it back loses nothing and diff is
    // the exact rounding error.
    SignedBigInt n = numerus::bigint_from_f64_trunc(d);
    SignedBigInt diff = numerus::bigint_sub_ref(x, n);
    if (diff.sign == numerus::Sign::Minus) numerus::bigint_negate(diff);
    int exponent;
    std::frexp(d, &exponent);
    // Doubling the error avoids halving the ulp, so the comparison stays in whole numbers.
    SignedBigInt twice = numerus::bigint_shift_left(diff, 1);
    // frexp returns a fraction from 0.5 up to 1, so the ulp is 2^(exponent - 53). For d = 2^64 the
    // exponent is 65 and the ulp 2^12. The shift count can't go negative, since d is at least
    // 2^64.
    SignedBigInt ulp = numerus::bigint_shift_left(numerus::signed_bigint_from_i64(1), static_cast<std::uint64_t>(exponent - 53));
    ASSERT_TRUE(numerus::bigint_cmp(twice, ulp) <= 0) << trial;
    if (numerus::bigint_cmp(twice, ulp) == 0) {
      // Scaling the fraction by 2^53 makes the mantissa an integer whose low bit shows whether the
      // tie went to even.
      auto mantissa = static_cast<std::uint64_t>(std::ldexp(std::frexp(d, &exponent), 53));
      EXPECT_EQ(mantissa & 1, 0u) << trial;
    }
    EXPECT_EQ(biguint_to_f64(x.magnitude, true), -d);
  }
  // 2^128 + 2^75 + 1: just above the halfway point, so it rounds up.
  SignedBigInt v = numerus::bigint_shift_left(numerus::signed_bigint_from_i64(1), 128);
  // An ulp at 2^128 is 2^76, so 2^75 alone would be a tie and go to the even 2^128. The final 1 is
  // far below the mantissa but must still tip the result up.
  v = numerus::bigint_add_ref(v, numerus::bigint_shift_left(numerus::signed_bigint_from_i64(1), 75));
  v = numerus::bigint_add_u64(std::move(v), 1);
  EXPECT_EQ(biguint_to_f64(v.magnitude, false), std::ldexp(1.0, 128) + std::ldexp(1.0, 76));
}

// The exact sum of doubles of moderate exponents, as an integer multiple of
// 2^-112 rounded once: the reference for the accumulator.
TEST(ExactSum, EqualsTheExactlyRoundedSum) {
  std::mt19937_64 rng(5);
  for (int trial = 0; trial < 4000; ++trial) {
    ExactSum sum;
    SignedBigInt exact;
    std::size_t count = 1 + rng() % 40;
    for (std::size_t i = 0; i < count; ++i) {
      double x = std::ldexp(static_cast<double>(rng() >> 11), static_cast<int>(rng() % 120) - 112);
      if (rng() & 1) x = -x;
      if (trial % 4 == 0 && i % 2 == 1) x = -x * 0.5;  // cancellations
      sum.add(x);
      SignedBigInt term = numerus::bigint_from_f64_trunc(std::ldexp(x, 112));
      exact = numerus::bigint_add_ref(exact, term);
    }
    // The single rounding happens in the BigInt conversion. Scaling by 2^-112 afterwards is exact,
    // because the result stays far above the subnormal range.
    double expected = std::ldexp(biguint_to_f64(exact.magnitude, exact.sign == numerus::Sign::Minus), -112);
    ASSERT_EQ(sum.result(), expected) << trial;
  }
}

TEST(ExactSum, OverflowUnitsComeBackAndSignedZeros) {
  auto sum_of = [](std::vector<double> values) {
    ExactSum s;
    for (double v : values) s.add(v);
    return s.result();
  };
  // The running sum passes the largest double, about 1.798e308, and returns. The accumulator must
  // remember the excess and not settle on infinity.
  EXPECT_EQ(sum_of({1e308, 1e308, -1e308}), 1e308);
  EXPECT_EQ(sum_of({1e308, 1e308}), INFINITY);
  EXPECT_EQ(sum_of({-1e308, -1e308, 1e308, 1e308, 3}), 3);
  EXPECT_EQ(sum_of({1.7976931348623157e308, 1.7976931348623157e308, 1.7976931348623157e308, -1.7976931348623157e308,
                    -1.7976931348623157e308}),
            1.7976931348623157e308);
  // Adding these one by one in doubles gives 0.6000000000000001.
  EXPECT_EQ(sum_of({0.1, 0.2, 0.3}), 0.6);
  // The sum of no values is -0, and it stays -0 while only negative zeros are added. One +0, or
  // values that cancel, make it +0.
  EXPECT_TRUE(std::signbit(sum_of({})));
  EXPECT_TRUE(std::signbit(sum_of({-0.0, -0.0})));
  EXPECT_FALSE(std::signbit(sum_of({-0.0, 0.0})));
  EXPECT_FALSE(std::signbit(sum_of({1.5, -1.5})));
  EXPECT_TRUE(std::isnan(sum_of({INFINITY, -INFINITY})));
  EXPECT_TRUE(std::isnan(sum_of({1, NAN})));
  // A real infinity wins over finite terms that would overflow the other way.
  EXPECT_EQ(sum_of({-INFINITY, 1e308, 1e308}), -INFINITY);
  // Many partials: each value adds its own bits.
  std::vector<double> spread;
  // The powers lie 20 bits apart, so they can't merge into one double. After 2^1000 is cancelled,
  // 2^980 leads with an ulp of 2^928, and the terms from 2^920 down are together less than half of
  // that.
  for (int e = -1000; e <= 1000; e += 20) spread.push_back(std::ldexp(1.0, e));
  spread.push_back(-std::ldexp(1.0, 1000));
  EXPECT_EQ(sum_of(spread), std::ldexp(1.0, 980) + std::ldexp(1.0, 960) + std::ldexp(1.0, 940));
}

class NumbersBuiltinsTest : public FullRealmTest {
 protected:
  // ArgumentsList is given a pointer into args. Taking the vector by value keeps that storage
  // alive until the behaviour has returned.
  Completion<Value> call(PlainBehaviour f, Value this_value, std::vector<Value> args) {
    return f(a, this_value, ArgumentsList(args.data(), args.size()));
  }
  Value num(double d) { return number_from_f64(heap, d); }
};

TEST_F(NumbersBuiltinsTest, BigIntRadixTextChargesTheBudget) {
  // 3 has two bits, so the shift by 99998 makes a number of exactly 100000 bits.
  SignedBigInt big = numerus::bigint_shift_left(numerus::signed_bigint_from_i64(3), 99998);
  Value x = bigint_into_value(heap, std::move(big));
  a.step_countdown = 1000000;
  Completion<Value> r = call(&b::BigInt_prototype_toString, x, {Value::integer(36)});
  ASSERT_FALSE(r.is_throw());
  // The digits' cost, and the text's, a step per 16 bytes.
  const std::uint64_t text = string_byte_len(heap, r.value());
  // 100000 / 64 + 1 is 1563 words, and 1563 * 1563 / 128 charges 19085 steps for the digits. The
  // integer divisions truncate, so the formula must keep this order of operations.
  EXPECT_EQ(a.step_countdown, 1000000u - (100000 / 64 + 1) * (100000 / 64 + 1) / 128 - text / 16);
  // A terminated agent: a countdown of 1 runs the check before any digit.
  a.termination_state = TerminationState::Interrupted;
  // The termination state is looked at when the countdown runs out, so both must be set for the
  // call to throw.
  a.step_countdown = 1;
  r = call(&b::BigInt_prototype_toString, x, {Value::integer(36)});
  EXPECT_EQ(thrown(r), "0:Script terminated: interrupted");
  // Back to Running, so that later work on the same realm isn't interrupted.
  a.termination_state = TerminationState::Running;
}

// The rows Math.sin, Math.cos and Number.prototype.toFixed of the fast call
// answer what the behaviours answer.
TEST_F(NumbersBuiltinsTest, FastCallsAgreeWithTheBehaviours) {
  // Covers both zeros, NaN, an infinity and 1e21, the size from which toFixed falls back to the
  // ordinary number text.
  std::vector<Value> values = {Value::integer(0), Value::integer(-7), num(-0.0), num(1.5),        kNaN,
                               num(INFINITY),     num(-1e300),       num(3.14159), num(1e21),   num(0.005)};
  for (Value v : values) {
    for (auto [id, behaviour] : {std::pair<std::uint8_t, PlainBehaviour>{9, &b::Math_sin},
                                 std::pair<std::uint8_t, PlainBehaviour>{10, &b::Math_cos}}) {
      std::vector<Value> args = {v};
      Completion<Value> general = call(behaviour, Value::undefined(), args);
      std::optional<Value> quick = builtin_fast_path_call(id, a, Value::undefined(), args);
      // Both routes must give an answer: a fast call that declined would leave nothing to compare.
      ASSERT_TRUE(quick && !general.is_throw());
      // Bits are compared because NaN never equals itself and -0 equals 0. The tag check after it
      // catches an equal number stored in another encoding.
      EXPECT_EQ(std::bit_cast<std::uint64_t>(number_to_f64(heap, *quick)),
                std::bit_cast<std::uint64_t>(number_to_f64(heap, general.value())))
          << int(id);
      EXPECT_EQ(quick->tag(), general.value().tag());
    }
    // 0 and 100 are the ends of the accepted digit range.
    for (int digits : {0, 2, 20, 100}) {
      std::vector<Value> args = {Value::integer(digits)};
      Completion<Value> general = call(&b::Number_prototype_toFixed, v, args);
      std::optional<Value> quick = builtin_fast_path_call(24, a, v, args);
      ASSERT_TRUE(quick && !general.is_throw());
      EXPECT_EQ(text(*quick), text(general.value()));
    }
  }
}

TEST_F(NumbersBuiltinsTest, RandomSequenceDependsOnlyOnTheState) {
  Agent other;
  // Two agents get the same seed. One advances through the Math.random behaviour, the other
  // directly, so they stay in step only if each call draws exactly one value.
  agent_seed_random(a, 0x1234, 0x5678);
  agent_seed_random(other, 0x1234, 0x5678);
  for (int i = 0; i < 100; ++i) {
    Completion<Value> r = call(&b::Math_random, Value::undefined(), {});
    ASSERT_FALSE(r.is_throw());
    EXPECT_EQ(number_to_f64(heap, r.value()), math_random_next(other));
  }
}

// Answers that leave the argument unchanged give the converted word itself.
TEST_F(NumbersBuiltinsTest, UnchangedAnswersKeepTheWord) {
  Value negative_zero = num(-0.0);
  // These functions map -0 to -0. Whole Values are compared, so an answer of Integer 0 fails
  // although it is numerically equal.
  for (PlainBehaviour f : {&b::Math_asinh, &b::Math_cbrt, &b::Math_sinh, &b::Math_tanh, &b::Math_atanh, &b::Math_expm1,
                           &b::Math_log1p, &b::Math_tan, &b::Math_asin, &b::Math_sign, &b::Math_sqrt}) {
    Completion<Value> r = call(f, Value::undefined(), {negative_zero});
    ASSERT_FALSE(r.is_throw());
    EXPECT_EQ(r.value(), negative_zero);
    r = call(f, Value::undefined(), {kNaN});
    EXPECT_EQ(r.value(), kNaN);
  }
  for (PlainBehaviour f : {&b::Math_cos, &b::Math_cosh, &b::Math_exp}) {
    // An exact 1 must come back as an Integer, not as the double 1.0 in an inline encoding.
    EXPECT_EQ(call(f, Value::undefined(), {negative_zero}).value(), Value::integer(1));
  }
  // The same holds for -1 at the limit of tanh and for acosh(1), which is +0 and so Integer 0.
  EXPECT_EQ(call(&b::Math_tanh, Value::undefined(), {num(-INFINITY)}).value(), Value::integer(-1));
  EXPECT_EQ(call(&b::Math_acosh, Value::undefined(), {Value::integer(1)}).value(), Value::integer(0));
}

}  // namespace
}  // namespace kelvo::testing_support
