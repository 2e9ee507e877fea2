/*
 * Checks how one keyframe's property names and values turn into flags: which names count as
 * composited or backdrop, and what a box shadow adds. The flags gather in a KeyframeFlags passed
 * to each call, so the tests either start a fresh one or rely on what earlier calls left in it.
 * The blur test is also checked alone, on raw shadow values.
 */
#include <gtest/gtest.h>

#include "folia/keyframe_flags.h"

namespace folia {
namespace {

TEST(KeyframeFlags, Names) {
  struct Row {
    const char* name;
    bool composited;
    bool backdrop;
  };
  // A capital stands for a hyphen and its small letter, so "MozOpacity" reads as "-moz-opacity"
  // and matches, while "msFilter" gives "ms-filter" without the leading hyphen and does not.
  const Row rows[] = {
      {"opacity", true, false},         {"Opacity", false, false},  // "-opacity"
      {"WebkitFilter", true, false},    {"filter", true, false},
      {"-webkit-filter", true, false},  {"MozOpacity", true, false},
      {"msFilter", false, false},       {"-ms-filter", true, false},
      {"OFilter", true, false},         {"backdropFilter", true, true},
      {"WebkitBackdropFilter", true, true}, {"-webkit-", false, false},
      {"color", false, false},          {"EASING", false, false},
  };
  for (const Row& row : rows) {
    KeyframeFlags f;
    keyframe_property_flags(f, row.name, "1");
    EXPECT_EQ(f.composited, row.composited) << row.name;
    EXPECT_EQ(f.backdrop, row.backdrop) << row.name;
    EXPECT_FALSE(f.box_shadow) << row.name;
  }
}

TEST(KeyframeFlags, BoxShadowAndOffsets) {
  KeyframeFlags f;
  // The offset has to be set before the call, which reads it to tell whether the shadow sits at
  // the start or the end.
  f.offset = 0;
  keyframe_property_flags(f, "boxShadow", "0 0 4px black");
  EXPECT_TRUE(f.box_shadow);
  EXPECT_TRUE(f.box_shadow_blurred);
  EXPECT_TRUE(f.box_shadow_at_start);
  EXPECT_FALSE(f.box_shadow_at_end);
  f.offset = 0.5;
  keyframe_property_flags(f, "boxShadow", "none");
  EXPECT_TRUE(f.box_shadow_blurred);  // flags never go back
  f.offset = 1;
  keyframe_property_flags(f, "box-shadow", "0 0 0 black");
  EXPECT_TRUE(f.box_shadow_at_end);

  KeyframeFlags g;
  keyframe_property_flags(g, "boxShadow", "0 0 0 black");
  EXPECT_TRUE(g.box_shadow);
  EXPECT_FALSE(g.box_shadow_blurred);
  EXPECT_FALSE(g.box_shadow_at_start);  // no offset given
  keyframe_property_flags(g, "offset", "0");
  keyframe_property_flags(g, "Composite", "add");
  EXPECT_FALSE(g.composited);
}

TEST(KeyframeFlags, BoxShadowBlur) {
  struct Row {
    const char* value;
    bool blurred;
  };
  // The third length of a layer is its blur, and one layer with a blur above zero is enough: "1px
  // 1px 0 red, 0 0 2px blue" counts through its second layer.
  const Row rows[] = {
      {"0 0 4px black", true},
      {"0 0 0 black", false},
      {"none", false},
      {"  NONE ", false},
      {"2px 2px", false},
      {"2px 2px calc(1px + 1px) red", true},
      {"2px 2px CLAMP(0px, 1px, 2px)", true},
      {"inset 1px 1px 0.5em", true},
      {"1px 1px -3px", false},
      {"1px 1px .5px", true},
      {"1px 1px 1e1px", true},
      {"1px 1px 0.0px", false},
      // colour functions and their commas are no lengths and no layers
      {"rgba(0, 0, 0, 0.5) 1px 1px 0", false},
      {"rgba(0, 0, 0, 0.5) 1px 1px 3px", true},
      {"rgb(10 20 30) 0 0", false},
      {"1px 1px 0 red, 0 0 2px blue", true},
      {"1px 1px 0 rgba(1,2,3,4), 0 0 0 blue", false},
      {"", false},
      {"1px 1px 2px3", false},
  };
  for (const Row& row : rows) EXPECT_EQ(box_shadow_has_blur(row.value), row.blurred) << row.value;
}

}  // namespace
}  // namespace folia
