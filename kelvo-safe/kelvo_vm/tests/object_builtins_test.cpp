// DeletePropertyOrThrow over a plain object.
#include <gtest/gtest.h>

#include "kelvo-safe/kelvo_vm/ecmascript/builtins/fundamental_objects/object_prototype.h"
#include "kelvo-safe/kelvo_vm/tests/full_realm_fixture.h"

namespace kelvo {
namespace {

using testing_support::FullRealmTest;

class DeletePropertyOrThrowTest : public FullRealmTest {};

TEST_F(DeletePropertyOrThrowTest, RefusesOnlyNonConfigurableProperties) {
  Object o = object();
  put(o, "open", Value::integer(1));
  AllocResult<bool> fixed =
      ordinary_define_own_property(a, o, key("fixed"), PropertyDescriptor::data(Value::integer(2), true, true, false));
  ASSERT_TRUE(fixed.ok() && fixed.value());
  EXPECT_EQ(thrown(delete_property_or_throw(a, o, key("open"))), "ok");
  EXPECT_EQ(thrown(delete_property_or_throw(a, o, key("absent"))), "ok");
  EXPECT_EQ(thrown(delete_property_or_throw(a, o, key("fixed"))), "6:Failed to delete property");
  EXPECT_EQ(own_keys(o), std::vector<std::string>{"fixed"});
}

}  // namespace
}  // namespace kelvo
