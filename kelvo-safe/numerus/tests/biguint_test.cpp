// Storage forms, normalisation, addition and subtraction of BigUint and the
// sign-and-magnitude addition of SignedBigInt.
#include <gtest/gtest.h>

#include "kelvo-safe/kelvo_meter/meter.h"
#include "kelvo-safe/numerus/tests/test_support.h"

namespace kelvo::numerus {
namespace {

using namespace testing;
using Digits = std::vector<Digit>;

// The store is read as three raw words: a marker that says the value is inline, the digit count,
// then the digit itself. Zero has a count of 0 and a cleared digit word, so it has one
// representation rather than a count of 1 with digit 0.
TEST(BigUintStore, ConstructorsChooseTheInlineForm) {
  BigUint zero = biguint_from_u64(0);
  EXPECT_TRUE(zero.is_inline());
  EXPECT_EQ(zero.words()[0], BigUint::kInlineMarker);
  EXPECT_EQ(zero.words()[1], 0u);
  EXPECT_EQ(zero.words()[2], 0u);
  BigUint five = biguint_from_u64(5);
  EXPECT_TRUE(five.is_inline());
  EXPECT_EQ(five.words()[1], 1u);
  EXPECT_EQ(five.words()[2], 5u);

  // The arguments are the low word, then the high word. A zero high word must not count as a
  // digit, so (5, 0) stays inline, while (0, 1) is 2^64 and needs a heap store of exactly two
  // digits.
  BigUint low_only = biguint_from_u128(5, 0);
  EXPECT_TRUE(low_only.is_inline());
  EXPECT_EQ(digits_of(low_only), Digits{5});
  BigUint high_only = biguint_from_u128(0, 1);
  EXPECT_FALSE(high_only.is_inline());
  EXPECT_EQ(high_only.capacity(), 2u);
  EXPECT_EQ(digits_of(high_only), (Digits{0, 1}));
  EXPECT_TRUE(biguint_from_u128(0, 0).is_zero());
}

TEST(BigUintStore, CloneAndMove) {
  // A copy picks its store by digit count, not by the source's store. One digit in a four-digit
  // buffer copies to the inline form, and three digits in a buffer of eight copy to a capacity of
  // 3.
  BigUint one_digit_heap = heap({7}, 4);
  BigUint clone = one_digit_heap;
  EXPECT_TRUE(clone.is_inline());
  EXPECT_EQ(digits_of(clone), Digits{7});
  BigUint wide = heap({1, 2, 3}, 8);
  BigUint wide_clone = wide;
  EXPECT_EQ(wide_clone.capacity(), 3u);
  BigUint moved = std::move(wide);
  EXPECT_EQ(digits_of(moved), (Digits{1, 2, 3}));
  EXPECT_TRUE(wide.is_inline());  // NOLINT: a moved-from value is the canonical zero
  EXPECT_TRUE(wide.is_zero());
}

TEST(BigUintStore, NormaliseShrinksOnlyBelowHalf) {
  // Dropping the zero top digit leaves length 1 in capacity 2. One is not below half of two, so
  // the heap store stays, and a one-digit value is therefore not necessarily inline.
  BigUint a = heap({9, 0}, 2);
  biguint_normalize(a);
  EXPECT_FALSE(a.is_inline());
  EXPECT_EQ(a.capacity(), 2u);
  EXPECT_EQ(digits_of(a), Digits{9});

  // Here length 1 is below half of 4, so the buffer is given up, and one digit fits the inline
  // form.
  BigUint b = heap({9, 0, 0}, 4);
  biguint_normalize(b);
  EXPECT_TRUE(b.is_inline());
  EXPECT_EQ(digits_of(b), Digits{9});

  // Length 4 is below half of 10, so the digits move to a smaller buffer of length + 1 = 5, which
  // leaves room for one carry digit.
  BigUint c = heap({1, 2, 3, 4, 0, 0}, 10);
  biguint_normalize(c);
  EXPECT_EQ(c.capacity(), 5u);
  EXPECT_EQ(digits_of(c), (Digits{1, 2, 3, 4}));

  BigUint d = heap({0, 0, 0}, 8);
  biguint_normalize(d);
  EXPECT_TRUE(d.is_inline());
  EXPECT_TRUE(d.is_zero());

  // Writing a digit directly leaves the count at 1, so the value is not a proper zero until it is
  // normalised.
  BigUint e = biguint_from_u64(3);
  e[0] = 0;
  biguint_normalize(e);
  EXPECT_EQ(e.size(), 0u);
}

TEST(BigUintStore, DigitBuffersAreChargedToTheMeter) {
  kelvo::MeterSlotRef slot = kelvo::meter_acquire_slot();
  ASSERT_NE(slot.slot(), 0u);
  std::int64_t before = kelvo::meter_counter(slot.slot());
  {
    kelvo::MeterSlotScope scope(slot.slot());
    BigUint v = BigUint::with_capacity(10);
    // The charge follows capacity, not length: the value has no digits yet, but ten digits of 8
    // bytes plus a fixed 16 are already counted, 96 in total.
    EXPECT_EQ(kelvo::meter_counter(slot.slot()) - before, 10 * 8 + 16);
    v.append(DigitSlice(Digits(30, 1)));
    // Just a lower bound is checked here, because growth may reserve more than the 30 digits
    // appended.
    EXPECT_GE(kelvo::meter_counter(slot.slot()) - before, 30 * 8 + 16);
    // This value is still alive when the counter is compared with its starting point below, which
    // shows that an inline value is charged nothing.
    BigUint inline_value = biguint_from_u64(42);
    v.release();
    EXPECT_EQ(kelvo::meter_counter(slot.slot()), before);
  }
}

// Every path that grows, shrinks or releases a buffer returns exactly what it
// was charged: a workload over all the operations leaves the slot at zero.
TEST(BigUintStore, MeterBalancesAfterEveryOperation) {
  kelvo::MeterSlotRef slot = kelvo::meter_acquire_slot();
  ASSERT_NE(slot.slot(), 0u);
  std::int64_t before = kelvo::meter_counter(slot.slot());
  {
    // Declared first, the scope is destroyed last, so the values below free their buffers while
    // the slot is still current. The counter is read after the block for the same reason.
    kelvo::MeterSlotScope scope(slot.slot());
    Digits ds(700);
    // The multiplier is odd and i + 1 is never zero, so no digit is zero modulo 2^64, and the
    // slices keep their full lengths of 700 and 300 digits.
    for (std::size_t i = 0; i < ds.size(); ++i) ds[i] = 0x9E3779B97F4A7C15ull * (i + 1);
    BigUint a = BigUint::from_slice(ds);
    BigUint b = BigUint::from_slice(DigitSlice(ds).first(300));
    BigUint p = biguint_mul(a, b);
    DivRem qr = biguint_div_rem(p, b);
    EXPECT_EQ(qr.quotient, a);
    std::vector<std::uint8_t> text = biguint_to_radix_digits(p, 10);
    // The digit text comes out least significant first, but the parser reads the most significant
    // digit first, so it is reversed before the round trip.
    std::string msf(text.rbegin(), text.rend());
    EXPECT_EQ(biguint_from_radix_digits(msf, 10).value(), p);
    SignedBigInt x{BigUint(a), Sign::Minus};
    bigint_xor_assign(x, SignedBigInt{BigUint(b), Sign::Plus});
    SignedBigInt y = bigint_shift_right_floor(bigint_shift_left(x, 1000), 999);
    y = bigint_sub_owned(std::move(y), bigint_pow_u32(SignedBigInt{BigUint(b), Sign::Plus}, 3));
    // The product has 999 or 1000 digits, so dropping 900 leaves about a tenth of them. This takes
    // the path where an owned buffer is far too large for its result.
    BigUint shrunk = biguint_shift_right(std::move(p), 900, 7);
    biguint_normalize(shrunk);
  }
  EXPECT_EQ(kelvo::meter_counter(slot.slot()), before);
}

TEST(BigUintAdd, CarriesGrowTheStore) {
  // 2^64 - 1 plus 1 carries out of the single inline digit, so the value has to move to a heap
  // store of two digits.
  BigUint a = biguint_add_u64(biguint_from_u64(kMax), 1);
  EXPECT_FALSE(a.is_inline());
  EXPECT_EQ(a.capacity(), 2u);
  EXPECT_EQ(digits_of(a), (Digits{0, 1}));

  BigUint b = biguint_from_u64(kMax);
  biguint_increment_assign(b);
  EXPECT_EQ(digits_of(b), (Digits{0, 1}));

  // A heap store without digits has no lowest digit to increment, so the 1 must be appended.
  BigUint empty_heap = BigUint::with_capacity(0);
  biguint_increment_assign(empty_heap);
  EXPECT_EQ(digits_of(empty_heap), Digits{1});

  // A one-digit self and a three-digit other: the high digits are appended
  // first and the low digit's carry runs through them.
  BigUint self = biguint_from_u64(kMax);
  // Traced: kMax + 1 gives 0 carry 1, kMax + 1 gives 0 carry 1 again, and 5 + 1 gives 6.
  biguint_add_assign(self, U({1, kMax, 5}));
  EXPECT_EQ(digits_of(self), (Digits{0, 0, 6}));

  // The carry runs on past the end of the shorter operand and off the top, which appends a third
  // digit.
  BigUint top = U({kMax, kMax});
  biguint_add_assign(top, U({1}));
  EXPECT_EQ(digits_of(top), (Digits{0, 0, 1}));

  // The slice form cannot grow its destination, so it hands the final carry back to the caller:
  // three all-ones digits plus 1 become zeros with carry 1.
  Digit dst[3] = {kMax, kMax, kMax};
  Digit src[1] = {1};
  EXPECT_EQ(biguint_add_into(dst, src), 1u);
  // The destination must be at least as long as the source. A longer source stops fatally instead
  // of writing past the end.
  EXPECT_EQ(fatal_message([] {
              Digit d[1] = {0};
              Digit s[2] = {1, 1};
              biguint_add_into(d, s);
            }),
            "split point beyond the length");
}

TEST(BigUintAdd, OwnedAdditionReusesTheLargerBuffer) {
  // Both operands have two digits, so capacity alone decides which buffer is kept, and the second
  // operand's buffer of 16 must survive although it is not the left-hand side.
  BigUint small = heap({1, 1}, 2);
  BigUint large = heap({1, 1}, 16);
  BigUint r = biguint_add_owned(std::move(small), std::move(large));
  EXPECT_EQ(r.capacity(), 16u);
  EXPECT_EQ(digits_of(r), (Digits{2, 2}));
}

TEST(BigUintSub, ResultsAndUnderflow) {
  // 2^64 - 1 falls to one digit, yet 1 is not below half of the capacity 2, so the result stays on
  // the heap.
  BigUint a = U({0, 1});
  biguint_sub_assign(a, U({1}));
  EXPECT_FALSE(a.is_inline());
  EXPECT_EQ(a.capacity(), 2u);
  EXPECT_EQ(digits_of(a), Digits{kMax});

  // 2^128 - 1 borrows through both zero digits and empties the top one, which must then be dropped
  // from the length.
  EXPECT_EQ(digits_of(biguint_sub_from_ref(U({0, 0, 1}), U({1}))), (Digits{kMax, kMax}));
  EXPECT_EQ(digits_of(biguint_sub_from_ref(U({5, 7}), U({5, 7}))), Digits{});

  EXPECT_EQ(fatal_message([] {
              Digit x[1] = {1};
              Digit y[1] = {2};
              biguint_sub_slices(x, y);
            }),
            kSubtractUnderflow);
  // The low digits alone show no borrow, since 5 - 0 is fine. The underflow comes from the
  // non-zero digit of y beyond x's length, so that tail has to be looked at too.
  EXPECT_EQ(fatal_message([] {
              Digit x[1] = {5};
              Digit y[2] = {0, 1};
              biguint_sub_slices(x, y);
            }),
            kSubtractUnderflow);
  EXPECT_EQ(fatal_message([] { biguint_sub_from_ref(U({1}), U({2})); }), kSubtractUnderflow);
  EXPECT_EQ(fatal_message([] { biguint_sub_from_ref(U({0, 1}), U({0, 2})); }), kSubtractUnderflow);

  // Zero top digits must be ignored before comparing: {3, 0, 0} is longer than {5} but smaller, so
  // the answer is Minus 2. In the next case 4 against 4 leaves NoSign.
  SignedDifference d = biguint_sub_sign(Digits{3, 0, 0}, Digits{5});
  EXPECT_EQ(d.sign, Sign::Minus);
  EXPECT_EQ(digits_of(d.magnitude), Digits{2});
  EXPECT_EQ(biguint_sub_sign(Digits{4, 0}, Digits{4}).sign, Sign::NoSign);
}

TEST(SignedAdd, SignTable) {
  struct Case {
    std::int64_t x, y;
  };
  // The pairs cover cancelling values, equal signs, a zero on either side, and mixed signs with
  // either magnitude the larger, since the larger one decides the sign of a mixed sum.
  for (Case c : {Case{5, -5}, Case{-3, -7}, Case{0, 9}, Case{0, -9}, Case{9, 0}, Case{-4, 10}, Case{10, -4},
                 Case{-10, 4}, Case{-1, 1}}) {
    SCOPED_TRACE(::testing::Message() << c.x << " and " << c.y);
    SignedBigInt x = S(c.x), y = S(c.y);
    SignedBigInt sum = S(c.x + c.y), diff = S(c.x - c.y);
    EXPECT_EQ(bigint_add_ref(x, y), sum);
    EXPECT_EQ(bigint_add_owned(S(c.x), S(c.y)), sum);
    EXPECT_EQ(bigint_add_owned_ref(S(c.x), y), sum);
    EXPECT_EQ(bigint_sub_ref(x, y), diff);
    EXPECT_EQ(bigint_sub_owned(S(c.x), S(c.y)), diff);
    EXPECT_EQ(bigint_sub_owned_ref(S(c.x), y), diff);
    // The u64 forms take an unsigned operand, so a negative y has no counterpart here.
    if (c.y >= 0) {
      EXPECT_EQ(bigint_add_u64(S(c.x), static_cast<Digit>(c.y)), sum);
      EXPECT_EQ(bigint_sub_u64(S(c.x), static_cast<Digit>(c.y)), diff);
    }
  }
  SignedBigInt zero = bigint_add_ref(S(5), S(-5));
  EXPECT_EQ(zero.sign, Sign::NoSign);
  EXPECT_EQ(bigint_add_u64(S(-1), 1).sign, Sign::NoSign);
  EXPECT_EQ(bigint_sub_u64(SignedBigInt{}, 0).sign, Sign::NoSign);
  // A borrow across digits: -(2^64) + 1.
  EXPECT_EQ(bigint_add_u64(S(Sign::Minus, {0, 1}), 1), S(Sign::Minus, {kMax}));
}

TEST(SignedConstruct, InvariantKeepingConstructors) {
  // NoSign wins over the digits: a non-zero magnitude given with it is discarded and replaced by
  // the inline zero.
  SignedBigInt a = bigint_from_biguint(Sign::NoSign, heap({1, 2, 3}, 4));
  EXPECT_TRUE(a.magnitude.is_inline());
  EXPECT_TRUE(a.magnitude.is_zero());
  // The reverse case: a zero magnitude overrides the Minus, so no negative zero can be built this
  // way.
  SignedBigInt b = bigint_from_biguint(Sign::Minus, BigUint());
  EXPECT_EQ(b.sign, Sign::NoSign);
  SignedBigInt c = bigint_from_unsigned(BigUint::with_capacity(5));
  EXPECT_EQ(c.sign, Sign::NoSign);
  EXPECT_TRUE(c.magnitude.is_inline());
  EXPECT_EQ(bigint_from_unsigned(U({3})).sign, Sign::Plus);
  SignedBigInt d = bigint_from_slice(Digits{0, 0});
  EXPECT_EQ(d.sign, Sign::NoSign);
  // The zero top digit is trimmed before the value is stored, so the length is 2.
  SignedBigInt e = bigint_from_slice(Digits{4, 4, 0});
  EXPECT_EQ(e.sign, Sign::Plus);
  EXPECT_EQ(digits_of(e.magnitude), (Digits{4, 4}));
}

TEST(SignedOrder, SignsThenMagnitudes) {
  std::vector<SignedBigInt> ascending;
  // Among negatives the longer magnitude is the smaller value, so -(2^64) comes before -5.
  ascending.push_back(S(Sign::Minus, {0, 1}));
  ascending.push_back(S(-5));
  ascending.push_back(S(0));
  ascending.push_back(S(5));
  ascending.push_back(S(Sign::Plus, {0, 1}));
  for (std::size_t i = 0; i < ascending.size(); ++i) {
    for (std::size_t j = 0; j < ascending.size(); ++j) {
      // The list is strictly ascending, so the order of the indices is the expected order of the
      // values, for both directions of a pair and for a value against itself.
      EXPECT_EQ(bigint_cmp(ascending[i], ascending[j]), i <=> j) << i << " " << j;
    }
  }
  SignedBigInt n = S(7);
  bigint_negate(n);
  EXPECT_EQ(n, S(-7));
  SignedBigInt z = S(0);
  bigint_negate(z);
  EXPECT_EQ(z.sign, Sign::NoSign);
}

}  // namespace
}  // namespace kelvo::numerus
