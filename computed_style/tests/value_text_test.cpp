/*
 * Calls the text helpers of value_text with literal values and compares exact results,
 * concentrating on rounding, shortening and fallback cases. The last test checks the depth and
 * element handed to a snapshot builder, and the stop at the largest depth.
 */
#include <gtest/gtest.h>

#include <limits>

#include "computed_style/value_text.h"

namespace computed_style {
namespace {

SnapshotLength len(std::uint32_t unit, float value) { return SnapshotLength{unit, 0, value, 0}; }
// The index 3 has no effect on the text: length_text returns whatever keyword its caller passes.
SnapshotLength keyword_length() { return SnapshotLength{0, 3, 0, 1}; }

TEST(ValueText, LengthText) {
  struct Case {
    SnapshotLength length;
    const char* text;
  };
  // At a font size of 16, 12pt is 12 * 4 / 3 = 16px and 1.5em is 24px, while vw, cm and ch keep
  // their own unit.
  const Case cases[] = {
      {len(7, 12), "16px"},      {len(5, 1.5), "24px"},  {len(14, 2), "32px"},  {len(1, 50), "50%"},
      {len(10, 10), "10vw"},     {len(3, 2), "2cm"},     {len(0, 3), "3px"},    {len(16, 7.25), "7.25px"},
      {len(9, 0.1234), "0.123px"}, {len(15, 1), "1ch"},  {keyword_length(), "kw"},
  };
  for (const Case& c : cases) EXPECT_EQ(length_text(c.length, "kw", 16), c.text) << c.text;
}

TEST(ValueText, ColorText) {
  EXPECT_EQ(color_text(folia::WebColor::rgba(1, 2, 3, 255)), "rgb(1, 2, 3)");
  EXPECT_EQ(color_text(folia::WebColor::rgba(255, 0, 10, 128)), "rgba(255, 0, 10, 0.5)");
  // 1 / 255 would round to 0 at two decimals and lose the alpha, so three are shown.
  EXPECT_EQ(color_text(folia::WebColor::rgba(0, 0, 0, 1)), "rgba(0, 0, 0, 0.004)");
  EXPECT_EQ(color_text(folia::WebColor::rgba(0, 0, 0, 0)), "rgba(0, 0, 0, 0)");
  EXPECT_EQ(color_text(folia::WebColor::rgba(0, 0, 0, 51)), "rgba(0, 0, 0, 0.2)");
  EXPECT_EQ(color_text(folia::WebColor::current()), "rgb(0, 0, 0)");  // the stored channels
}

TEST(ValueText, ShorthandsAlignmentAndDefaults) {
  EXPECT_EQ(four_side_text("1px", "2px", "1px", "2px"), "1px 2px");
  EXPECT_EQ(four_side_text("1px", "1px", "1px", "1px"), "1px");
  EXPECT_EQ(four_side_text("1px", "2px", "3px", "2px"), "1px 2px 3px");
  EXPECT_EQ(four_side_text("1px", "2px", "1px", "3px"), "1px 2px 1px 3px");
  EXPECT_EQ(corner_radius_text(16, len(9, 4), len(9, 4)), "4px");
  // The radii are compared after conversion: 0.5em at 16 is 8px, which differs from 4px.
  EXPECT_EQ(corner_radius_text(16, len(9, 4), len(5, 0.5)), "4px 8px");
  // A keyword radius reads as 0px and so merges with a real zero.
  EXPECT_EQ(corner_radius_text(16, keyword_length(), len(9, 0)), "0px");

  EXPECT_EQ(alignment_text(3 | 0x200), "last baseline");
  EXPECT_EQ(alignment_text(4 | 0x800), "safe center");
  // With both bits set, safe wins over unsafe.
  EXPECT_EQ(alignment_text(5 | 0x800 | 0x400), "safe start");
  EXPECT_EQ(alignment_text(10 | 0x400), "unsafe flex-end");
  // The first index past the last alignment name.
  EXPECT_EQ(alignment_text(11), "");
  EXPECT_EQ(alignment_text(0), "auto");

  EXPECT_EQ(trimmed_or_default(std::nullopt, "d"), "d");
  EXPECT_EQ(trimmed_or_default(" \t\n\f\r", "d"), "d");
  EXPECT_EQ(trimmed_or_default(" a b\t", "d"), "a b");
  EXPECT_EQ(trimmed_or_default("\va", "d"), "\va");  // VT is no CSS whitespace
}

TEST(ValueText, BoxedChildSnapshotBuildsOneLevelDeeper) {
  std::int32_t seen = -1;
  std::uint32_t element = 0;
  auto box = boxed_child_snapshot(
      [&](std::uint32_t e, std::int32_t depth) {
        seen = depth;
        element = e;
        StyleSnapshot s;
        s.content = "'x'";
        return s;
      },
      0, 7);
  ASSERT_NE(box, nullptr);
  EXPECT_EQ(seen, 1);
  EXPECT_EQ(element, 7u);
  EXPECT_EQ(box->content, "'x'");
  // The depth is checked before it is raised, so the process ends with the overflow message and
  // the builder is not run.
  EXPECT_DEATH(boxed_child_snapshot([](std::uint32_t, std::int32_t) { return StyleSnapshot(); },
                                    std::numeric_limits<std::int32_t>::max(), 1),
               "overflow");
}

}  // namespace
}  // namespace computed_style
