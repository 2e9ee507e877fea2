/*
 * Checks the number readers, formatters, hash, quoting and text positions against tables of fixed
 * cases, and the two floating-point readers also against the C library on generated texts. The
 * reader tables hold both the value and the number of bytes used, since callers rely on the latter
 * to go on after a number. Where equality would hide a difference, as with NaN or the sign of
 * zero, the tests look at the sign or the raw bits.
 */
#include <gtest/gtest.h>

#include <bit>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <random>
#include <string>
#include <utility>
#include <vector>

#include "cstd/cstd.h"

namespace cstd {
namespace {

TEST(Cstd, Atoi) {
  struct Case {
    std::string text;
    std::int32_t value;
    // Counts blanks and sign as well: six blanks, '-' and two digits make 9 for the second case.
    // It is 0 when no digit follows them.
    std::size_t used;
  } cases[] = {
      {"42", 42, 2},
      {" \t\n\v\f\r-17px", -17, 9},
      {"+5", 5, 2},
      {"", 0, 0},
      {"-", 0, 0},
      {"  +x", 0, 0},
      {"2147483647", 2147483647, 10},
      {"2147483648", 2147483647, 10},
      {"-2147483648", -2147483647 - 1, 11},
      {"-99999999999999999999", -2147483647 - 1, 21},
      {"12.5", 12, 2},
      {" +42abc", 42, 4},
      {"99999999999999999999999", 2147483647, 23},
      {"   ", 0, 0},
      {"\v7", 7, 2},
  };
  for (const Case& c : cases) {
    IntRead r = cstd_atoi(c.text.data(), c.text.size());
    // EXPECT lets the loop go on after a failure, and the streamed text tells which row failed.
    EXPECT_EQ(r.value, c.value) << c.text;
    EXPECT_EQ(r.used, c.used) << c.text;
  }
  // The length bounds the read: no digit is taken beyond it.
  IntRead r = cstd_atoi("123", 2);
  EXPECT_EQ(r.value, 12);
}

// Underflow is not a failed read: "1e-400" gives 0 but uses all 6 bytes, whereas "abc" gives 0 and
// uses none.
TEST(Cstd, Strtod) {
  struct Case {
    std::string text;
    float value;
    std::size_t used;
  } cases[] = {
      {"1.5", 1.5f, 3},   {"-.5em", -0.5f, 3}, {"3.", 3.0f, 2},      {"2e3", 2000.0f, 3},
      {"2e", 2.0f, 1},    {"2e+x", 2.0f, 1},   {"+7", 7.0f, 2},      {".", 0, 0},
      {"", 0, 0},         {"-", 0, 0},         {" 0.25 ", 0.25f, 5}, {"1e-400", 0, 6},
      {"abc", 0, 0},
  };
  for (const Case& c : cases) {
    FloatRead r = cstd_strtod(c.text.data(), c.text.size());
    EXPECT_EQ(r.value, c.value) << c.text;
    EXPECT_EQ(r.used, c.used) << c.text;
  }
  FloatRead big = cstd_strtod("1e999", 5);
  EXPECT_TRUE(std::isinf(big.value));
  // With length 3 the reader sees only "1.2", although another digit follows in memory.
  EXPECT_EQ(cstd_strtod("1.25", 3).value, 1.2f);
}

// The rows sit on both sides of the switch of notation: 0.0001 and 100000 stay fixed, 0.00001 and
// 1000000 do not. 999999.5 crosses over only because rounding to six digits carries it to 1e+06.
TEST(Cstd, FormatG) {
  struct Case {
    double value;
    const char* text;
  } cases[] = {
      {0.0001, "0.0001"},  {0.00001, "1e-05"},       {123456, "123456"},
      {1234567, "1.23457e+06"}, {100000, "100000"}, {1000000, "1e+06"},
      {0.5, "0.5"},        {-0.0, "-0"},             {0.0, "0"},
      {2.50, "2.5"},       {1.5e-7, "1.5e-07"},      {1e100, "1e+100"},
      {-3.25, "-3.25"},    {999999.5, "1e+06"},      {50, "50"},
      {std::nan(""), "nan"}, {-std::numeric_limits<double>::infinity(), "-inf"},
  };
  for (const Case& c : cases) EXPECT_EQ(cstd_format_g(c.value), c.text) << c.text;
  // Kept apart from the table to check that the sign of a NaN is printed.
  EXPECT_EQ(cstd_format_g(-std::nan("")), "-nan");
}

// 2.5 and 3.5 are exact ties and go to the even digit. 1.005 is no tie, as the nearest double lies
// slightly below it, so it prints as "1.00".
TEST(Cstd, FormatFixed) {
  struct Case {
    double value;
    int decimals;
    const char* text;
  } cases[] = {
      {2.5, 0, "2"},       {3.5, 0, "4"},   {-0.0001, 3, "-0.000"}, {1.005, 2, "1.00"},
      {12.901999473571777, 6, "12.901999"}, {0.818, 6, "0.818000"}, {-12, 1, "-12.0"},
      {std::numeric_limits<double>::infinity(), 2, "inf"},
  };
  for (const Case& c : cases) EXPECT_EQ(cstd_format_fixed(c.value, c.decimals), c.text) << c.text;
  // Too large for the small stack buffer, so this takes the heap path: a leading digit and 300
  // more, without a point.
  EXPECT_EQ(cstd_format_fixed(1e300, 0).size(), 301u);
}

constexpr double kInf = std::numeric_limits<double>::infinity();

// Many rows end in the middle of something: "0x1p+" uses 3 bytes because the exponent has no
// digit, and "0xg" uses 1 because only the "0" is a number. The last two rows straddle the
// overflow limit: the tie carries to 2^1024 and gives infinity, while one unit less gives the
// largest double.
TEST(Cstd, NumberPrefix) {
  struct Case {
    std::string text;
    std::size_t used;
    double value;  // NaN: a NaN is expected
  } cases[] = {
      {"  -12.5e1xyz", 9, -125},
      {"1e+", 1, 1},
      {".5", 2, 0.5},
      {"5.", 2, 5},
      {".", 0, 0},
      {"", 0, 0},
      {"   ", 0, 0},
      {"+-1", 0, 0},
      {"- 1", 0, 0},
      {"\v7", 2, 7},
      {"\v+7", 3, 7},
      {"0x1p3", 5, 8},
      {"0x.8", 4, 0.5},
      {"0X1A", 4, 26},
      {"0x1P-2", 6, 0.25},
      {"0x1p", 3, 1},
      {"0x1p+", 3, 1},
      {"0x", 1, 0},
      {"0xg", 1, 0},
      {"0x.", 1, 0},
      {"-0x10", 5, -16},
      {"NaN(abc)", 8, NAN},
      {"nan(", 3, NAN},
      {"nan(a-b)", 3, NAN},
      {"nan()", 5, NAN},
      {"-inf", 4, -kInf},
      {"INFINITY", 8, kInf},
      {"infinit", 3, kInf},
      {"in", 0, 0},
      {"1e400", 5, kInf},
      {"-1e400", 6, -kInf},
      {"1e-400", 6, 0},
      {"4.9406564584124654e-324", 23, 4.9406564584124654e-324},
      {"0.000000000000000000000000000000001e-300", 40, 0},
      {"1e99999999999999999999999", 25, kInf},
      {"0e99999999999999999999999", 25, 0},
      {"123456789012345678901234567890", 30, 123456789012345678901234567890.0},
      // A hexadecimal mantissa past 128 bits keeps its scale.
      {"0x100000000000000000000000000000000000001", 41, 0x1p152},
      {"0x1p-1075", 9, 0},
      {"0x1.0000000000001p-1075", 23, 4.9406564584124654e-324},
      {"0x1p-1074", 9, 4.9406564584124654e-324},
      {"0x1.fffffffffffff8p1023", 23, kInf},
      {"0x1.fffffffffffff7p1023", 23, 0x1.fffffffffffffp1023},
  };
  for (const Case& c : cases) {
    NumberRead r = cstd_parse_number_prefix(c.text);
    EXPECT_EQ(r.used, c.used) << c.text;
    // A NaN is unequal even to itself, so it needs its own check.
    if (std::isnan(c.value)) {
      EXPECT_TRUE(std::isnan(r.value)) << c.text;
    } else {
      EXPECT_EQ(r.value, c.value) << c.text;
    }
  }
  // -0 equals 0 in a comparison, so only the sign bit shows that the sign was kept.
  EXPECT_TRUE(std::signbit(cstd_parse_number_prefix("-0").value));
  // The bit patterns are fixed too; these four checks tie them to quiet_nan, where the double
  // patterns have all fraction bits set and the float ones only the top bit.
  EXPECT_EQ(std::bit_cast<std::uint64_t>(cstd_parse_number_prefix("nan").value), 0x7FFFFFFFFFFFFFFFull);
  EXPECT_EQ(std::bit_cast<std::uint64_t>(cstd_parse_number_prefix("-NAN").value), 0xFFFFFFFFFFFFFFFFull);
  EXPECT_EQ(std::bit_cast<std::uint32_t>(cstd_strtod("nan", 3).value), 0x7FC00000u);
  EXPECT_EQ(std::bit_cast<std::uint32_t>(cstd_strtod("-nan", 4).value), 0xFFC00000u);
}

// 16777217 is 2^24 + 1, halfway between two floats, and goes to the even 16777216; 16777219 goes
// up to 16777220 by the same rule. The last row lies just above the halfway point 1 + 2^-24 and
// must round up; a double cannot hold that small excess, so a detour through one would leave a tie
// that goes to 1.0.
TEST(Cstd, StrtodRoundsOnceToThirtyTwoBits) {
  struct Case {
    std::string text;
    std::size_t used;
    float value;
  } cases[] = {
      {"16777217", 8, 16777216.0f},
      {"16777219", 8, 16777220.0f},
      {"0x1.000001p0", 12, 1.0f},
      {"0x1.000003p0", 12, 0x1.000004p0f},
      {"0x1.0000011p0", 13, 0x1.000002p0f},
      {"1e39", 4, std::numeric_limits<float>::infinity()},
      {"0x1p128", 7, std::numeric_limits<float>::infinity()},
      {"0x1p-150", 8, 0},
      {"0x1.8p-150", 10, 0x1p-149f},
      {"0x1p-149", 8, 0x1p-149f},
      {"1.4e-45", 7, 0x1p-149f},
      {"7e-46", 5, 0},
      {"INF", 3, std::numeric_limits<float>::infinity()},
      {"0x10", 4, 16},
      // Rounded through a 64-bit value first this would give 1.0000001.
      {"1.00000005960464477550", 22, 1.0000001192092896f},
  };
  for (const Case& c : cases) {
    FloatRead r = cstd_strtod(c.text.data(), c.text.size());
    EXPECT_EQ(r.used, c.used) << c.text;
    EXPECT_EQ(r.value, c.value) << c.text;
  }
}

// The C library's conversions serve as the reference of correct rounding here:
// random decimal and hexadecimal texts, exact halfway points between adjacent
// values, subnormals and values beyond the range.
TEST(Cstd, PrefixReadersRoundLikeTheCLibrary) {
  // The fixed seed makes each run produce the same texts, so a failure can be repeated.
  std::mt19937_64 rng(20261230);
  std::vector<std::string> texts;
  char buffer[1200];
  for (int i = 0; i < 3000; ++i) {
    // Halfway points between two adjacent floats or doubles, written exactly.
    float f = std::bit_cast<float>(static_cast<std::uint32_t>(rng()) & 0x7F7FFFFFu);
    float next = std::nextafter(f, std::numeric_limits<float>::infinity());
    // The midpoint needs at most 25 significant bits, so the sum and the halving are exact in
    // double.
    double mid = (static_cast<double>(f) + static_cast<double>(next)) / 2;
    std::snprintf(buffer, sizeof buffer, "%.60e", mid);
    texts.push_back(buffer);
    // The mask clears the sign bit and the lowest exponent bit. The exponent field can then never
    // be all ones, which rules out infinities and NaNs but leaves subnormals in.
    double d = std::bit_cast<double>(rng() & 0x7FEFFFFFFFFFFFFFull);
    std::snprintf(buffer, sizeof buffer, "%.25e", d);
    texts.push_back(buffer);
    // %a writes the double exactly, so the 64-bit reader has to give back the same bits while the
    // 32-bit one has to round.
    std::snprintf(buffer, sizeof buffer, "%a", d);
    texts.push_back(buffer);
    // Random digit strings with random exponents, subnormal and overflow included.
    std::string digits;
    int n = 1 + static_cast<int>(rng() % 40);
    for (int k = 0; k < n; ++k) digits += static_cast<char>('0' + rng() % 10);
    // The point may land before the first digit or after the last, which covers the forms ".5" and
    // "5.".
    std::size_t point = rng() % (digits.size() + 1);
    digits.insert(point, ".");
    if (digits == ".") digits = "0.";
    // Exponents run from -350 to 349, past both ends of the double range.
    texts.push_back(digits + "e" + std::to_string(static_cast<int>(rng() % 700) - 350));
    // Short texts with small exponents (the exact double path).
    std::string shortest;
    // 1 to 17 digits fall on both sides of the 15-digit limit in fast_decimal, and the exponents
    // of -25 to 24 below do the same for its powers of ten.
    n = 1 + static_cast<int>(rng() % 17);
    for (int k = 0; k < n; ++k) shortest += static_cast<char>('0' + rng() % 10);
    shortest.insert(rng() % (shortest.size() + 1), ".");
    if (shortest == ".") shortest = "0.";
    texts.push_back(shortest + "e" + std::to_string(static_cast<int>(rng() % 50) - 25));
    texts.push_back(shortest);
    std::string hex = "0x";
    // Up to 40 digits exceed the 32 that fit the 128-bit mantissa, so dropped digits and their
    // effect on rounding are covered too.
    n = 1 + static_cast<int>(rng() % 40);
    for (int k = 0; k < n; ++k) hex += "0123456789abcdef"[rng() % 16];
    texts.push_back(hex + "p" + std::to_string(static_cast<int>(rng() % 2400) - 1200));
  }
  for (const std::string& text : texts) {
    char* end = nullptr;
    // std::strtod follows the C locale setting; a program starts in the "C" locale, where the
    // decimal point is '.', as the readers expect.
    double want = std::strtod(text.c_str(), &end);
    NumberRead r = cstd_parse_number_prefix(text);
    // ASSERT stops at the first mismatch, so one mistake does not print thousands of failures.
    ASSERT_EQ(r.used, static_cast<std::size_t>(end - text.c_str())) << text;
    // Comparing bits also tells 0 from -0.
    ASSERT_EQ(std::bit_cast<std::uint64_t>(r.value), std::bit_cast<std::uint64_t>(want)) << text;
    // The float reference comes from the text again; narrowing `want` would round twice and could
    // differ by one unit.
    float want32 = std::strtof(text.c_str(), &end);
    FloatRead f = cstd_strtod(text.data(), text.size());
    ASSERT_EQ(f.used, static_cast<std::size_t>(end - text.c_str())) << text;
    ASSERT_EQ(std::bit_cast<std::uint32_t>(f.value), std::bit_cast<std::uint32_t>(want32)) << text;
  }
}

TEST(Cstd, TrimFractionZeros) {
  EXPECT_EQ(cstd_trim_fraction_zeros("2.500"), "2.5");
  EXPECT_EQ(cstd_trim_fraction_zeros("3.000"), "3");
  EXPECT_EQ(cstd_trim_fraction_zeros("100"), "100");
  EXPECT_EQ(cstd_trim_fraction_zeros("-0.0"), "-0");
}

// The values Python gives for bytes hashed under the zero key.
TEST(Cstd, SipHash13) {
  std::string msg;
  for (int i = 0; i < 16; ++i) msg.push_back(static_cast<char>(i));
  // Eight bytes make one full block and an empty tail; the 15 bytes below add the longest possible
  // tail, seven.
  EXPECT_EQ(siphash13(0, 0, std::string_view(msg.data(), 8)), 0xead411e67ebe2eeaull);
  EXPECT_EQ(siphash13(0, 0, std::string_view(msg.data(), 15)), 0xf30eb725bb91c9eaull);
  // One word hashes as its eight little-endian bytes.
  EXPECT_EQ(siphash13_u64(0, 0, 0x0706050403020100ull), 0xead411e67ebe2eeaull);
  // The nonzero key and the words with extreme bits check that the short path and the byte loop
  // agree beyond the zero-key value above.
  for (std::uint64_t w : {0ull, 1ull, 0x8000000000000000ull, ~0ull, 0x0123456789abcdefull}) {
    char bytes[8];
    for (int i = 0; i < 8; ++i) bytes[i] = static_cast<char>(w >> (8 * i));
    EXPECT_EQ(siphash13_u64(3, 5, w), siphash13(3, 5, std::string_view(bytes, 8))) << w;
  }
}

TEST(Cstd, QuoteText) {
  // The case with a NUL byte gives its length explicitly, because a view made from a plain literal
  // would end at the NUL.
  const std::pair<std::string_view, std::string_view> cases[] = {
      {"", "\"\""},
      {"plain text", "\"plain text\""},
      {"a\"b\\c", "\"a\\\"b\\\\c\""},
      {"\n\t\r\f", "\"\\n\\t\\r\\f\""},
      {std::string_view("\0\x1b\x7f", 3), "\"\\x00\\x1B\\x7F\""},
      {"\xc3\xa9", "\"\xc3\xa9\""},  // bytes of 0x80 and above pass as they are
  };
  for (const auto& [text, quoted] : cases) EXPECT_EQ(cstd_quote_text(text), quoted) << quoted;
}

// Lines end at LF, CR LF and CR; a UTF-8 character is one column; a count
// goes on from a place before, and starts again from one after.
TEST(Cstd, TextPlace) {
  const std::string_view text = "ab\ncd\r\ne\rf\xc3\xa9g";
  const struct {
    std::size_t offset, line, column;
  } cases[] = {{0, 1, 1}, {2, 1, 3}, {3, 2, 1}, {5, 2, 3}, {6, 2, 3}, {7, 3, 1}, {9, 4, 1}, {10, 4, 2}, {12, 4, 3},
               {13, 4, 4}, {99, 4, 4}};
  // The offsets in the table ascend, so `on` is carried from case to case and must agree with the
  // count made afresh each time.
  TextPlace on;
  for (const auto& c : cases) {
    const TextPlace fresh = cstd_text_place(text, c.offset);
    EXPECT_EQ(fresh.line, c.line) << c.offset;
    EXPECT_EQ(fresh.column, c.column) << c.offset;
    on = cstd_text_place(text, c.offset, on);
    EXPECT_EQ(on.line, c.line) << c.offset;
    EXPECT_EQ(on.column, c.column) << c.offset;
  }
  const TextPlace back = cstd_text_place(text, 3, cstd_text_place(text, 12));
  EXPECT_EQ(back.line, 2u);
  EXPECT_EQ(back.column, 1u);
}

}  // namespace
}  // namespace cstd
