/*
 * Checks the number reader behind min-width media queries, the building of rect answers and the
 * substring search, calling them directly without a page.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <string>

#include "shadow/queries/layout_queries.h"

namespace shadow::queries {
namespace {

TEST(SmallRoutines, MinWidthReadsTheNumberAfterTheFirstOccurrence) {
  const struct {
    // A std::string with an explicit length keeps the embedded NUL. The NUL ends the number:
    // before any digit there is no value, after the 3 the value is 3.
    std::string text;
    double value;  // NaN: none
  } cases[] = {
      {"(min-width: 400px)", 400},
      {"(min-width:::  12.5em)", 12.5},
      {"screen and (min-width: 1e2px) and (min-width: 7px)", 100},
      {"min-width", NAN},
      {"(min-width: wide)", NAN},
      {"(max-width: 400px)", NAN},
      {"", NAN},
      {std::string("(min-width: \0 5px)", 18), NAN},
      {std::string("(min-width: 3\0 5px)", 19), 3},
  };
  for (const auto& c : cases) {
    const double v = media_min_width(c.text);
    // NaN is unequal even to itself, so rows without a value need their own check.
    if (std::isnan(c.value)) {
      EXPECT_TRUE(std::isnan(v)) << c.text << " gave " << v;
    } else {
      EXPECT_EQ(v, c.value) << c.text;
    }
  }
}

TEST(SmallRoutines, RectSumsItsEdgesInSinglePrecision) {
  EXPECT_EQ(sandbox::json_to_string(rect_to_json(20, 30, 110, 60)),
            R"({"x":20,"y":30,"width":110,"height":60,"top":30,"left":20,"right":130,"bottom":90})");
  // 0.1f + 0.2f rounds to a float before it is widened.
  const sandbox::JsonValue r = rect_to_json(0.1f, 0, 0.2f, 0);
  EXPECT_EQ(sandbox::json_object_get(r, "right")->as_number(), static_cast<double>(0.1f + 0.2f));
  EXPECT_TRUE(text_contains("(hover: none)", "none"));
  EXPECT_TRUE(text_contains("abc", ""));
  EXPECT_FALSE(text_contains("ab", "abc"));
  // NUL is searched like any other character.
  EXPECT_TRUE(text_contains(std::string("a\0b", 3), std::string("\0b", 2)));
}

}  // namespace
}  // namespace shadow::queries
