// The fast paths of builtin calls and instanceof: their answers agree with
// the builtins, and every argument they cannot treat without conversions or
// user code declines.
#include <cmath>
#include <string>
#include <vector>

#include "kelvo-safe/kelvo_vm/ecmascript/builtins/behaviour.h"
#include "kelvo-safe/kelvo_vm/ecmascript/builtins/fast_paths.h"
#include "kelvo-safe/kelvo_vm/ecmascript/types/language/number.h"
#include "kelvo-safe/kelvo_vm/tests/full_realm_fixture.h"

namespace kelvo::testing_support {
namespace {

class BuiltinFastPathsTest : public FullRealmTest {
 protected:
  std::optional<Value> fast(std::uint8_t id, std::vector<Value> args, Value this_value = Value::undefined()) {
    return builtin_fast_path_call(id, a, this_value, args);
  }
  // The fast answer as ToString shows it ("-0" for negative zero), or
  // "declined".
  std::string shown(std::optional<Value> v) {
    if (!v) return "declined";
    if (v->is_number() && number_to_f64(heap, *v) == 0 && std::signbit(number_to_f64(heap, *v))) return "-0";
    if (*v == kTrue) return "true";
    if (*v == kFalse) return "false";
    if (v->is_string()) return text(*v);
    return text(number_to_string_value(heap, *v));
  }
  Value num(double d) { return number_from_f64(heap, d); }
};

TEST_F(BuiltinFastPathsTest, NumberRowsAnswerOrDecline) {
  struct Case {
    std::uint8_t id;
    std::vector<Value> args;
    std::string expected;
  } cases[] = {
      {0, {num(-2.5)}, "2.5"},       {1, {num(-0.5)}, "-0"},      {2, {num(-0.5)}, "-1"},
      {2, {Value::integer(7)}, "7"}, {2, {}, "declined"},         {3, {Value::integer(1), num(2.5)}, "2.5"},
      {3, {}, "-Infinity"},          {4, {Value::integer(1), kNaN}, "NaN"},
      {5, {num(2.5)}, "3"},          {5, {num(-2.5)}, "-2"},      {6, {num(-3)}, "-1"},
      {7, {Value::integer(9)}, "3"}, {8, {num(-1.7)}, "-1"},      {9, {Value::integer(0)}, "0"},
      {10, {Value::integer(0)}, "1"}, {11, {Value::integer(2), Value::integer(10)}, "1024"},
      {11, {Value::integer(2)}, "declined"}, {16, {num(INFINITY)}, "false"}, {16, {}, "false"},
      {17, {num(5.0)}, "true"},      {17, {num(5.5)}, "false"},   {18, {kNaN}, "true"},
      {18, {Value::integer(3)}, "false"}, {19, {num(9007199254740992.0)}, "false"},
      {19, {num(9007199254740991.0)}, "true"}, {22, {}, ""},      {22, {Value::integer(-5)}, "-5"},
      {23, {}, "0"},                 {23, {Value::null()}, "0"},  {23, {Value::small_bigint(1)}, "declined"},
      {36, {Value::integer(1)}, "declined"},
  };
  for (const Case& c : cases) EXPECT_EQ(shown(fast(c.id, c.args)), c.expected) << int(c.id);
  // Conversions decline: Math.max(1, "2"), isNaN("x"), Math.abs of an object.
  EXPECT_FALSE(fast(3, {Value::integer(1), str("2")}));
  EXPECT_FALSE(fast(14, {str("x")}));
  EXPECT_FALSE(fast(0, {object().value()}));
  EXPECT_FALSE(fast(22, {object().value()}));
  EXPECT_EQ(text(*fast(22, {str("abc")})), "abc");
}

// isNaN and isFinite give what the builtins give, inside and outside the
// Integer range.
TEST_F(BuiltinFastPathsTest, PredicatesAgreeWithTheBuiltins) {
  std::vector<Value> values = {Value::integer(0), Value::integer(-7), num(-0.0), num(1.5), kNaN, num(INFINITY),
                               num(-INFINITY), num(1e300)};
  for (Value v : values) {
    std::vector<Value> args = {v};
    for (auto [id, behaviour] : {std::pair<std::uint8_t, PlainBehaviour>{14, &behaviours::isNaN},
                                 std::pair<std::uint8_t, PlainBehaviour>{15, &behaviours::isFinite}}) {
      Completion<Value> general = behaviour(a, Value::undefined(), ArgumentsList(args.data(), 1));
      ASSERT_FALSE(general.is_throw());
      std::optional<Value> quick = fast(id, args);
      ASSERT_TRUE(quick);
      EXPECT_EQ(*quick, general.value()) << int(id) << " " << number_to_f64(heap, v);
    }
  }
}

TEST_F(BuiltinFastPathsTest, RandomIsXorshift128PlusInTheUnitInterval) {
  agent_seed_random(a, 1, 2);
  // One step by hand: t = 1 ^ (1 << 23); B' = t ^ 2 ^ (t >> 17) ^ (2 >> 26).
  std::uint64_t t = 1 ^ (std::uint64_t(1) << 23);
  std::uint64_t b1 = t ^ 2 ^ (t >> 17) ^ (std::uint64_t(2) >> 26);
  EXPECT_EQ(math_random_next(a), static_cast<double>((b1 + 2) >> 11) * 0x1.0p-53);
  EXPECT_EQ(a.random_state[0], 2u);
  for (int i = 0; i < 1000; ++i) {
    double d = number_to_f64(heap, *fast(12, {}));
    ASSERT_TRUE(d >= 0 && d < 1);
  }
}

}  // namespace
}  // namespace kelvo::testing_support
