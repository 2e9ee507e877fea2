/*
 * Checks what reaches the script as theme colours and safe-area insets. Unfit colours are dropped
 * without affecting the others, and the results are compared in order.
 */
#include "widget-sandbox/sdk_policy/theme_params.h"

#include <gtest/gtest.h>

#include <limits>

namespace sandbox {
namespace {

TEST(ThemeParams, KeepsOnlyKnownSevenByteColoursLowered) {
  // Where bg_color is given twice with valid colours, the first one is expected, unlike the
  // storage scopes, which keep the last. "#12345g" has the right length but a non-hex digit, and
  // "#123456 " is one byte too long.
  const StringMap in = {{"button_color", "#0a0B0c"}, {"text_color", "#fff"},     {"foo_color", "#000000"},
                        {"hint_color", "#12345g"},   {"link_color", "123456"},    {"header_bg_color", "#123456 "},
                        {"bg_color", "#FFFFFF"},     {"bg_color", "#000000"},     {"accent_text_color", "#ABCDEF"}};
  const StringMap expected = {{"bg_color", "#ffffff"}, {"button_color", "#0a0b0c"}, {"accent_text_color", "#abcdef"}};
  EXPECT_EQ(filter_theme_params(in), expected);
  EXPECT_EQ(filter_theme_params({}), StringMap{});
}

TEST(ThemeParams, JsonFollowsTheFixedKeyOrder) {
  const StringMap in = {{"button_color", "#000001"}, {"bg_color", "#000002"}, {"foo", "#000003"}};
  EXPECT_EQ(json_to_string(theme_params_json(in)), R"({"bg_color":"#000002","button_color":"#000001"})");
  EXPECT_EQ(json_to_string(theme_params_json({})), "{}");
}

TEST(ThemeParams, SafeAreaJsonWritesNonFiniteAsZero) {
  const double nan = std::numeric_limits<double>::quiet_NaN();
  const double inf = std::numeric_limits<double>::infinity();
  // Finite values pass through, fractions included.
  EXPECT_EQ(json_to_string(safe_area_json(SafeArea{1, 2.5, 34, -inf, nan, inf})),
            R"({"top":1,"right":2.5,"bottom":34,"left":0,"cornerLeft":0,"cornerRight":0})");
}

}  // namespace
}  // namespace sandbox
