// Multiplication and division: the paths chosen by size, buffer reuse, the
// fatal preconditions and the signed remainders. Values at every threshold are
// checked against the oracle in oracle_test.cpp.
#include <gtest/gtest.h>

#include "kelvo-safe/numerus/tests/test_support.h"

namespace kelvo::numerus {
namespace {

using namespace testing;
using Digits = std::vector<Digit>;

// Capacity shows which path ran. A one-digit factor leaves the three-digit value at capacity 3,
// while the general path would ask for 3 + 1 + 1 = 5 digits.
TEST(Multiply, SmallFactorsNeverTakeAProductBuffer) {
  BigUint a = U({1, 2, 3});
  EXPECT_TRUE(biguint_mul(a, BigUint()).is_zero());
  BigUint by_one = biguint_mul(a, U({1}));
  EXPECT_EQ(by_one.capacity(), 3u);
  // 32 is 2^5, a power of two inside one digit, so this multiply also has to finish without a
  // wider buffer.
  BigUint by_pow2 = biguint_mul(a, U({32}));
  EXPECT_EQ(by_pow2.capacity(), 3u);
  EXPECT_EQ(digits_of(by_pow2), (Digits{32, 64, 96}));
  BigUint by_word = biguint_mul(U({5}), a);
  EXPECT_EQ(digits_of(by_word), (Digits{5, 10, 15}));

  // 2^64 is two digits: a product buffer of 3 + 2 + 1 digits, the zero digit stripped.
  BigUint shifted = biguint_mul(a, U({0, 1}));
  EXPECT_EQ(shifted.capacity(), 6u);
  EXPECT_EQ(digits_of(shifted), (Digits{0, 1, 2, 3}));
}

TEST(Multiply, ProductKeepsItsBuffer) {
  BigUint a = U({kMax, kMax, kMax});
  BigUint b = U({kMax, kMax});
  // The largest factors of these lengths: (B^3 - 1)(B^2 - 1) with B = 2^64 fills 5 digits, one
  // short of the 3 + 2 + 1 reserved.
  BigUint p = biguint_mul(a, b);
  EXPECT_EQ(p.size(), 5u);
  EXPECT_EQ(p.capacity(), 6u);
  // (1 + B + B^2)(1 + B) = 1 + 2B + 2B^2 + B^3 has only 4 digits, yet capacity stays 6: stripping
  // top zeros changes the size and does not shrink the buffer.
  BigUint q = biguint_mul(U({1, 1, 1}), U({1, 1}));
  EXPECT_EQ(q.size(), 4u);
  EXPECT_EQ(q.capacity(), 6u);
}

TEST(Multiply, OwnedOperandsAndWordMultiply) {
  BigUint r = biguint_mul_owned(U({1, 2}), U({3}));
  EXPECT_EQ(digits_of(r), (Digits{3, 6}));
  BigUint m = biguint_from_u64(kMax);
  // (2^64 - 1) * 3 = 2 * 2^64 + (2^64 - 3), so the low digit is kMax - 2 and the carry 2 becomes a
  // new top digit.
  biguint_mul_u64(m, 3);
  EXPECT_EQ(digits_of(m), (Digits{kMax - 2, 2}));
  EXPECT_EQ(m.capacity(), 2u);
  BigUint z = U({1, 2});
  biguint_mul_u64(z, 0);
  EXPECT_TRUE(z.is_zero());
  EXPECT_FALSE(z.is_inline());  // the buffer stays
}

TEST(Multiply, AccumulatorOverflowIsFatal) {
  // The product is kMax. Added to the low digit 1 it gives 0 carry 1, and that carry wraps the
  // full top digit, with no digit left to hold it.
  EXPECT_EQ(fatal_message([] {
              Digit acc[2] = {1, kMax};
              Digit b[1] = {kMax};
              Digit c[1] = {1};
              mul_accumulate(acc, b, c);
            }),
            "carry overflow during multiplication!");
  // kMax * kMax has the high half kMax - 1, which needs a second digit. The accumulator has one,
  // so the length check stops the call with a different message.
  EXPECT_EQ(fatal_message([] {
              Digit acc[1] = {0};
              Digit b[1] = {kMax};
              Digit c[1] = {kMax};
              mul_accumulate(acc, b, c);
            }),
            "split point beyond the length");
}

TEST(Power, ExponentForms) {
  // Zero to the power 0 is 1, while zero to a positive power stays zero, which has no digits at
  // all.
  EXPECT_EQ(digits_of(biguint_pow(BigUint(), 0)), Digits{1});
  EXPECT_EQ(digits_of(biguint_pow(BigUint(), 3)), Digits{});
  EXPECT_EQ(digits_of(biguint_pow(U({3}), 1)), Digits{3});
  EXPECT_EQ(digits_of(biguint_pow(U({3}), 5)), Digits{243});
  EXPECT_EQ(digits_of(biguint_pow(U({2}), 8)), Digits{256});
  EXPECT_EQ(digits_of(biguint_pow(U({2}), 64)), (Digits{0, 1}));
  EXPECT_EQ(digits_of(biguint_pow(U({0, 1}), 2)), (Digits{0, 0, 1}));
}

TEST(Divide, TrivialCasesAndZeroDivisor) {
  // Zero divided by zero must stop too, so the divisor is tested before the shortcut for a zero
  // dividend.
  EXPECT_EQ(fatal_message([] { biguint_div_rem(BigUint(), BigUint()); }), "attempt to divide by zero");
  EXPECT_EQ(fatal_message([] { biguint_div_rem(U({5}), BigUint()); }), "attempt to divide by zero");
  EXPECT_EQ(fatal_message([] { biguint_div_rem_digit(U({5}), 0); }), "attempt to divide by zero");

  DivRem z = biguint_div_rem(BigUint(), U({7}));
  EXPECT_TRUE(z.quotient.is_zero() && z.remainder.is_zero());
  BigUint x = U({1, 2, 3});
  DivRem by_one = biguint_div_rem(std::move(x), U({1}));
  EXPECT_EQ(digits_of(by_one.quotient), (Digits{1, 2, 3}));
  EXPECT_TRUE(by_one.remainder.is_zero());
  DivRem self = biguint_div_rem(U({1, 2, 3}), U({1, 2, 3}));
  EXPECT_EQ(digits_of(self.quotient), Digits{1});
  EXPECT_TRUE(self.remainder.is_zero());
  // A dividend below the divisor comes back whole as the remainder, with quotient zero.
  DivRem larger = biguint_div_rem(U({1, 2}), U({1, 2, 3}));
  EXPECT_TRUE(larger.quotient.is_zero());
  EXPECT_EQ(digits_of(larger.remainder), (Digits{1, 2}));
}

TEST(Divide, CorePreconditionsAreChecked) {
  const char* message = "division core needs a normalised divisor below the dividend";
  // Each refused call breaks one condition: a divisor of a single digit, then a top digit without
  // its high bit, then a dividend smaller than a normalised divisor of equal length.
  EXPECT_EQ(fatal_message([] { biguint_div_rem_core(U({1, 2, 3}), U({kMax})); }), message);
  EXPECT_EQ(fatal_message([] { biguint_div_rem_core(U({1, 2, 3}), U({0, 1})); }), message);
  EXPECT_EQ(fatal_message([] { biguint_div_rem_core(U({1, kMax}), U({2, kMax})); }), message);
  // With B = 2^64 this is B^2 + 5 divided by B^2 - B: the quotient is 1 and B + 5 remains, digits
  // {5, 1}.
  DivRem qr = biguint_div_rem_core(U({5, 0, 1}), U({0, kMax}));
  EXPECT_EQ(digits_of(qr.quotient), Digits{1});
  EXPECT_EQ(digits_of(qr.remainder), (Digits{5, 1}));
}

TEST(Divide, HalfAndWideDigitPathsAgree) {
  BigUint u = U({0x0123456789abcdefull, 0xfedcba9876543210ull, 0x1122334455667788ull});
  // The first two divisors are the largest that fits in 32 bits and the smallest that does not,
  // one on each side of the half-digit boundary.
  for (Digit d : {Digit{0xFFFFFFFFull}, Digit{0x100000000ull}, Digit{3}, kMax}) {
    DivRemDigit fast = biguint_div_rem_digit(BigUint(u), d);
    // Long division by d · 2^64 + 0 has the same quotient digits shifted.
    DivRem slow = biguint_div_rem(biguint_join(u, BigUint(), 1), U({0, d}));
    EXPECT_EQ(fast.quotient, slow.quotient) << d;
    // Scaling both operands by 2^64 keeps the quotient and scales the remainder. 7 by 3 leaves 1,
    // and 7 * 2^64 by 3 * 2^64 leaves 2^64, so the fast remainder moves up one digit before the
    // comparison.
    EXPECT_EQ(slow.remainder, biguint_join(biguint_from_u64(fast.remainder), BigUint(), 1)) << d;
  }
}

TEST(Divide, SplitAndJoin) {
  SplitParts p = biguint_split(U({1, 2, 3, 4}), 1);
  EXPECT_EQ(digits_of(p.high), (Digits{2, 3, 4}));
  EXPECT_EQ(digits_of(p.low), Digits{1});
  // Splitting at the full length is allowed and leaves nothing in the high part.
  SplitParts q = biguint_split(U({1, 2}), 2);
  EXPECT_TRUE(q.high.is_zero());
  EXPECT_EQ(digits_of(q.low), (Digits{1, 2}));
  // The low part is padded with zeros up to the split point: 9 * B^3 + 1 with B = 2^64.
  EXPECT_EQ(digits_of(biguint_join(U({9}), U({1}), 3)), (Digits{1, 0, 0, 9}));
  EXPECT_EQ(digits_of(biguint_join(BigUint(), U({1, 0, 5}), 3)), (Digits{1, 0, 5}));
  // A low part longer than the split point would overlap the high digits, so joining is fatal.
  EXPECT_EQ(fatal_message([] { biguint_join(U({1}), U({1, 2, 3}), 2); }), "split point beyond the length");
}

TEST(Remainder, SignedCases) {
  struct Case {
    SignedBigInt x, y, want;
  };
  // The remainder takes the dividend's sign and ignores the divisor's: -7 % 2 is -1 and 7 % -2 is
  // 1. {5, 1} is 2^64 + 5, and 2^31 divides 2^64, so 5 is left.
  Case cases[] = {
      {S(-7), S(2), S(-1)},
      {S(7), S(-2), S(1)},
      {S(-8), S(std::int64_t{1} << 40), S(-8)},
      {S(-8), S(2), S(0)},
      {S(Sign::Minus, {5, 1}), S(std::int64_t{-1} << 31), S(-5)},
      {S(Sign::Plus, {5, 1}), S(Sign::Minus, {0, 1}), S(5)},
      {S(Sign::Minus, {5, 7}), S(Sign::Minus, {0, 1}), S(-5)},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(::testing::Message() << c.x << " % " << c.y);
    SignedBigInt r = bigint_rem(c.x, c.y);
    EXPECT_EQ(r, c.want);
    EXPECT_EQ(r.sign == Sign::NoSign, r.magnitude.is_zero());
  }
  // The magnitude 2^63 has no positive int64 form, so it cannot be found by negating in that type.
  // 2^63 mod 3 is 2, hence -2.
  EXPECT_EQ(i64_rem_bigint(INT64_MIN, S(3)), S(-2));
  EXPECT_EQ(i64_rem_bigint(INT64_MIN, S(Sign::Plus, {0, 1})), S(INT64_MIN));
  EXPECT_EQ(i64_rem_bigint(9, S(-3)).sign, Sign::NoSign);
  EXPECT_EQ(fatal_message([] { bigint_rem(S(5), S(0)); }), "attempt to divide by zero");
  EXPECT_EQ(fatal_message([] { i64_rem_bigint(5, S(0)); }), "attempt to divide by zero");
}

}  // namespace
}  // namespace kelvo::numerus
