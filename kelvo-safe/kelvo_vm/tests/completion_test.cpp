/*
 * Checks that QW_TRY unwraps a value on success and hands a thrown one to the caller as it is.
 */
#include "kelvo-safe/kelvo_vm/engine/completion.h"

#include <gtest/gtest.h>

namespace kelvo {
namespace {

Completion<int> parse(int v) {
  if (v < 0) return Thrown{Value::integer(v)};
  return v * 2;
}

Completion<int> twice(int v) {
  QW_TRY(first, parse(v));
  QW_TRY(second, parse(first));
  return second;
}

TEST(Completion, ThrownValuesPassThroughUnchanged) {
  Completion<int> ok = twice(3);
  ASSERT_FALSE(ok.is_throw());
  EXPECT_EQ(ok.value(), 12);
  // parse(-4) throws at the first step, so nothing is doubled: the error holds -4, not -8.
  Completion<int> bad = twice(-4);
  ASSERT_TRUE(bad.is_throw());
  EXPECT_EQ(bad.error().value, Value::integer(-4));
}

}  // namespace
}  // namespace kelvo
