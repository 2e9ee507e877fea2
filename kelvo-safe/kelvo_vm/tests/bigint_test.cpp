/*
 * Drives the BigInt operations directly on a test agent, with no script involved. Operands usually
 * begin as decimal text, which the fixture parses into values; results and thrown errors are
 * turned back into text, so one string comparison covers both outcomes. Other checks look at the
 * value's tag, because a number that fits the inline form must come back as SmallBigInt even when
 * a heap operand produced it. The remaining tests cover heap counters, the size limit, step
 * charges, and a file of expected results read line by line.
 */
#include <gtest/gtest.h>

#include <fstream>
#include <sstream>

#include "kelvo-safe/kelvo_vm/ecmascript/types/language/bigint.h"
#include "kelvo-safe/kelvo_vm/ecmascript/types/language/string.h"
#include "kelvo-safe/kelvo_vm/tests/test_support.h"

namespace kelvo {
namespace {

using testing_support::make_test_agent;
using testing_support::TestHostHooks;

class BigIntTest : public ::testing::Test {
 protected:
  TestHostHooks hooks;
  // The agent is given a pointer to hooks, so hooks is declared first: members are built in
  // declaration order and destroyed in reverse, and the hooks outlive the agent.
  std::unique_ptr<Agent> agent_ = make_test_agent(&hooks);
  Agent& a = *agent_;

