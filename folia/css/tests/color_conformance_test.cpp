#include <gtest/gtest.h>

#include "folia/css/color.h"
#include "folia/css/tests/conformance.h"

namespace folia::testing {
namespace {

using sandbox::JsonValue;

// The suite's colour result: null, "currentColor" or four channels; `scale`
// is 1 for 0..1 channels and 255 for byte channels (alpha is always 0..1).
SuiteCase color_case(double scale) {
  return [scale](const JsonValue& in) {
    CssTokens list = css_parse_component_values(in.as_string(), parse_mode::kNestedNoWhitespace);
    if (list.size() != 1) return JsonValue();
    auto c = web_color_parse(list[0], nullptr);
    if (!c) return JsonValue();
    if (c->is_current_color) return JsonValue("currentColor");
    return JsonValue(JsonValue::Array{JsonValue(c->r * scale / 255.0), JsonValue(c->g * scale / 255.0),
                                      JsonValue(c->b * scale / 255.0), JsonValue(c->a / 255.0)});
  };
}

// Channels are stored as bytes: a 0..1 value is within half a step of 1/255.
constexpr double kByteTolerance = 0.5 / 255 + 1e-9;

TEST(ColorConformance, Color3) { run_suite("color3.json", "color3.json", color_case(1), kByteTolerance, false); }
TEST(ColorConformance, Hsl) { run_suite("color3_hsl.json", "color3_hsl.json", color_case(1), kByteTolerance, false); }
TEST(ColorConformance, Keywords) {
  run_suite("color3_keywords.json", "color3_keywords.json", color_case(255), kByteTolerance, false);
}

}  // namespace
}  // namespace folia::testing
