#include "widget-sandbox/json/json.h"

#include <gtest/gtest.h>

namespace sandbox {
namespace {
TEST(Json, Placeholder) { EXPECT_TRUE(json_parse("[]").has_value()); }
}  // namespace
}  // namespace sandbox
