// The global number functions, URI coding, escape and unescape, called as
// builtin behaviours with their arguments.
#include <cmath>
#include <string>
#include <vector>

#include "kelvo-safe/kelvo_vm/ecmascript/builtins/behaviour.h"
#include "kelvo-safe/kelvo_vm/ecmascript/builtins/global_object/number_functions.h"
#include "kelvo-safe/kelvo_vm/ecmascript/types/language/number.h"
#include "kelvo-safe/kelvo_vm/engine/rootable/scoped.h"
#include "kelvo-safe/kelvo_vm/tests/full_realm_fixture.h"

namespace kelvo::testing_support {
namespace {

namespace b = behaviours;

// Each test calls a builtin directly and compares one string, because call() folds the value, its
// representation and a possible throw into text. A table row can therefore expect a number, a
// string or an error in the same column.
class GlobalFunctionsTest : public FullRealmTest {
 protected:
  // The result as text: numbers as ToString gives them ("-0" for negative
  // zero, "int:" before Integer values), strings quoted, throws as
  // "<kind>:<message>".
  std::string call(PlainBehaviour f, std::vector<Value> args) {
    // An empty vector gives an argument list of size zero, which is how the tests express a call
    // with no arguments at all.
    Completion<Value> r = f(a, Value::undefined(), ArgumentsList(args.data(), args.size()));
    if (r.is_throw()) return thrown(r);
    Value v = r.value();
    if (v.is_number()) {
      double d = number_to_f64(heap, v);
      // Both zeros compare equal to 0 and ToString prints "0" for either, so the sign bit is read
      // before the conversion to text would lose it.
      if (d == 0 && std::signbit(d)) return "-0";
      // The prefix pins the representation as well as the value: 2^53 - 1 is expected as
      // "int:9007199254740991", while 9007199254740992 is expected without a prefix.
      return (v.tag() == Tag::Integer ? "int:" : "") + text(number_to_string_value(heap, v));
    }
    // The quotes keep a string result apart from the other outcomes, so the string "true" cannot
    // pass for the boolean.
    if (v.is_string()) return "'" + text(v) + "'";
    if (v == Value::boolean(true)) return "true";
    if (v == Value::boolean(false)) return "false";
    // Null, undefined and objects all end here, so a test that cares about one of them has to
    // compare the Value itself.
    return "other";
  }
  Value num(double d) { return number_from_f64(heap, d); }
};

TEST_F(GlobalFunctionsTest, IsNaNAndIsFiniteConvertWithToNumber) {
  EXPECT_EQ(call(&b::isNaN, {str("abc")}), "true");
  // The empty string converts to 0, which is a number and finite.
  EXPECT_EQ(call(&b::isNaN, {str("")}), "false");
  // A missing argument reads as undefined, and that converts to NaN.
  EXPECT_EQ(call(&b::isNaN, {}), "true");
  EXPECT_EQ(call(&b::isNaN, {num(1.5)}), "false");
  EXPECT_EQ(call(&b::isFinite, {str("12")}), "true");
  EXPECT_EQ(call(&b::isFinite, {num(INFINITY)}), "false");
  EXPECT_EQ(call(&b::isFinite, {kNaN}), "false");
  EXPECT_EQ(call(&b::isFinite, {num(-2.5)}), "true");
  // ToNumber throws for a BigInt instead of converting it. Only the kind in front of the colon is
  // compared, so the message wording is left open.
  EXPECT_EQ(call(&b::isNaN, {Value::small_bigint(1)}).substr(0, 2), "6:");
  EXPECT_EQ(call(&b::isFinite, {Value::small_bigint(1)}).substr(0, 2), "6:");
}

// Parsing keeps the longest prefix that is still a decimal literal. "-.5e-3x" gives -0.0005, "1e+"
// falls back to 1 because an exponent without digits is not part of the number, and "0x10" stops
// at the x and gives 0.
TEST_F(GlobalFunctionsTest, ParseFloatTakesTheLongestDecimalPrefix) {
  struct Case {
    // Literals such as "\xBF" "7" are split because a C++ hex escape takes every hex digit that
    // follows, so a joined 7 would become part of the escape. The rows show U+FEFF and U+1680
    // skipped as white space, but not U+0085.
    std::string input, expected;
  } cases[] = {
      {"  3.14abc", "3.14"}, {".5", "0.5"}, {"5.", "int:5"}, {".", "NaN"}, {"+.", "NaN"}, {"-", "NaN"},
      {"-.5e-3x", "-0.0005"}, {"1e", "int:1"}, {"1e+", "int:1"}, {"1E2", "int:100"}, {"2e-x", "int:2"},
      {"-0", "-0"}, {"-0.0e7", "-0"}, {"Infinityx", "Infinity"}, {"-Infinity", "-Infinity"},
      {"+Infinity", "Infinity"}, {"infinity", "NaN"}, {"+Infinit", "NaN"}, {"0x10", "int:0"},
      {"\xEF\xBB\xBF" "7", "int:7"}, {"\xE1\x9A\x80" "7", "int:7"}, {"\xC2\x85" "7", "NaN"},
      {"\t\n\v\f\r \xC2\xA0\xE2\x80\xA8" "8", "int:8"}, {"1.7976931348623159e308", "Infinity"},
      {"0.1000000000000000055511151231257827", "0.1"}, {"5e-324", "5e-324"}, {"", "NaN"},
  };
  for (const Case& c : cases) EXPECT_EQ(call(&b::parseFloat, {str(c.input)}), c.expected) << c.input;
  // The missing argument becomes the text "undefined", which has no numeric prefix; "Infinity" is
  // the only word accepted.
  EXPECT_EQ(call(&b::parseFloat, {}), "NaN");
  EXPECT_EQ(call(&b::parseFloat, {Value::integer(-12)}), "int:-12");
}

// The radix goes through ToInt32, so 4294967306 (2^32 + 10) and -4294967286 (-2^32 + 10) both mean
// 10, and 2.9 means 2, where "12" stops after the 1. NaN becomes 0, which selects the default. A
// 0x prefix is dropped only for radix 0 or 16; with radix 10 "0x1F" ends at the x and gives 0.
TEST_F(GlobalFunctionsTest, ParseIntRadixRulesAndWidthPaths) {
  struct Case {
    std::string input;
    // Kept as a Value so that rows can pass undefined, NaN and fractional or oversized doubles,
    // not just integers.
    Value radix;
    // Long inputs must round once, to nearest with ties to even: 9007199254740993 goes down to
    // ...992 and 9007199254740995 up to ...996. The last row is 2^154 + 2^101 + 1. The 2^101 is
    // exactly half a unit in the last place, so the final 1, far below it, decides that the result
    // rounds up.
    std::string expected;
  } cases[] = {
      {"  -42px", Value::undefined(), "int:-42"},
      {"0x1F", Value::undefined(), "int:31"},
      {"0x1F", Value::integer(16), "int:31"},
      {"0X1f", Value::integer(0), "int:31"},
      {"0x1F", Value::integer(10), "int:0"},
      {"0x", Value::undefined(), "NaN"},
      {"-0x10", Value::undefined(), "int:-16"},
      {"12", Value::integer(1), "NaN"},
      {"12", Value::integer(37), "NaN"},
      {"12", Value::integer(0), "int:12"},
      {"12", num(4294967306.0), "int:12"},
      {"12", num(-4294967286.0), "int:12"},
      {"12", num(2.9), "int:1"},
      {"12", kNaN, "int:12"},
      {"-0", Value::undefined(), "-0"},
      {"-0000000000000000", Value::undefined(), "-0"},
      {"-0000000000000000000000000000000", Value::undefined(), "-0"},
      {"", Value::undefined(), "NaN"},
      {"+", Value::undefined(), "NaN"},
      {"zz", Value::integer(36), "int:1295"},
      {"ZZ", Value::integer(35), "NaN"},
      {"777", Value::integer(8), "int:511"},
      {"\xE3\x80\x80" "9", Value::undefined(), "int:9"},
      {"\xC2\x85" "9", Value::undefined(), "NaN"},
      {std::string(53, '1'), Value::integer(2), "int:9007199254740991"},
      {std::string(54, '1'), Value::integer(2), "18014398509481984"},
      {"9007199254740993", Value::undefined(), "9007199254740992"},
      {"9007199254740995", Value::undefined(), "9007199254740996"},
      {"123456789012345678901234567890", Value::undefined(), "1.2345678901234568e+29"},
      {"-123456789012345678901234567890", Value::undefined(), "-1.2345678901234568e+29"},
      {"fffffffffffff", Value::integer(16), "int:4503599627370495"},
      {"1fffffffffffff", Value::integer(16), "int:9007199254740991"},
      {"1" + std::string(400, '0'), Value::undefined(), "Infinity"},
      {"-1" + std::string(400, '0'), Value::undefined(), "-Infinity"},
      {"1" + std::string(200, '0'), Value::integer(2), "1.6069380442589903e+60"},
      {"1" + std::string(52, '0') + "1" + std::string(100, '0') + "1", Value::integer(2),
       "2.2835963083295363e+46"},
  };
  for (const Case& c : cases) {
    // The label is cut to 40 characters because some inputs run to 400 digits.
    EXPECT_EQ(call(&b::parseInt, {str(c.input), c.radix}), c.expected) << c.input.substr(0, 40);
  }
  // The text "null" is read in base 36 with digits 23, 30, 21, 21: 1073088 + 38880 + 756 + 21 =
  // 1112745.
  EXPECT_EQ(call(&b::parseInt, {Value::null(), Value::integer(36)}), "int:1112745");
  EXPECT_EQ(call(&b::parseInt, {Value::undefined()}), "NaN");
  EXPECT_EQ(call(&b::parseInt, {}), "NaN");
  // From the text "false" only "fa" is valid in base 16, which is 250.
  EXPECT_EQ(call(&b::parseInt, {Value::boolean(false), Value::integer(16)}), "int:250");
  // ToString gives "1e+21", and parsing stops at the e.
  EXPECT_EQ(call(&b::parseInt, {num(1e21)}), "int:1");
  EXPECT_EQ(call(&b::parseInt, {Value::integer(-77), Value::integer(10)}), "int:-77");
  EXPECT_EQ(call(&b::parseInt, {str("11"), Value::small_bigint(2)}).substr(0, 2), "6:");
}

// The string argument converts before the radix, and a throw of either
// conversion comes back unchanged.
std::string conversion_log;
// A native behaviour is a plain function pointer and cannot capture, so the call order is recorded
// in the file-level log, which the test clears before each call it checks.
Completion<Value> string_to_string(Agent& agent, Value, ArgumentsList) {
  conversion_log += "s";
  return string_from_static(agent.heap, "ff");
}
Completion<Value> radix_value_of(Agent&, Value, ArgumentsList) {
  conversion_log += "r";
  return Value::integer(16);
}
// Throws a plain integer, so the test can recognise the very same value when it comes back.
Completion<Value> throws_seven(Agent&, Value, ArgumentsList) { return Thrown{Value::integer(7)}; }

TEST_F(GlobalFunctionsTest, ParseIntConvertsTheStringFirst) {
  Object s = object();
  put(s, "toString", native(&string_to_string).value());
  Object r = object();
  put(r, "valueOf", native(&radix_value_of).value());
  // The conversions call script-visible functions, which may collect: the
  // objects used again are rooted and read back after each call.
  RootScope scope(a);
  // Only r is rooted here, as s is not used after the first call.
  ScopedIndex r_root = scoped_root_object(a, r);
  conversion_log.clear();
  // "ff" in radix 16 is 255, so both converted values are seen to be used.
  EXPECT_EQ(call(&b::parseInt, {s.value(), r.value()}), "int:255");
  EXPECT_EQ(conversion_log, "sr");
  Object bad = object();
  put(bad, "toString", native(&throws_seven).value());
  put(bad, "valueOf", native(&throws_seven).value());
  ScopedIndex bad_root = scoped_root_object(a, bad);
  std::vector<Value> args = {bad.value(), scoped_object_get(a, r_root).value()};
  conversion_log.clear();
  // Called without call(), so that the thrown Value can be compared directly.
  Completion<Value> thrown_string = b::parseInt(a, Value::undefined(), ArgumentsList(args.data(), 2));
  ASSERT_TRUE(thrown_string.is_throw());
  EXPECT_EQ(thrown_string.error().value, Value::integer(7));
  // An empty log shows that the radix was not converted once the string conversion had thrown.
  EXPECT_EQ(conversion_log, "");
  // The string now converts without trouble, so the throw can only come from the radix.
  std::vector<Value> args2 = {str("1"), scoped_object_get(a, bad_root).value()};
  Completion<Value> thrown_radix = b::parseInt(a, Value::undefined(), ArgumentsList(args2.data(), 2));
  ASSERT_TRUE(thrown_radix.is_throw());
  EXPECT_EQ(thrown_radix.error().value, Value::integer(7));
}

TEST_F(GlobalFunctionsTest, UriCodingAndEscapeTables) {
  const std::string lone = "\xED\xA0\x80";         // U+D800 alone
  const std::string emoji = "\xF0\x9F\x98\x80";   // U+1F600
  // In the decoding rows, length is checked before content and counted in code units: "%" plus the
  // euro sign is too short, but one more x makes it a bad digit. Likewise "%C3A9" is
  // non-terminated, while "%C3A9Z" is long enough to report the missing percent sign.
  struct Case {
    PlainBehaviour f;
    // decodeURI leaves "%3B" encoded, letter case included, because a semicolon is reserved there.
    // Overlong forms, surrogates and values above U+10FFFF are rejected as UTF-8. escape works on
    // UTF-16 units, so the emoji becomes two %u groups, and unescape joins them again but copies
    // malformed groups unchanged.
    std::string input, expected;
  } cases[] = {
      {&b::encodeURIComponent, "a b", "'a%20b'"},
      {&b::encodeURIComponent, "\xE2\x82\xAC", "'%E2%82%AC'"},
      {&b::encodeURIComponent, ";/?", "'%3B%2F%3F'"},
      {&b::encodeURIComponent, "-_.!~*'()Az9", "'-_.!~*'()Az9'"},
      {&b::encodeURI, ";/?#:@&=+$,", "';/?#:@&=+$,'"},
      {&b::encodeURI, "a b\x7F", "'a%20b%7F'"},
      {&b::encodeURI, "x" + lone, "7:ill-formed Unicode string"},
      {&b::encodeURIComponent, emoji, "'%F0%9F%98%80'"},
      {&b::decodeURIComponent, "%e2%82%ac", "'\xE2\x82\xAC'"},
      {&b::decodeURIComponent, "%3B", "';'"},
      {&b::decodeURI, "%3B", "'%3B'"},
      {&b::decodeURI, "%3b", "'%3b'"},
      {&b::decodeURI, "%41", "'A'"},
      {&b::decodeURI, "%F0%9F%98%80x", "'" + emoji + "x'"},
      {&b::decodeURIComponent, "%", "7:invalid escape character found"},
      {&b::decodeURIComponent, "%4", "7:invalid escape character found"},
      {&b::decodeURIComponent, "%\xE2\x82\xAC", "7:invalid escape character found"},
      {&b::decodeURIComponent, "%\xE2\x82\xACx", "7:invalid hexadecimal digit found"},
      {&b::decodeURIComponent, "%G0", "7:invalid hexadecimal digit found"},
      {&b::decodeURIComponent, "%80", "7:invalid escaped character found"},
      {&b::decodeURIComponent, "%F8%80%80%80%80", "7:invalid escaped character found"},
      {&b::decodeURIComponent, "%C3", "7:non-terminated escape character found"},
      {&b::decodeURIComponent, "%C3%A", "7:non-terminated escape character found"},
      {&b::decodeURIComponent, "%C3A9", "7:non-terminated escape character found"},
      {&b::decodeURIComponent, "%C3A9Z", "7:escape characters must be preceded with a % sign"},
      {&b::decodeURIComponent, "%C3%G9", "7:invalid hexadecimal digit found"},
      {&b::decodeURIComponent, "%C3%28", "7:invalid UTF-8 encoding found"},
      {&b::decodeURIComponent, "%ED%A0%80", "7:invalid UTF-8 encoding found"},
      {&b::decodeURIComponent, "%C0%80", "7:invalid UTF-8 encoding found"},
      {&b::decodeURIComponent, "%E0%80%80", "7:invalid UTF-8 encoding found"},
      {&b::decodeURIComponent, "%F4%90%80%80", "7:invalid UTF-8 encoding found"},
      {&b::decodeURIComponent, "%F4%8F%BF%BF", "'\xF4\x8F\xBF\xBF'"},
      {&b::decodeURIComponent, lone + "%41", "'" + lone + "A'"},
      {&b::escape, "a b", "'a%20b'"},
      {&b::escape, "\xC3\xA9", "'%E9'"},
      {&b::escape, "\xE2\x82\xAC", "'%u20AC'"},
      {&b::escape, emoji, "'%uD83D%uDE00'"},
      {&b::escape, lone, "'%uD800'"},
      {&b::escape, "@*_+-./", "'@*_+-./'"},
      {&b::unescape, "%u20AC", "'\xE2\x82\xAC'"},
      {&b::unescape, "%U20AC", "'%U20AC'"},
      {&b::unescape, "%E9", "'\xC3\xA9'"},
      {&b::unescape, "%uD83D%uDE00", "'" + emoji + "'"},
      {&b::unescape, "%uD83D", "'\xED\xA0\xBD'"},
      {&b::unescape, "%", "'%'"},
      {&b::unescape, "%4", "'%4'"},
      {&b::unescape, "%zz", "'%zz'"},
      {&b::unescape, "a%u00", "'a%u00'"},
      {&b::unescape, "%u004", "'%u004'"},
      {&b::unescape, "x%41%u0042y%", "'xABy%'"},
  };
  for (const Case& c : cases) {
    // Looks up the builtin's name from its function pointer, so that a failure in this shared
    // table says which function the row called.
    std::string shown = builtin_behaviour_info(stored_plain(c.f))->qualified_name.data();
    EXPECT_EQ(call(c.f, {str(c.input)}), c.expected) << shown << " of " << c.input;
  }
}

TEST_F(GlobalFunctionsTest, UnchangedTextsComeBackAsTheArgumentItself) {
  Value long_text = str("plain-text-without-anything-to-change");
  // escape is not in this list; its results are checked only as text.
  for (PlainBehaviour f : {&b::encodeURI, &b::encodeURIComponent, &b::decodeURI, &b::decodeURIComponent,
                           &b::unescape}) {
    std::vector<Value> args = {long_text};
    Completion<Value> r = f(a, Value::undefined(), ArgumentsList(args.data(), 1));
    ASSERT_FALSE(r.is_throw());
    // Compares the Value itself, not its text as call() would.
    EXPECT_EQ(r.value(), long_text);
  }
  EXPECT_EQ(call(&b::encodeURIComponent, {}), "'undefined'");
  EXPECT_EQ(call(&b::escape, {Value::integer(-1)}), "'-1'");
}

}  // namespace
}  // namespace kelvo::testing_support
