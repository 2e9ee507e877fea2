// Shifts, two's-complement bit operations, powers and bit lengths.
#include <gtest/gtest.h>

#include "kelvo-safe/numerus/tests/test_support.h"

namespace kelvo::numerus {
namespace {

using namespace testing;
using Digits = std::vector<Digit>;

// The shift amount is passed in two parts, whole digits and then remaining bits. Moving 1 up by 63
// bits still fits one digit, so the result stays inline.
TEST(MagnitudeShift, LeftStoreForms) {
  BigUint a = biguint_shift_left(biguint_from_u64(1), 0, 63);
  EXPECT_TRUE(a.is_inline());
  EXPECT_EQ(digits_of(a), Digits{Digit{1} << 63});
  BigUint b = biguint_shift_left(biguint_from_u64(1), 1, 0);
  EXPECT_FALSE(b.is_inline());
  // The result has two digits, but the buffer holds one more even though no bits spill here.
  EXPECT_EQ(b.capacity(), 3u);
  EXPECT_EQ(digits_of(b), (Digits{0, 1}));
  // The top bit leaves the low digit entirely and becomes bit 0 of a new one.
  BigUint c = biguint_shift_left(biguint_from_u64(Digit{1} << 63), 0, 1);
  EXPECT_EQ(digits_of(c), (Digits{0, 1}));
  // A borrowed operand stays as it was.
  BigUint src = U({3, 5});
  BigUint d = biguint_shift_left(src, 2, 4);
  // Two zero digits come in below, and four bits multiply the rest by 16: 3 * 16 = 48 and 5 * 16 =
  // 80.
  EXPECT_EQ(digits_of(d), (Digits{0, 0, 48, 80}));
  EXPECT_EQ(digits_of(src), (Digits{3, 5}));
}

TEST(MagnitudeShift, RightReusesAndShrinksOwnedStores) {
  // A lambda builds a fresh value per case, because a shift that takes ownership consumes its
  // operand.
  auto six = [] { return heap({1, 2, 3, 4, 5, 6}, 8); };
  // Two digits remain, below half of the capacity 8, so the store shrinks to length + 1 = 3. One
  // remaining digit, in the next case, goes inline.
  BigUint a = biguint_shift_right(six(), 4, 0);
  EXPECT_EQ(a.capacity(), 3u);
  EXPECT_EQ(digits_of(a), (Digits{5, 6}));
  BigUint b = biguint_shift_right(six(), 5, 0);
  EXPECT_TRUE(b.is_inline());
  EXPECT_EQ(digits_of(b), Digits{6});
  // Shifting by exactly the length or past it gives zero but keeps the buffer of 8, unlike
  // normalising, which would go inline.
  for (std::uint64_t d : {6u, 7u}) {
    BigUint c = biguint_shift_right(six(), d, 0);
    EXPECT_TRUE(c.is_zero());
    EXPECT_EQ(c.capacity(), 8u);
  }
  // 2^64 >> 1 is 2^63: the bit crosses into the lower digit and the emptied top digit is dropped,
  // while the store stays on the heap.
  BigUint e = biguint_shift_right(U({0, 1}), 0, 1);
  EXPECT_FALSE(e.is_inline());
  EXPECT_EQ(digits_of(e), Digits{Digit{1} << 63});
  BigUint src = U({0, 0, 8});
  BigUint f = biguint_shift_right(src, 2, 3);
  EXPECT_EQ(digits_of(f), Digits{1});
  EXPECT_EQ(digits_of(src), (Digits{0, 0, 8}));
}

TEST(SignedShift, RightShiftFloors) {
  struct Case {
    std::int64_t x;
    std::uint64_t n;
    std::int64_t want;
  };
  // Flooring adds 1 to the shifted magnitude when a negative value loses set bits. For -5 >> 1, 5
  // >> 1 = 2 loses a bit, so the result is -3; -4 >> 1 loses nothing and gives -2. Shifting -1 by
  // 1000 leaves magnitude 0 plus 1, so it stays -1.
  for (Case c : {Case{-1, 1, -1}, Case{-1, 1000, -1}, Case{-4, 1, -2}, Case{-5, 1, -3}, Case{0, 5, 0}, Case{7, 0, 7},
                 Case{5, 1, 2}, Case{-7, 0, -7}, Case{-(std::int64_t{1} << 40), 40, -1},
                 Case{-(std::int64_t{1} << 40) - 1, 40, -2}}) {
    SCOPED_TRACE(::testing::Message() << c.x << " >> " << c.n);
    EXPECT_EQ(bigint_shift_right_floor(S(c.x), c.n), S(c.want));
    // The same case again with a named value, which the call borrows instead of consuming.
    SignedBigInt borrowed = S(c.x);
    EXPECT_EQ(bigint_shift_right_floor(borrowed, c.n), S(c.want));
  }
  // -(2^64) >> 64 = -1 exactly; -(2^64 + 1) >> 64 rounds down to -2.
  EXPECT_EQ(bigint_shift_right_floor(S(Sign::Minus, {0, 1}), 64), S(-1));
  EXPECT_EQ(bigint_shift_right_floor(S(Sign::Minus, {1, 1}), 64), S(-2));
  // 65 is one whole digit and one bit, so 3 becomes 6 in the second digit.
  EXPECT_EQ(bigint_shift_left(S(-3), 65), S(Sign::Minus, {0, 6}));
  EXPECT_EQ(bigint_shift_left(S(0), 65).sign, Sign::NoSign);
  // A Minus sign on a zero magnitude breaks the rule that zero has NoSign, and the right shift
  // stops fatally on it.
  EXPECT_EQ(fatal_message([] { bigint_shift_right_floor(SignedBigInt{BigUint(), Sign::Minus}, 1); }),
            "negative values are non-zero");
}

TEST(BitOperations, TwosComplementResults) {
  enum Op { And, Or, Xor };
  struct Case {
    Op op;
    SignedBigInt x, y, want;
  };
  // Negative operands act as if sign-extended without end. For -12 & -5, ...110100 & ...111011 =
  // ...110000, which is -16. An XOR of kMax with -1 clears the low 64 bits and leaves ones above,
  // so the result is -(2^64) and the magnitude grows by a digit.
  Case cases[] = {
      {And, S(-1), S(12), S(12)},
      {And, S(Sign::Minus, {0, 1}), S(-1), S(Sign::Minus, {0, 1})},
      {And, S(12), S(-5), S(8)},
      {And, S(-12), S(5), S(4)},
      {And, S(-12), S(-5), S(-16)},
      {And, S(-1), S(Sign::Plus, {7, 7}), S(Sign::Plus, {7, 7})},
      {Or, S(5), S(-3), S(-3)},
      {Or, S(-8), S(3), S(-5)},
      {Or, S(-8), S(-3), S(-3)},
      {Or, S(0), S(-7), S(-7)},
      {Or, S(Sign::Plus, {1, 2}), S(4), S(Sign::Plus, {5, 2})},
      {Xor, S(5), S(-3), S(-8)},
      {Xor, S(-6), S(-1), S(5)},
      {Xor, S(-1), S(-1), S(0)},
      {Xor, S(Sign::Plus, {kMax}), S(-1), S(Sign::Minus, {0, 1})},
      {Xor, S(-1), S(Sign::Plus, {kMax}), S(Sign::Minus, {0, 1})},
      {Xor, S(0), S(-9), S(-9)},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(::testing::Message() << c.x << " op" << c.op << " " << c.y);
    // The operations write into their left operand, so a copy is used and the table entry stays
    // intact.
    SignedBigInt r{BigUint(c.x.magnitude), c.x.sign};
    switch (c.op) {
      case And:
        bigint_and_assign(r, c.y);
        break;
      case Or:
        bigint_or_assign(r, c.y);
        break;
      case Xor:
        bigint_xor_assign(r, c.y);
        break;
    }
    EXPECT_EQ(r, c.want);
    // Cancelling results such as -1 ^ -1 must clear the sign together with the magnitude.
    EXPECT_EQ(r.sign == Sign::NoSign, r.magnitude.is_zero());
  }
}

TEST(BitOperations, StoresAreReused) {
  SignedBigInt x{heap({1, 2, 3}, 3), Sign::Plus};
  // AND with zero empties the value without freeing its buffer, which the OR below then fills
  // again.
  bigint_and_assign(x, S(0));
  EXPECT_EQ(x.sign, Sign::NoSign);
  EXPECT_EQ(x.magnitude.capacity(), 3u);
  // OR into a zero with a heap store copies into that store.
  bigint_or_assign(x, S(Sign::Plus, {4, 5}));
  EXPECT_EQ(x, S(Sign::Plus, {4, 5}));
  EXPECT_EQ(x.magnitude.capacity(), 3u);
  EXPECT_EQ(digits_of(biguint_or_owned(U({1}), U({2, 3}))), (Digits{3, 3}));
}

TEST(Power, SignedPowers) {
  // An exponent of 0 gives 1 even for base 0. In the cases below the sign follows the parity of
  // the exponent.
  EXPECT_EQ(bigint_pow_u32(S(0), 0), S(1));
  EXPECT_EQ(bigint_pow_u32(S(-2), 3), S(-8));
  EXPECT_EQ(bigint_pow_u32(S(-2), 2), S(4));
  EXPECT_EQ(bigint_pow_u32(S(0), 5).sign, Sign::NoSign);
  EXPECT_EQ(bigint_pow_u32(S(-2), 64), S(Sign::Plus, {0, 1}));
}

TEST(BitLength, Values) {
  EXPECT_EQ(biguint_bit_length(BigUint()), 0u);
  EXPECT_EQ(biguint_bit_length(U({1})), 1u);
  // One full digit of 64 bits plus the single bit above it; zero has length 0.
  EXPECT_EQ(biguint_bit_length(U({0, 1})), 65u);
  EXPECT_EQ(biguint_bit_length(U({kMax})), 64u);
}

}  // namespace
}  // namespace kelvo::numerus
