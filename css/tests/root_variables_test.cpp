/*
 * Covers the root variables built from theme and safe-area JSON: their defaults, which token
 * values are accepted, how numbers are rounded, and which names are reserved. State tests start
 * from new_root_variable_state, apply JSON to it and read the combined list, which joins theme and
 * safe-area variables. Token tests call the value functions directly, where an empty optional
 * means the input was refused.
 */
#include <gtest/gtest.h>

#include <string>

#include "css/root_variables.h"

namespace css {
namespace {

using sandbox::JsonValue;

// A parse error is recorded as a failure but does not stop the test, which goes on with a default
// JSON value.
JsonValue parse(std::string_view text) {
  std::optional<JsonValue> v = sandbox::json_parse(text);
  EXPECT_TRUE(v) << text;
  return v ? *v : JsonValue();
}

// Returns a pointer into the list, good only until the list changes, or null when the name is
// absent; callers here dereference it unchecked, so they pass only names that must exist.
const std::string* find(const std::vector<RootVariable>& list, std::string_view name) {
  for (const RootVariable& v : list) {
    if (v.name == name) return &v.value;
  }
  return nullptr;
}

TEST(RootVariables, NewStateAndSchemes) {
  RootVariableState s = new_root_variable_state();
  EXPECT_EQ(s.theme.size(), 19u);
  ASSERT_EQ(s.safe_area.size(), 6u);
  for (const RootVariable& v : s.safe_area) EXPECT_EQ(v.value, "0px");
  // The 19 theme variables and the 6 safe-area ones.
  EXPECT_EQ(s.combined.size(), 25u);
  // False means nothing changed: the light scheme gives the same values as a new state.
  EXPECT_FALSE(theme_css_custom_properties(s, parse("{\"colorScheme\":\"light\"}")));
  // Only the exact string "dark" selects the dark defaults.
  for (const char* theme : {"{\"colorScheme\":\"DARK\"}", "{\"colorScheme\":\"Dark\"}", "{\"colorScheme\":true}", "[]"})
    EXPECT_FALSE(theme_css_custom_properties(s, parse(theme))) << theme;
  EXPECT_TRUE(theme_css_custom_properties(s, parse("{\"colorScheme\":\"dark\",\"params\":{\"bg_color\":\"#abc\","
                                                   "\"text_color\":12,\"hint_color\":\"#A1B2C3\"}}")));
  // "#abc" lacks the six digits and the text colour 12 is no string, so both keep the dark
  // default. The hint colour is accepted and put in lower case.
  EXPECT_EQ(*find(s.theme, "--qm-theme-bg-color"), "#212121");
  EXPECT_EQ(*find(s.theme, "--qm-theme-text-color"), "#ffffff");
  EXPECT_EQ(*find(s.theme, "--qm-theme-hint-color"), "#a1b2c3");
  EXPECT_EQ(*find(s.combined, "--qm-color-scheme"), "dark");
  // Values are replaced in place of the old ones, so the count does not grow.
  EXPECT_EQ(s.combined.size(), 25u);
}

TEST(RootVariables, TokenRules) {
  struct Case {
    const char* key;
    const char* json;
    const char* expected;  // null: no token
  } cases[] = {
      {"radius", "10", nullptr},
      {"radius", "\"10px\"", "10px"},
      {"radius", "\"1.5rem\"", "1.5rem"},
      {"height", "\"0\"", "0"},
      {"height", "\"-1px\"", nullptr},
      {"height", "\".5px\"", nullptr},
      {"height", "\"1e2px\"", nullptr},
      {"height", "\"12\"", nullptr},
      {"height", "\"12345px\"", nullptr},
      {"height", "\"1.2345px\"", nullptr},
      {"height", "\"12PX\"", nullptr},
      {"padding", "\"8px 14px 8px 14px\"", "8px 14px 8px 14px"},
      {"padding", "\"8px  14px\"", nullptr},
      {"padding", "\"1px 2px 3px 4px 5px\"", nullptr},
      {"padding", "\" 1px\"", nullptr},
      {"padding", "\"1px \"", nullptr},
      {"pressedOpacity", "\"1.000\"", "1.000"},
      {"pressedOpacity", "\"1.0000\"", nullptr},
      {"pressedOpacity", "\"0.\"", nullptr},
      {"pressedOpacity", "0.7", "0.7"},
      {"pressedOpacity", "0.75", "0.75"},
      {"pressedOpacity", "1.5", nullptr},
      {"pressedOpacity", "0.1234", nullptr},
      {"pressedOpacity", "\"00.5\"", nullptr},
      {"disabledOpacity", "\".5\"", ".5"},
      {"disabledOpacity", "0", "0"},
      {"disabledOpacity", "\"\"", nullptr},
      {"disabledOpacity", "true", nullptr},
      {"bg", "\"#A1B2C3\"", "#a1b2c3"},
      {"text", "\"#abc\"", nullptr},
      {"font", "\"500 14px/1.2 system-ui, sans-serif\"", "500 14px/1.2 system-ui, sans-serif"},
      {"font", "\"italic bold 1.25rem ui-rounded,monospace\"", "italic bold 1.25rem ui-rounded,monospace"},
      {"font", "\"normal normal 14px/20px serif\"", "normal normal 14px/20px serif"},
      {"font", "\"14px Arial\"", nullptr},
      {"font", "\"bold 14px\"", nullptr},
      {"font", "\"14px sans-serif,\"", nullptr},
      {"font", "\"14px cursive\"", nullptr},
      {"font", "\"14px Serif\"", nullptr},
      {"font", "\"050 14px serif\"", nullptr},
      {"font", "\"14.123px serif\"", nullptr},
      {"font", "\"14px serif,  monospace\"", nullptr},
  };
  // The rows pin a strict grammar: units in lower case, no sign, no exponent, no leading point in
  // a length, single spaces between padding parts, and a bare number only when it is "0".
  // Opacities may be JSON numbers or strings between 0 and 1, with at most three decimals. A font
  // must end in a generic family from the accepted ones, so Arial and cursive both fail.
  for (const Case& c : cases) {
    std::optional<std::string> v = theme_token_value(c.key, parse(c.json));
    if (c.expected == nullptr) {
      EXPECT_FALSE(v) << c.key << " " << c.json << " gave " << v.value_or("");
    } else {
      EXPECT_EQ(v.value_or("(none)"), c.expected) << c.key << " " << c.json;
    }
  }
}

TEST(RootVariables, NumberTokens) {
  struct Case {
    const char* json;
    int decimals;
    const char* unit;
    double min, max;
    const char* expected;
  } cases[] = {
      {"15", 2, "px", 8, 64, "15px"},          {"\"15.5px\"", 2, "px", 8, 64, "15.5px"},
      {"15.555", 2, "px", 8, 64, "15.56px"},   {"7.9", 2, "px", 8, 64, nullptr},
      {"\"100px\"", 2, "px", 8, 64, nullptr},  {"64", 2, "px", 8, 64, "64px"},
      {"64.004", 2, "px", 8, 64, nullptr},     {"\"8px\"", 2, "px", 8, 64, "8px"},
      {"\"7.99px\"", 2, "px", 8, 64, nullptr}, {"\"15.555px\"", 2, "px", 8, 64, nullptr},
      {"\"15px \"", 2, "px", 8, 64, nullptr},  {"\"15.px\"", 2, "px", 8, 64, nullptr},
      {"\"15\"", 2, "px", 8, 64, nullptr},     {"\"1.35\"", 3, "", 1, 3, "1.35"},
      {"\"1.3456\"", 3, "", 1, 3, nullptr},    {"2.0005", 3, "", 1, 3, "2.001"},
      {"null", 3, "", 1, 3, nullptr},
  };
  // A JSON number is rounded and gets the unit, while a string must already have the unit and fit
  // the decimals: 15.555 becomes 15.56px, but "15.555px" is refused. The range is checked before
  // rounding, so 64.004 fails although it would round to 64.
  for (const Case& c : cases) {
    std::optional<std::string> v = theme_number_token(parse(c.json), c.decimals, c.unit, c.min, c.max);
    if (c.expected == nullptr) {
      EXPECT_FALSE(v) << c.json << " gave " << v.value_or("");
    } else {
      EXPECT_EQ(v.value_or("(none)"), c.expected) << c.json;
    }
  }
}

TEST(RootVariables, SafeAreaRoundsAndDropsOutOfRange) {
  std::vector<RootVariable> list =
      content_safe_area_css_vars(parse("{\"bottom\": 24.5, \"cornerRight\": 48, \"top\": 64, \"left\": \"5\","
                                       " \"right\": 64.001, \"cornerLeft\": 200.004}"));
  std::vector<std::string> values;
  for (const RootVariable& v : list) values.push_back(v.value);
  // Refused entries stay in the list as 0px: the string "5", and 64.001 and 200.004, which are
  // just over their limits. The places do not follow the input: top is first, bottom third and
  // cornerRight last.
  EXPECT_EQ(values, (std::vector<std::string>{"64px", "0px", "24.5px", "0px", "0px", "48px"}));
  // Negative zero must not come out as "-0px".
  EXPECT_EQ(content_safe_area_css_vars(parse("{\"top\": -0.0}"))[0].value, "0px");
}

TEST(RootVariables, ReservedNames) {
  RootVariableState s = new_root_variable_state();
  theme_css_custom_properties(s, parse("{\"button\":{\"bg\":\"#000000\",\"text\":\"#000000\",\"radius\":\"1px\","
                                       "\"font\":\"1px serif\",\"padding\":\"1px\",\"height\":\"1px\","
                                       "\"pressedOpacity\":1,\"disabledOpacity\":0}}"));
  // The eight button tokens join the 25 variables of a new state.
  ASSERT_EQ(s.combined.size(), 33u);  // every root variable emitted once
  // Ties the two lists together: a variable added to the output but not to the reserved names
  // fails here.
  for (const RootVariable& v : s.combined) EXPECT_TRUE(is_reserved_root_variable(v.name)) << v.name;
  // Names are compared byte for byte, so another case, an unknown suffix or a trailing space does
  // not match.
  EXPECT_FALSE(is_reserved_root_variable("--QM-THEME-BG-COLOR"));
  EXPECT_FALSE(is_reserved_root_variable("--qm-theme-unknown"));
  EXPECT_FALSE(is_reserved_root_variable("--qm-button-bg "));
}

}  // namespace
}  // namespace css