  // Parses through string_to_big_int, so every test using this helper also depends on that parser.
  // A throw is recorded as a test failure, but the test goes on with a default Value.
  Value big(std::string_view text) {
    auto r = string_to_big_int(a, string_from_text(a.heap, text));
    EXPECT_FALSE(r.is_throw()) << text;
    return r.is_throw() ? Value() : r.value();
  }
  std::string text(Value v) {
    auto r = bigint_to_decimal_string(a, v);
    return std::string(string_bytes(a.heap, r.value()));
  }
  // The error's kind is used as an index into the table of names, so the table must keep the same
  // order as the numeric values of the kinds.
  std::string error_text(Value e) {
    const ErrorRecord& r = a.heap.get(BaseIndex<ErrorRecord>::from_raw(e.handle()));
    static const char* kinds[] = {"Error", "AggregateError", "EvalError", "RangeError", "ReferenceError",
                                  "SyntaxError", "TypeError", "URIError"};
    return std::string(kinds[static_cast<int>(r.kind)]) + ": " + std::string(string_bytes(a.heap, r.message));
  }
  // The decimal result, or the error's kind and message.
  std::string outcome(const Completion<Value>& c) {
    if (c.is_throw()) return error_text(c.error().value);
    return text(const_cast<Completion<Value>&>(c).value());
  }
  // The operator is passed as its raw byte, the same form in which some tests write the codes as
  // plain numbers.
  std::string op(BigIntOperator o, std::string_view x, std::string_view y) {
    return outcome(bigint_binary_operator(a, static_cast<std::uint8_t>(o), big(x), big(y)));
  }
};

TEST_F(BigIntTest, CanonicalKindsAtTheInlineBoundaries) {
  // The inline range is -2^55 to 2^55 - 1. 36028797018963967 is 2^55 - 1 and stays inline, while
  // one more needs the heap; on the negative side -2^55 itself still fits.
  EXPECT_EQ(big("36028797018963967").tag(), Tag::SmallBigInt);
  EXPECT_EQ(big("36028797018963968").tag(), Tag::BigInt);
  EXPECT_EQ(big("-36028797018963968").tag(), Tag::SmallBigInt);
  EXPECT_EQ(big("-36028797018963969").tag(), Tag::BigInt);
  // Results are classified afresh from their size, not from their operands: two inline values can
  // add up to a heap BigInt, and a heap value less one can return to the inline form.
  EXPECT_EQ(bigint_add(a, big("36028797018963967"), big("1")).tag(), Tag::BigInt);
  EXPECT_EQ(bigint_subtract(a, big("36028797018963968"), big("1")).tag(), Tag::SmallBigInt);
  // Code 111 multiplies. 2^55 * -1 = -2^55 is the one case where negating a heap value makes it
  // fit inline. Code 112 divides, and -2^55 / -1 = 2^55 goes the other way, out of the inline
  // range.
  auto m = bigint_binary_operator(a, 111, big("36028797018963968"), big("-1"));
  EXPECT_EQ(m.value(), Value::small_bigint(-(std::int64_t(1) << 55)));
  auto d = bigint_binary_operator(a, 112, big("-36028797018963968"), big("-1"));
  EXPECT_EQ(d.value().tag(), Tag::BigInt);
  Value x = big("-36028797018963968");
  EXPECT_EQ(bigint_binary_operator(a, 112, x, big("1")).value(), x);
  // Adding 0, multiplying by 1 and raising to the power 1 (code 114) are compared as Values and
  // not as decimal text, so the heap operand must come back as an equal Value.
  Value h = big("99999999999999999999");
  EXPECT_EQ(bigint_add(a, h, Value::small_bigint(0)), h);
  EXPECT_EQ(bigint_binary_operator(a, 111, h, Value::small_bigint(1)).value(), h);
  EXPECT_EQ(bigint_binary_operator(a, 114, h, Value::small_bigint(1)).value(), h);
}

TEST_F(BigIntTest, HeapAccounting) {
  std::uint64_t data = a.heap.external_bytes, counter = a.heap.allocation_counter;
  // The value is 2^64, the smallest that needs a second 64-bit digit. The two counters grow by
  // different amounts for the same allocation, so each is checked by its own difference.
  heap_create_bigint(a.heap, numerus::bigint_shift_left(numerus::signed_bigint_from_i64(1), 64));
  EXPECT_EQ(a.heap.external_bytes - data, 8u);
  EXPECT_EQ(a.heap.allocation_counter - counter, 32u);
}

TEST_F(BigIntTest, OperatorEdgeCases) {
  struct Case {
    BigIntOperator op;
    const char* x;
    const char* y;
    const char* expected;
  };
  const std::string p64 = "18446744073709551616";
  // Division truncates toward zero (-7 / 2 = -3) and the remainder takes the dividend's sign, but
  // a right shift rounds down (-7 >> 1 = -4). Shift counts are checked before the value: 0 << 2^64
  // throws, while 0 << 2000000 is 0. A negative count reverses the direction, so 5 << -1048600 is
  // 0. An exponent of 2^32 is refused even for base 1.
  const Case cases[] = {
      {BigIntOperator::Exponential, "18446744073709551616", "0", "1"},
      {BigIntOperator::Exponential, "0", "0", "1"},
      {BigIntOperator::Exponential, "1", "4294967295", "1"},
      {BigIntOperator::Exponential, "1", "4294967296", "RangeError: exponent over bounds"},
      {BigIntOperator::Exponential, "2", "-1", "RangeError: exponent must be positive"},
      {BigIntOperator::Exponential, "2", "1048576", "RangeError: BigInt is too large to allocate"},
      {BigIntOperator::Division, "7", "2", "3"},
      {BigIntOperator::Division, "-7", "2", "-3"},
      {BigIntOperator::Remainder, "7", "-2", "1"},
      {BigIntOperator::Remainder, "-7", "2", "-1"},
      {BigIntOperator::Remainder, "0", "5", "0"},
      {BigIntOperator::Division, "5", "0", "RangeError: Division by zero"},
      {BigIntOperator::Remainder, "5", "0", "RangeError: Division by zero"},
      {BigIntOperator::Division, "0", "0", "RangeError: Division by zero"},
      {BigIntOperator::ShiftRightZeroFill, "5", "1", "TypeError: BigInts have no unsigned right shift, use >> instead"},
      {BigIntOperator::ShiftLeft, "1", "4294967296", "RangeError: BigInt is too large to allocate"},
      {BigIntOperator::ShiftRight, "1", "4294967296", "RangeError: BigInt is too large to allocate"},
      {BigIntOperator::ShiftLeft, "0", "18446744073709551616", "RangeError: BigInt is too large to allocate"},
      {BigIntOperator::ShiftLeft, "1", "1048576", "RangeError: BigInt is too large to allocate"},
      {BigIntOperator::ShiftLeft, "2", "1048575", "RangeError: BigInt is too large to allocate"},
      {BigIntOperator::ShiftLeft, "0", "2000000", "0"},
      {BigIntOperator::ShiftLeft, "5", "-1048600", "0"},
      {BigIntOperator::ShiftLeft, "1", "63", "9223372036854775808"},
      {BigIntOperator::ShiftLeft, "3", "62", "13835058055282163712"},
      {BigIntOperator::ShiftLeft, "-1", "63", "-9223372036854775808"},
      {BigIntOperator::ShiftRight, "-1", "1", "-1"},
      {BigIntOperator::ShiftRight, "-7", "1", "-4"},
      {BigIntOperator::ShiftRight, "-1", "100", "-1"},
      {BigIntOperator::ShiftRight, "5", "100", "0"},
      {BigIntOperator::ShiftRight, "18446744073709551617", "64", "1"},
      {BigIntOperator::ShiftRight, "-18446744073709551617", "64", "-2"},
      {BigIntOperator::BitwiseAnd, "-1", "255", "255"},
      {BigIntOperator::BitwiseOr, "-1", "0", "-1"},
      {BigIntOperator::BitwiseAnd, "18446744073709551616", "1", "0"},
      {BigIntOperator::BitwiseXor, "5", "-1", "-6"},
  };
  for (const Case& c : cases) EXPECT_EQ(op(c.op, c.x, c.y), c.expected) << c.x << " op " << c.y;
  // Code 115 shifts left. 2^54 is still inline and 2^55 is the first power of two that is not.
  EXPECT_EQ(bigint_binary_operator(a, 115, big("1"), big("54")).value().tag(), Tag::SmallBigInt);
  EXPECT_EQ(bigint_binary_operator(a, 115, big("1"), big("55")).value().tag(), Tag::BigInt);
  // Code 120 is the bitwise and. Its heap operand leaves only 0 here, which must be the inline
  // zero.
  EXPECT_EQ(bigint_binary_operator(a, 120, big(p64), big("1")).value(), Value::small_bigint(0));
  // An operator code with no operation stops the process with a fatal message and is not a thrown
  // script error.
  EXPECT_EQ(testing_support::fatal_message([&] { (void)bigint_binary_operator(a, 121, big("1"), big("1")); }),
            "internal error: entered unreachable code: BigInt operator 121");
}

TEST_F(BigIntTest, SizeLimitOfPowersAndShifts) {
  // 2^1048575 has 1048576 bits, exactly the largest size allowed; the exponent 1048576 in the
  // table above needs one bit more and throws.
  auto p = bigint_binary_operator(a, 114, big("2"), big("1048575"));
  ASSERT_FALSE(p.is_throw());
  EXPECT_EQ(bigint_bit_length(a.heap, p.value()), 1048576u);
  // 3^700000 needs about 1.1 million bits, so a base that is not a power of two meets the same
  // limit.
  EXPECT_EQ(outcome(bigint_binary_operator(a, 114, big("3"), big("700000"))), "RangeError: BigInt is too large to allocate");
  auto s = bigint_binary_operator(a, 115, big("1"), big("1048575"));
  EXPECT_EQ(bigint_bit_length(a.heap, s.value()), 1048576u);
  // A count of 2^32 is not accepted, which matches the shift errors above. Negative counts are
  // accepted and keep their sign, leaving the direction to the caller.
  EXPECT_FALSE(bigint_shift_count(numerus::signed_bigint_from_i64(std::int64_t(1) << 32)).accepted);
  ShiftCount c = bigint_shift_count(numerus::signed_bigint_from_i64(-5));
  EXPECT_TRUE(c.accepted);
  EXPECT_EQ(c.count, -5);
}

TEST_F(BigIntTest, PythonDifferential) {
  std::ifstream in(QM_SOURCE_DIR "/kelvo-safe/kelvo_vm/tests/bigint_golden.txt");
  // Without the file the test fails here, before the loop could pass by reading nothing.
  ASSERT_TRUE(in);
  std::string line;
  int n = 0;
  while (std::getline(in, line)) {
    std::istringstream fields(line);
    std::string o, x, y, expected;
    // Each line holds an operator, two operands and the expected result, separated by white space.
    // An expected result of E stands for a throw of whichever kind.
    fields >> o >> x >> y >> expected;
    Value vx = big(x), vy = big(y);
    std::string got;
    // Addition has its own entry point, so it is handled apart and has no row in the operator
    // table below.
    if (o == "+") {
      got = text(bigint_add(a, vx, vy));
    } else {
      static const std::pair<const char*, BigIntOperator> ops[] = {
          {"-", BigIntOperator::Subtraction}, {"*", BigIntOperator::Multiplication}, {"/", BigIntOperator::Division},
          {"%", BigIntOperator::Remainder},   {"**", BigIntOperator::Exponential},   {"<<", BigIntOperator::ShiftLeft},
          {">>", BigIntOperator::ShiftRight}, {"&", BigIntOperator::BitwiseAnd},     {"|", BigIntOperator::BitwiseOr},
          {"^", BigIntOperator::BitwiseXor}};
      // An operator not found in the table leaves this at its zero value, so a new symbol in the
      // file also needs a row above.
      BigIntOperator code{};
      for (auto& [name, c] : ops) {
        if (o == name) code = c;
      }
      auto r = bigint_binary_operator(a, static_cast<std::uint8_t>(code), vx, vy);
      got = r.is_throw() ? "E" : text(r.value());
      // The result kind is canonical.
      if (!r.is_throw()) {
        Value v = r.value();
        // Parsing the result's text again gives the canonical form of the same number, so the two
        // must agree on being inline or on the heap.
        EXPECT_EQ(v.tag() == Tag::SmallBigInt, big(got).tag() == Tag::SmallBigInt) << line;
      }
    }
    EXPECT_EQ(got, expected) << line;
    ++n;
  }
  // A file cut short would otherwise pass with few comparisons made.
  EXPECT_GT(n, 1000);
}

TEST_F(BigIntTest, BudgetCharges) {
  // A 4096-bit decimal text costs (64 + 1)^2 / 128 = 33.
  Value v = bigint_binary_operator(a, 115, big("1"), big("4095")).value();
  EXPECT_EQ(numerus::bigint_decimal_text_cost(4096), 33u);
  // The text's 1,233 digits are charged too, a step per 16 bytes.
  a.step_countdown = 1000;
  (void)bigint_to_decimal_string(a, v);
  // 1233 / 16 is 77 in integer division, so 1000 - 33 - 77 leaves 890 steps.
  EXPECT_EQ(a.step_countdown, 1000u - 33u - 1233u / 16);
  int before = hooks.interrupt_calls;
  // The text cost alone uses up these 33 steps, and the interrupt hook must then be asked exactly
  // once.
  a.step_countdown = 33;
  (void)bigint_to_decimal_string(a, v);
  EXPECT_EQ(hooks.interrupt_calls, before + 1);
  // An interrupt found by the charge is the operation's failure.
  hooks.interrupt = true;
  a.step_countdown = 1;
  Value wide = bigint_binary_operator(a, 115, big("1"), big("8128")).value();
  // Set again so that the division starts with one step left, whatever the shift above used.
  a.step_countdown = 1;
  // The divisor is 0, yet the interruption is reported and not the division error: the charge is
  // made before the divisor is tested.
  EXPECT_EQ(outcome(bigint_binary_operator(a, 112, wide, big("0"))), "Error: Script terminated: interrupted");
  // The arguments are bit lengths. 2047 digits on each side cost 2048 * 2048 / 128 = 32768, and a
  // cost too large for 32 bits stops at 0xFFFFFFFF.
  EXPECT_EQ(bigint_product_cost(64 * 2047, 64 * 2047), 32768u);
  EXPECT_EQ(bigint_product_cost(~0ull, 1), 0xFFFFFFFFu);
}

TEST_F(BigIntTest, StringToBigInt) {
  struct Case {
    const char* in;
    const char* out;
  };
  // Empty and blank text is 0, and U+2028 and U+FEFF are trimmed like blanks. The literal with
  // U+2028 is split because a hex escape would otherwise take in the 7 that follows.
  const Case cases[] = {
      {"", "0"}, {" \t\n", "0"}, {"  12  ", "12"}, {"-0", "0"}, {"+15", "15"}, {"0x1F", "31"}, {"0X1f", "31"},
      {"0b101", "5"}, {"0o17", "15"}, {"000123", "123"}, {"\xE2\x80\xA8" "7\xEF\xBB\xBF", "7"},
  };
  for (const Case& c : cases) EXPECT_EQ(outcome(string_to_big_int(a, string_from_text(a.heap, c.in))), c.out) << c.in;
  // A sign is allowed before decimal digits only, so 0x-1 fails. The message quotes the input
  // untrimmed, blanks included.
  for (const char* bad : {"0x", "-", "+", "1_000", "0x-1", "0x+1", "--1", "+-1", "1n", "1.5", "1e3", "0b2", "12a",
                          " 12a "}) {
    EXPECT_EQ(outcome(string_to_big_int(a, string_from_text(a.heap, bad))),
              std::string("SyntaxError: Cannot convert ") + bad + " to a BigInt");
  }
  // A lone surrogate becomes U+FFFD and is not a digit.
  EXPECT_EQ(outcome(string_to_big_int(a, string_from_text(a.heap, "1\xED\xA0\x80"))),
            "SyntaxError: Cannot convert 1\xEF\xBF\xBD to a BigInt");
  // 262144 hex digits of 4 bits each make exactly 1048576 bits, the largest size allowed.
  std::string f(262144, 'f');
  auto ok = string_to_big_int(a, string_from_text(a.heap, "0x" + f));
  ASSERT_FALSE(ok.is_throw());
  EXPECT_EQ(bigint_bit_length(a.heap, ok.value()), 1048576u);
  // Read before the input string is made, so the bound below covers that string and the error as
  // well.
  std::uint64_t counter = a.heap.allocation_counter;
  EXPECT_EQ(outcome(string_to_big_int(a, string_from_text(a.heap, "0x" + f + "f"))),
            "RangeError: BigInt is too large to allocate");
  EXPECT_LT(a.heap.allocation_counter - counter, 200u);  // refused before parsing: no BigInt record
  // Even at only 3 bits a digit, 349526 digits come to 1048578 bits, just over the limit.
  EXPECT_EQ(outcome(string_to_big_int(a, string_from_text(a.heap, std::string(349526, '9')))),
            "RangeError: BigInt is too large to allocate");
}

TEST_F(BigIntTest, ToBigIntOfPrimitives) {
  EXPECT_EQ(to_big_int(a, kTrue).value(), Value::small_bigint(1));
  EXPECT_EQ(to_big_int(a, kFalse).value(), Value::small_bigint(0));
  // Numbers are refused even when they are whole; booleans convert to 1 and 0, and strings are
  // parsed.
  EXPECT_EQ(outcome(to_big_int(a, Value::integer(1))), "TypeError: Cannot convert Number to BigInt");
  EXPECT_EQ(outcome(to_big_int(a, Value::undefined())), "TypeError: Invalid primitive 'undefined'");
  EXPECT_EQ(outcome(to_big_int(a, Value::null())), "TypeError: Invalid primitive 'null'");
  EXPECT_EQ(outcome(to_big_int(a, Value::heap(Tag::Symbol, 1))), "TypeError: Cannot convert Symbol to BigInt");
  EXPECT_EQ(outcome(to_big_int(a, Value::small_string(*SmallString::from_text("42")))), "42");
}

}  // namespace
}  // namespace kelvo
