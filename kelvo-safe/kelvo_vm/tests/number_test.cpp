/*
 * Checks how numbers are packed into a 64-bit Value and how arithmetic, typeof and text conversion
 * behave on top of that packing. Most tests build a Value through a heap, run one operation and
 * compare whole Values, so a right number in the wrong encoding also fails. The low byte of the
 * word carries the tag: safe integers are stored inline, a double whose own low byte is zero is
 * stored inline as a SmallF64, and other doubles take a heap slot. One test reads expected texts
 * from a golden file, the rest keep their expectations beside the calls.
 */
#include "kelvo-safe/kelvo_vm/ecmascript/types/language/number.h"

#include <gtest/gtest.h>

#include <cmath>
#include <fstream>
#include <sstream>

#include "kelvo-safe/kelvo_vm/ecmascript/types/language/string.h"
#include "kelvo-safe/kelvo_vm/tests/test_support.h"

namespace kelvo {
namespace {

// gtest builds a new fixture for each test, so allocation counts and the handles of pushed records
// don't depend on which tests ran before.
class NumberTest : public ::testing::Test {
 protected:
  // Members are built in declaration order, so this exists before heap is constructed and is
  // destroyed after it. Keep it above heap.
  testing_support::SeededHashKeys seeded_;
  // Copies the bytes into an owned string, so the result stays valid whatever later happens to the
  // heap.
  std::string text(Value v) { return std::string(string_bytes(heap, v)); }
  double f64_of(std::uint64_t bits) { return std::bit_cast<double>(bits); }
  Heap heap;
};

TEST_F(NumberTest, EncodingTable) {
  // 2^53 - 1 is the last double that becomes an Integer. One step up, 2^53 has the bits
  // 0x4340000000000000, whose zero low byte leaves room for the tag 09.
  EXPECT_EQ(number_from_f64(heap, 9007199254740991.0), Value::integer(9007199254740991));
  EXPECT_EQ(number_from_f64(heap, 9007199254740992.0).bits(), 0x4340000000000009ull);
  EXPECT_EQ(number_from_f64(heap, 0.0).bits(), 0x8ull);
  // Negative zero can't be an Integer, since an integer payload has no signed zero, so it stays an
  // inline double.
  EXPECT_EQ(number_from_f64(heap, -0.0).bits(), 0x8000000000000009ull);
  EXPECT_EQ(number_from_f64(heap, INFINITY).bits(), 0x7FF0000000000009ull);
  EXPECT_EQ(number_from_f64(heap, -INFINITY).bits(), 0xFFF0000000000009ull);
  EXPECT_EQ(number_from_f64(heap, 0.0 / 0.0 * 0 + NAN).bits(), 0x7FF8000000000009ull);
  // The payload sits above the tag byte: -1 shifted left by 8, with tag 08 in the low byte.
  EXPECT_EQ(Value::integer(-1).bits(), 0xFFFFFFFFFFFFFF08ull);
  // 2^53 + 1 has no double of its own. It is halfway between two and rounds to the even one, 2^53,
  // which fits inline.
  EXPECT_EQ(number_from_i64(heap, 9007199254740993).tag(), Tag::SmallF64);
  // 2^64 - 1 rounds up to 2^64.
  EXPECT_EQ(number_from_u64(heap, ~0ull).small_f64_value(), 18446744073709551616.0);

  std::uint64_t before = heap.allocation_counter;
  // 2^53 + 2 has the bits 0x4340000000000001. The low byte is in use, so the tag has no room and
  // the value goes to the heap, adding 16 to the allocation counter.
  Value big = number_from_f64(heap, 9007199254740994.0 + 0.0 * 1);  // 2^53 + 2
  EXPECT_EQ(big.tag(), Tag::Number);
  EXPECT_EQ(heap.allocation_counter - before, 16u);
  EXPECT_EQ(number_to_f64(heap, big), 9007199254740994.0);
  // A NaN with payload bits in the low byte stays on the heap unchanged.
  Value odd_nan = number_from_f64(heap, f64_of(0x7FF8000000000001ull));
  EXPECT_EQ(odd_nan.tag(), Tag::Number);
  EXPECT_EQ(std::bit_cast<std::uint64_t>(number_to_f64(heap, odd_nan)), 0x7FF8000000000001ull);
  // The message shows 98 for handle 99: handles count from one, the printed index from zero.
  EXPECT_EQ(testing_support::fatal_message([&] { number_to_f64(heap, Value::heap(Tag::Number, 99)); }),
            "Invalid handle HeapNumber(98)");
}

// Integral doubles within +-(2^53 - 1) become Integers; every other value
// keeps its double, on each side of the boundaries of the bit test.
TEST_F(NumberTest, IntegralDoublesAroundTheBoundaries) {
  // The cases straddle 2^45 because the spacing of doubles changes there. From 2^44 up to 2^45 one
  // unit in the last place is 1/256, so a nonzero low byte means a fraction. From 2^45 it is
  // 1/128, and 2^45 + 1 is 128 units above 2^45, an integer with low byte 0x80.
  const double cases[] = {1.0, -1.0, 0.5, -0.5, 1.5, 0.9999999999999999, 1.0000000000000002, 2.0, 3.0, -1024.0,
                          2147483648.0, -2147483649.0, 4503599627370495.5, 4503599627370496.0, 4503599627370497.0,
                          9007199254740991.0, -9007199254740991.0, 9007199254740992.0, -9007199254740992.0,
                          f64_of(1), f64_of(0x800FFFFFFFFFFFFFull), 1e-300, 1e300, 123456.75, -0.0,
                          // Low byte set, on each side of 2^45 (where it stops implying a fraction).
                          17592186044416.00390625, -35184372088831.9921875, 35184372088833.0, -35184372088833.0,
                          35184372088832.5, 70368744177665.0};
  for (double x : cases) {
    // The range tests must come before the cast, because casting a double outside the int64 range
    // is undefined. The bit comparison excludes -0.0, which otherwise equals its own round trip
    // through 0.
    const bool integral = x >= -9007199254740991.0 && x <= 9007199254740991.0 &&
                          static_cast<double>(static_cast<std::int64_t>(x)) == x && std::bit_cast<std::uint64_t>(x) != (1ull << 63);
    Value v = number_from_f64(heap, x);
    EXPECT_EQ(v.tag() == Tag::Integer, integral) << x;
    if (integral) {
      EXPECT_EQ(v.int_payload(), static_cast<std::int64_t>(x)) << x;
    }
    // Compares bits, not values, since -0.0 == 0.0 would hide a lost sign.
    EXPECT_EQ(std::bit_cast<std::uint64_t>(number_to_f64(heap, v)), std::bit_cast<std::uint64_t>(x)) << x;
  }
}

TEST_F(NumberTest, FastPathsAndMath) {
  auto op = [&](NumberOpcode o, Value a, Value b) { return number_binary_op_fast(heap, static_cast<std::uint8_t>(o), a, b); };
  EXPECT_EQ(op(NumberOpcode::Add, kNegativeZero, Value::integer(0)), Value::integer(0));
  std::uint64_t before = heap.allocation_counter;
  EXPECT_EQ(op(NumberOpcode::Add, Value::small_f64(0.5), Value::small_f64(0.25)).small_f64_value(), 0.75);
  // 0.75 fits inline, so the addition must not touch the heap. The quotient 1/3 below uses its low
  // byte and does need a slot.
  EXPECT_EQ(heap.allocation_counter, before);
  EXPECT_EQ(op(NumberOpcode::Divide, Value::integer(1), Value::integer(3)).tag(), Tag::Number);
  EXPECT_EQ(op(NumberOpcode::Divide, Value::integer(0), Value::integer(0)), kNaN);
  // The fast operator turns an unordered comparison into false, whereas number_less_than reports
  // Undefined and leaves the choice to its caller.
  EXPECT_EQ(op(NumberOpcode::LessThan, kNaN, Value::integer(1)), kFalse);
  // An operand that isn't a number makes the fast path decline with the empty Value, not throw or
  // convert.
  EXPECT_TRUE(op(NumberOpcode::Add, Value::integer(1), kEmptyString).is_empty());

  EXPECT_EQ(number_unary_minus_fast(heap, Value::integer(0)), kNegativeZero);
  EXPECT_EQ(number_unary_minus_fast(heap, kNegativeZero), Value::integer(0));
  // The safe range is symmetric, so negating its lowest integer stays an Integer.
  EXPECT_EQ(number_unary_minus_fast(heap, Value::integer(-kMaxSafeInteger)), Value::integer(kMaxSafeInteger));
  EXPECT_FALSE(number_unary_minus_fast(heap, Value::heap(Tag::Number, 50)));

  // -2^55 is inline but +2^55 is not, so negation must move to a heap BigInt. Negating again must
  // return to the inline form, or equal BigInts would have two encodings.
  Value m55 = Value::small_bigint(-(std::int64_t(1) << 55));
  Value neg = numeric_unary_minus(heap, m55);
  ASSERT_EQ(neg.tag(), Tag::BigInt);
  EXPECT_EQ(numeric_unary_minus(heap, neg), m55);

  // The two zeros compare equal, so max and min need a sign rule of their own, in either argument
  // order.
  Value mz_z[] = {kNegativeZero, Value::integer(0)};
  EXPECT_EQ(number_max(heap, mz_z), Value::integer(0));
  Value z_mz[] = {Value::integer(0), kNegativeZero};
  EXPECT_EQ(number_min(heap, z_mz), kNegativeZero);
  // A NaN already settles the maximum, but a later argument that isn't a number must still make
  // the call decline.
  Value nan_str[] = {kNaN, kEmptyString};
  EXPECT_FALSE(number_max(heap, nan_str));

  EXPECT_EQ(number_exponentiate(heap, Value::integer(2), Value::integer(53)).bits(), 0x4340000000000009ull);
  EXPECT_EQ(number_exponentiate(heap, kNegativeZero, Value::integer(-3)), Value::small_f64(-INFINITY));
  // The language wants NaN here, while C's pow gives 1 for a base of 1, so this case can't be left
  // to pow.
  EXPECT_EQ(number_exponentiate(heap, Value::integer(1), Value::small_f64(INFINITY)), kNaN);
  EXPECT_EQ(number_exponentiate(heap, Value::integer(-8), number_from_f64(heap, 1.0 / 3)), kNaN);
  EXPECT_EQ(number_to_f64(heap, number_exponentiate(heap, Value::integer(3), Value::integer(40))), std::pow(3.0, 40));

  EXPECT_EQ(number_round(heap, Value::small_f64(-0.5)), kNegativeZero);
  // Adding 0.5 to this value rounds to exactly 1.0, so a plain floor(x + 0.5) would answer 1.
  EXPECT_EQ(number_round(heap, number_from_f64(heap, 0.49999999999999994)), Value::integer(0));
  // Ties go toward positive infinity: -2.5 gives -2 and 2.5 gives 3.
  EXPECT_EQ(number_round(heap, Value::small_f64(-2.5)), Value::integer(-2));
  EXPECT_EQ(number_round(heap, Value::small_f64(2.5)), Value::integer(3));
  EXPECT_EQ(number_ceil(heap, Value::small_f64(-0.5)), kNegativeZero);
  EXPECT_EQ(number_abs(heap, kNegativeZero), Value::integer(0));
  EXPECT_EQ(number_cos(heap, kNegativeZero), Value::integer(1));
  EXPECT_EQ(number_trunc(heap, Value::small_f64(-0.5)), kNegativeZero);
  EXPECT_EQ(number_sqrt(heap, Value::small_f64(-INFINITY)), kNaN);
  EXPECT_EQ(number_sign(heap, Value::small_f64(-2.5)), Value::integer(-1));
  EXPECT_EQ(number_less_than(heap, kNaN, Value::integer(0)), Ordering3::Undefined);
  // The exact result -(2^53 + 1) is a tie that rounds to -2^53, outside the Integer range but
  // inline as a double.
  EXPECT_EQ(number_subtract(heap, Value::integer(-kMaxSafeInteger), Value::integer(2)).tag(), Tag::SmallF64);
}

TEST_F(NumberTest, TypeofTable) {
  EXPECT_EQ(typeof_value(heap, Value::undefined()), Value::heap(Tag::String, 253));
  EXPECT_EQ(text(typeof_value(heap, Value::null())), "object");
  EXPECT_EQ(text(typeof_value(heap, Value::heap(Tag::BoundFunction, 1))), "function");
  EXPECT_EQ(text(typeof_value(heap, Value::small_bigint(1))), "bigint");
  // The pushes get handles 1, 2 and 3. Proxy 2 targets proxy 1, which targets an object, so typeof
  // follows the chain to "object". Proxy 3 targets a function. The absent second field of both
  // doesn't matter to typeof.
  heap.push(ProxyRecord{Object::make(Tag::Object, 1), Object::make(Tag::Object, 1)});
  heap.push(ProxyRecord{Object::make(Tag::Proxy, 1), Object::none()});
  heap.push(ProxyRecord{Object::make(Tag::BuiltinFunction, 1), Object::none()});
  EXPECT_EQ(text(typeof_value(heap, Value::heap(Tag::Proxy, 2))), "object");
  EXPECT_EQ(text(typeof_value(heap, Value::heap(Tag::Proxy, 3))), "function");
}

TEST_F(NumberTest, TextMatchesPythonOracle) {
  std::ifstream in(QM_SOURCE_DIR "/kelvo-safe/kelvo_vm/tests/number_text_golden.txt");
  ASSERT_TRUE(in);
  std::string line;
  int checked = 0;
  while (std::getline(in, line)) {
    // Fields are split at whitespace. S holds the bits in hex and the decimal text, F the bits, a
    // digit count and the fixed text, P a text and the bits it must parse to.
    std::istringstream s(line);
    std::string kind, a, b, c;
    s >> kind >> a >> b;
    if (kind == "S") {
      double x = f64_of(std::stoull(a, nullptr, 16));
      ASSERT_EQ(number_to_decimal_text(x).text(), b) << line;
    } else if (kind == "F") {
      s >> c;
      double x = f64_of(std::stoull(a, nullptr, 16));
      ASSERT_EQ(number_to_fixed_string(x, std::stoi(b)), c) << line;
    } else if (kind == "P") {
      ASSERT_EQ(std::bit_cast<std::uint64_t>(string_to_f64(a)), std::stoull(b, nullptr, 16)) << line;
    }
    ++checked;
  }
  // Keeps the test from passing on a truncated golden file.
  EXPECT_GT(checked, 7000);
}

TEST_F(NumberTest, ToStringValuesAndRadix) {
  // "-1234567" is eight bytes and lands on the heap, while the seven bytes of "1234567" still fit
  // a SmallString.
  EXPECT_EQ(number_to_string_value(heap, Value::integer(-1234567)).tag(), Tag::String);
  EXPECT_EQ(text(number_to_string_value(heap, Value::integer(-123456))), "-123456");
  EXPECT_EQ(text(number_to_string_value(heap, kNegativeZero)), "0");
  EXPECT_EQ(text(property_key_to_string_value(heap, PropertyKey::integer(10000000))), "10000000");
  EXPECT_EQ(property_key_to_string_value(heap, PropertyKey::integer(1234567)).tag(), Tag::SmallString);
  EXPECT_EQ(integer_to_radix_text(255, 16), "ff");
  EXPECT_EQ(integer_to_radix_text(0, 2), "0");
  EXPECT_EQ(integer_to_radix_text(-35, 36), "-z");
  EXPECT_EQ(number_to_radix_text(16, -255.5), "-ff.8");
  EXPECT_EQ(number_to_radix_text(2, 0.5), "0.1");
  EXPECT_EQ(number_to_radix_text(2, std::ldexp(1.0, 60)), "1" + std::string(60, '0'));
  EXPECT_EQ(number_to_radix_text(10, -0.0), "0");
  // Only a prefix is compared: 0.1 in base 3 repeats as 0.00220022 and so on.
  EXPECT_EQ(number_to_radix_text(3, 0.1).substr(0, 8), "0.002200");
  EXPECT_EQ(text(number_to_fixed_text(heap, kNegativeZero, 2)), "0.00");
  Value args[] = {Value::integer(101)};
  // 101 is above the limit of 100 digits, so the fast path declines. With no argument the digit
  // count is 0, and 1.5 becomes "2".
  EXPECT_FALSE(number_to_fixed_fast(heap, Value::small_f64(1.5), args));
  EXPECT_EQ(text(*number_to_fixed_fast(heap, Value::small_f64(1.5), {})), "2");
}

TEST_F(NumberTest, StringToNumberGrammar) {
  // The literal after \xA0 is split because a hex escape would swallow the digits 12 as well. The
  // bytes around 12 are a no-break space and a line separator, both trimmed as white space.
  struct Case { const char* text; double expected; } cases[] = {
      {"", 0}, {"   ", 0}, {" 12 ", 12}, {"\xC2\xA0" "12\xE2\x80\xA8", 12}, {"0x1F", 31}, {"0X1f", 31}, {"0o17", 15},
      {"0b101", 5}, {"0xFFFFFFFF", 4294967295.0}, {"0x100000000", 4294967296.0}, {"1e400", INFINITY}, {".5", 0.5},
      {"5.", 5}, {"+.5e1", 5}, {"Infinity", INFINITY}, {"-Infinity", -INFINITY}, {"+Infinity", INFINITY}};
  for (const Case& c : cases) EXPECT_EQ(string_to_f64(c.text), c.expected) << c.text;
  // Radix prefixes take no sign, the word Infinity is case-sensitive, and digit separators are
  // refused. The last entry is a lone surrogate in three bytes.
  const char* nans[] = {"1 2", "0x", "0x+1", "0x-1", "-0x10", "00x1", "0b102", "infinity", "INFINITY", "Infinityx",
                        "1_000", "12px", "+-1", "1e", "e5", "1.2.3", ".", "\xED\xA0\x80"};
  for (const char* t : nans) EXPECT_TRUE(std::isnan(string_to_f64(t))) << t;
  // Underflow keeps the sign, giving -0. EXPECT_EQ against 0 couldn't see that, hence signbit.
  EXPECT_TRUE(std::signbit(string_to_f64("-1e-400")));
  EXPECT_TRUE(std::signbit(string_to_f64("-0.0e0")));
  EXPECT_FALSE(std::signbit(string_to_f64("0e5")));
  EXPECT_EQ(string_to_number(heap, string_from_text(heap, "0xFFFFFFFF")), Value::integer(4294967295));
  EXPECT_EQ(string_to_number(heap, Value::small_string(*SmallString::from_text("-0"))), kNegativeZero);
  // Twenty F digits are 2^80 - 1, which rounds to 2^80.
  EXPECT_EQ(string_to_f64("0x" + std::string(20, 'F')), 1.2089258196146292e24);
}

}  // namespace
}  // namespace kelvo
