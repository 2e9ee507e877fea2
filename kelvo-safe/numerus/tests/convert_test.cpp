// Radix text, parsing, decimal output and machine-number conversions.
#include <gtest/gtest.h>

#include <cmath>

#include "kelvo-safe/numerus/tests/test_support.h"

namespace kelvo::numerus {
namespace {

using namespace testing;
using Digits = std::vector<Digit>;

// Keeps the digit order of the conversion, so the expected strings in the next test read
// backwards: 256 in radix 16 is "001".
std::string raw(const BigUint& v, std::uint32_t radix) {
  std::vector<std::uint8_t> d = biguint_to_radix_digits(v, radix);
  return std::string(d.begin(), d.end());
}

TEST(RadixText, LeastSignificantFirst) {
  EXPECT_EQ(raw(BigUint(), 7), "0");
  EXPECT_EQ(raw(BigUint(), 16), "0");
  EXPECT_EQ(raw(U({255}), 16), "ff");
  EXPECT_EQ(raw(U({256}), 16), "001");
  EXPECT_EQ(raw(U({35}), 36), "z");
  EXPECT_EQ(raw(U({8}), 8), "01");
  // Radix 32 takes 5 bits a digit, which does not divide 64. 2^64 is twelve zero digits (60 bits)
  // and then 2^4 = 16, written g.
  EXPECT_EQ(raw(U({0, 1}), 32), "000000000000g");
  EXPECT_EQ(raw(U({1000000000}), 10), "0000000001");
}

TEST(RadixText, RadixOutOfRangeIsFatal) {
  // The value and the text are valid in themselves, so the radix is what stops both directions.
  for (std::uint32_t radix : {0u, 1u, 37u}) {
    EXPECT_EQ(fatal_message([&] { biguint_to_radix_digits(U({5}), radix); }), "The radix must be within 2...36");
    EXPECT_EQ(fatal_message([&] { biguint_from_radix_digits("1", radix); }), "The radix must be within 2...36");
  }
}

TEST(RadixText, DecimalWriting) {
  EXPECT_EQ(bigint_to_decimal(S(-42)), "-42");
  EXPECT_EQ(bigint_to_decimal(S(0)), "0");
  EXPECT_EQ(bigint_to_decimal(S(Sign::Plus, {0, 1})), "18446744073709551616");
  std::string out = "x=";
  // The text is appended, so the "x=" already in the string must survive.
  bigint_write_decimal(S(Sign::Minus, {kMax, kMax}), out);
  EXPECT_EQ(out, "x=-340282366920938463463374607431768211455");
  std::ostringstream os;
  os << S(12);
  EXPECT_EQ(os.str(), "12");
}

TEST(RadixParse, SeparatorsSignsAndErrors) {
  struct Case {
    const char* text;
    std::uint32_t radix;
    int error;  // -1 for success
    Digit value;
  };
  // The error kinds are turned into plain integers so that -1 can stand for success in the same
  // field.
  const int E = static_cast<int>(ParseBigIntErrorKind::Empty);
  const int I = static_cast<int>(ParseBigIntErrorKind::InvalidDigit);
  // Separators may be doubled or trail, so "1__0_" is 10, but "_5" and "+_5" are refused. A lone
  // "+" counts as Empty rather than as an invalid digit.
  for (Case c : {Case{"", 10, E, 0}, Case{"+", 10, E, 0}, Case{"+5", 10, -1, 5}, Case{"++5", 10, I, 0},
                 Case{"+_5", 10, I, 0}, Case{"_5", 10, I, 0}, Case{"1_000", 10, -1, 1000}, Case{"1__0_", 10, -1, 10},
                 Case{"Ff", 16, -1, 255}, Case{"z", 36, -1, 35}, Case{"Z", 36, -1, 35}, Case{"8", 8, I, 0},
                 Case{"-1", 10, I, 0}, Case{"777", 8, -1, 511}, Case{"1 2", 10, I, 0}, Case{"0x1", 16, I, 0},
                 Case{"0000", 10, -1, 0}, Case{"101", 2, -1, 5}, Case{"g", 16, I, 0}, Case{"+0", 8, -1, 0},
                 Case{"vv", 32, -1, 1023}}) {
    SCOPED_TRACE(::testing::Message() << '"' << c.text << "\" radix " << c.radix);
    ParseBigIntResult r = biguint_from_radix_digits(c.text, c.radix);
    if (c.error < 0) {
      ASSERT_TRUE(r.ok());
      EXPECT_EQ(r.value(), biguint_from_u64(c.value));
    } else {
      ASSERT_FALSE(r.ok());
      EXPECT_EQ(static_cast<int>(r.error().kind), c.error);
    }
  }
  EXPECT_EQ(parse_bigint_error_text({ParseBigIntErrorKind::Empty}), "ParseBigIntError { kind: Empty }");
  EXPECT_EQ(parse_bigint_error_text({ParseBigIntErrorKind::InvalidDigit}), "ParseBigIntError { kind: InvalidDigit }");
}

TEST(RadixParse, LongTexts) {
  // Twenty-two octal sevens are 2^66 - 1.
  ParseBigIntResult octal = biguint_from_radix_digits(std::string(22, '7'), 8);
  ASSERT_TRUE(octal.ok());
  // Each octal digit carries 3 bits, 66 in all: 64 fill the first digit and the 2 left over make
  // 3.
  EXPECT_EQ(digits_of(octal.value()), (Digits{kMax, 3}));
  // A 40-digit decimal text against folding it digit by digit.
  std::string text = "1234567890987654321012345678909876543210";
  BigUint folded;
  for (char ch : text) {
    // Multiplying before adding makes each character the new lowest decimal digit, independently
    // of the chunked parser under test.
    biguint_mul_u64(folded, 10);
    folded = biguint_add_u64(std::move(folded), static_cast<Digit>(ch - '0'));
  }
  ParseBigIntResult parsed = biguint_from_radix_digits(text, 10);
  ASSERT_TRUE(parsed.ok());
  EXPECT_EQ(parsed.value(), folded);
  // One followed by sixteen hex zeros is 2^64, and the separators add nothing to the digit count.
  ParseBigIntResult hex = biguint_from_radix_digits("1_0000_0000_0000_0000", 16);
  ASSERT_TRUE(hex.ok());
  EXPECT_EQ(digits_of(hex.value()), (Digits{0, 1}));
  // These are values, lowest first, not characters: 1 + 0 * 2 + 1 * 4 = 5.
  EXPECT_EQ(digits_of(biguint_from_pow2_digits(std::vector<std::uint8_t>{1, 0, 1}, 1)), Digits{5});
  EXPECT_TRUE(biguint_from_pow2_digits(std::vector<std::uint8_t>{}, 4).is_zero());
}

// Long texts are parsed by joining leaves of 32 chunks pairwise; lengths on
// both sides of a leaf, of two leaves and of an odd leaf count, against folding
// the text digit by digit.
TEST(RadixParse, TextsAroundTheJoinThreshold) {
  struct Case {
    std::uint32_t radix;
    std::size_t chunk;  // digits of the largest power of the radix below 2^64
  };
  // A fixed seed makes the texts the same on each run, so a failing length can be reproduced.
  std::uint64_t seed = 7;
  for (Case c : {Case{3, 40}, Case{10, 19}, Case{36, 12}}) {
    // For radix 10 a leaf is 32 * 19 = 608 digits, so the lengths below run from 607 to 4259.
    std::size_t leaf = 32 * c.chunk;
    for (std::size_t length : {leaf - 1, leaf, leaf + 1, 2 * leaf, 2 * leaf + 1, 3 * leaf + 5, 7 * leaf + 3}) {
      std::string text;
      BigUint folded;
      for (std::size_t i = 0; i < length; ++i) {
        seed = seed * 6364136223846793005ull + 1442695040888963407ull;
        // The digit is taken from the upper bits of the state, since the low bits of such a
        // generator repeat with short periods.
        std::uint32_t v = static_cast<std::uint32_t>(seed >> 33) % c.radix;
        // A zero first digit would make the number shorter than the length being tested.
        if (i == 0 && v == 0) v = 1;
        text.push_back(static_cast<char>(v < 10 ? '0' + v : 'A' + (v - 10)));
        // The separators fall at offsets unrelated to the chunk size, so chunks have to be counted
        // in digits, not in characters. None can come first, as the earliest follows the digit at
        // index 50.
        if (i % 97 == 50) text.push_back('_');
        biguint_mul_u64(folded, c.radix);
        folded = biguint_add_u64(std::move(folded), v);
      }
      ParseBigIntResult parsed = biguint_from_radix_digits(text, c.radix);
      ASSERT_TRUE(parsed.ok()) << c.radix << " " << length;
      EXPECT_EQ(parsed.value(), folded) << c.radix << " " << length;
    }
  }
  // Leading zeros make leaves that are zero.
  std::string zeros = std::string(2000, '0') + "12345";
  ParseBigIntResult parsed = biguint_from_radix_digits(zeros, 10);
  ASSERT_TRUE(parsed.ok());
  EXPECT_EQ(digits_of(parsed.value()), Digits{12345});
  ParseBigIntResult all_zero = biguint_from_radix_digits(std::string(3000, '0'), 7);
  ASSERT_TRUE(all_zero.ok());
  EXPECT_TRUE(all_zero.value().is_zero());
}

TEST(DecimalCost, SquaredDigitsOver128) {
  EXPECT_EQ(bigint_decimal_text_cost(0), 0u);
  // 4096 / 64 + 1 = 65, and 65 * 65 = 4225, which divided by 128 rounds down to 33.
  EXPECT_EQ(bigint_decimal_text_cost(4096), 33u);
  EXPECT_EQ(bigint_decimal_text_cost(1u << 20), (16385ull * 16385ull) / 128);
  // Here d is 741456, the smallest value whose square reaches 2^39, so this is the first size that
  // saturates.
  EXPECT_EQ(bigint_decimal_text_cost(64ull * 741455), 0xFFFFFFFFu);
  // Here d is 2^58 and its square would not fit 64 bits, so the limit must be applied without
  // relying on a wrapped product.
  EXPECT_EQ(bigint_decimal_text_cost(~0ull), 0xFFFFFFFFu);
}

TEST(MachineNumbers, DoublesTruncateWithTheirStoreForms) {
  SignedBigInt a = bigint_from_f64_trunc(9007199254740994.0);  // 2^53 + 2
  EXPECT_EQ(a, S(9007199254740994));
  EXPECT_EQ(a.magnitude.size(), 1u);
  EXPECT_EQ(biguint_bit_length(bigint_from_f64_trunc(1.0e300).magnitude), 997u);
  // Truncating toward zero leaves no magnitude, so the minus sign of the input must be dropped
  // too. The same holds for -0.0 below.
  SignedBigInt b = bigint_from_f64_trunc(-0.75);
  EXPECT_EQ(b.sign, Sign::NoSign);
  EXPECT_EQ(bigint_from_f64_trunc(-1.0), S(-1));
  EXPECT_EQ(digits_of(bigint_from_f64_trunc(std::ldexp(1.0, 64)).magnitude), (Digits{0, 1}));
  // 2^63 is the highest power of two that fits one digit and stays inline, while 2^64 above needs
  // a second one.
  SignedBigInt c = bigint_from_f64_trunc(std::ldexp(1.0, 63));
  EXPECT_TRUE(c.magnitude.is_inline());
  EXPECT_EQ(digits_of(c.magnitude), Digits{Digit{1} << 63});
  EXPECT_EQ(bigint_from_f64_trunc(-0.0).sign, Sign::NoSign);
}

TEST(MachineNumbers, I128AndI64) {
  // The arguments are the low and high words of a two's-complement number, so all ones is -1, and
  // its magnitude shrinks to one inline digit.
  SignedBigInt m1 = bigint_from_i128(kMax, kMax);
  EXPECT_EQ(m1, S(-1));
  EXPECT_TRUE(m1.magnitude.is_inline());
  SignedBigInt p64 = bigint_from_i128(0, 1);
  EXPECT_EQ(p64.sign, Sign::Plus);
  EXPECT_EQ(p64.magnitude.capacity(), 2u);
  EXPECT_EQ(digits_of(p64.magnitude), (Digits{0, 1}));
  SignedBigInt min128 = bigint_from_i128(0, Digit{1} << 63);
  EXPECT_EQ(min128, S(Sign::Minus, {0, Digit{1} << 63}));
  EXPECT_EQ(bigint_from_i128(0, 0).sign, Sign::NoSign);
  // The value is 5 - 2^64, so the magnitude is 2^64 - 5, which equals kMax - 4.
  EXPECT_EQ(bigint_from_i128(5, kMax), S(Sign::Minus, {kMax - 4, 0}));

  // The magnitude 2^63 has no positive int64 counterpart, so it must be formed as an unsigned
  // digit.
  SignedBigInt min64 = signed_bigint_from_i64(INT64_MIN);
  EXPECT_EQ(min64.sign, Sign::Minus);
  EXPECT_EQ(digits_of(min64.magnitude), Digits{Digit{1} << 63});

  // The signed range is lopsided: magnitude 2^63 fits with Minus but not with Plus, and one more
  // fails with Minus as well. Values out of range give an empty optional, not a truncated number.
  EXPECT_EQ(bigint_to_i64(S(Sign::Minus, {Digit{1} << 63})), INT64_MIN);
  EXPECT_EQ(bigint_to_i64(S(Sign::Plus, {Digit{1} << 63})), std::nullopt);
  EXPECT_EQ(bigint_to_i64(S(Sign::Minus, {(Digit{1} << 63) + 1})), std::nullopt);
  EXPECT_EQ(bigint_to_i64(S(Sign::Plus, {0, 1})), std::nullopt);
  EXPECT_EQ(bigint_to_i64(S(0)), 0);
  EXPECT_EQ(bigint_to_i64(S(INT64_MAX)), INT64_MAX);
  EXPECT_EQ(bigint_to_i64(S(-5)), -5);
}

}  // namespace
}  // namespace kelvo::numerus
