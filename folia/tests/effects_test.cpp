/*
 * Styles small fragments and checks the computed values of the visual-effect properties, from gaps
 * and outlines to filters, clip paths and transforms. In the table tests a row's value is spliced
 * into a style attribute, styled in a fresh fixture and looked up by id, so no row can affect the
 * next. A refused value shows up as an empty list, a zero kind or an initial value, not as an
 * error. Many rows set a 10px font so that 1em comes out as 10px.
 */
#include <gtest/gtest.h>

#include "folia/tests/style_fixture.h"

namespace folia {
namespace {

const WebColor kRed = WebColor::rgba(255, 0, 0);
const WebColor kBlue = WebColor::rgba(0, 0, 255);

TEST(Effects, GapsOpacityAndContainment) {
  StyleFixture f;
  f.style(
      "<div id=n style='row-gap:normal;column-gap:2em;font-size:16px;opacity:150%'></div>"
      "<div id=p style='row-gap:10%;opacity:0.25'></div>"
      "<div id=cell style='display:table-cell;contain:strict'></div>"
      "<span id=inl style='contain:strict'></span>"
      "<div id=flex style='display:flex;contain:strict'></div>"
      "<div id=tbl style='display:table;contain:size layout'></div>"
      "<div id=none style='display:none;contain:paint'></div>");
  // The keyword normal computes to a zero gap. The 2em gap is 2 * 16 = 32px although font-size is
  // declared after it, so lengths are resolved once the font size is known. An opacity of 150% is
  // cut to 1.
  EXPECT_EQ(f.cs("n").row_gap, CssLength::px(0));
  EXPECT_EQ(f.cs("n").column_gap, CssLength::px(32));
  EXPECT_EQ(f.cs("n").opacity, 1.0f);
  // A percentage gap cannot be resolved without a layout size, so it stays a percentage in the
  // computed style.
  EXPECT_EQ(f.cs("p").row_gap, CssLength::make(unit::kPercent, 10));
  EXPECT_EQ(f.cs("p").opacity, 0.25f);
  // The flex box shows the full set for strict, 1 + 4 + 8 + 16. The table cell lacks the 1, and
  // "size layout" on the table leaves just 4, so size containment is what table boxes drop. The
  // inline span and the undisplayed box keep nothing.
  EXPECT_EQ(f.cs("cell").contain, 4u + 8 + 16);
  EXPECT_EQ(f.cs("inl").contain, 0u);
  EXPECT_EQ(f.cs("flex").contain, 1u + 4 + 8 + 16);
  EXPECT_EQ(f.cs("tbl").contain, 4u);
  EXPECT_EQ(f.cs("none").contain, 0u);
}

TEST(Effects, OutlineWidthSnapsToHalfPixels) {
  struct Case {
    const char* decl;
    // Widths land on multiples of half a pixel: 1.7 becomes 1.5, and 0.1em of a 4px font is 0.4
    // and becomes 0.5. A tiny 0.00005px counts as zero instead of being raised to 0.5. A style of
    // none or hidden forces the width to 0 whatever was declared, and a solid outline with no
    // width gets 3.
    float want;
  } cases[] = {
      {"outline:solid;outline-width:0.3px", 0.5f},  {"outline-style:solid;outline-width:1.7px", 1.5f},
      {"outline-style:solid;outline-width:0.00005px", 0}, {"outline-style:solid;outline-width:thick", 5},
      {"outline-style:solid;outline-width:0.1em;font-size:4px", 0.5f}, {"outline-style:solid", 3},
      {"outline-style:none;outline-width:10px", 0}, {"outline-style:hidden;outline-width:10px", 0},
      {"outline-style:dashed;outline-width:2.5px", 2.5f},
  };
  for (const Case& c : cases) {
    StyleFixture f;
    f.style(std::string("<div id=t style='") + c.decl + "'></div>");
    EXPECT_EQ(f.cs("t").outline_width, CssLength::px(c.want)) << c.decl;
  }
}

TEST(Effects, ColoursFollowTheElementsOwnColour) {
  StyleFixture f;
  f.style(
      "<div id=par style='color:rgb(255,0,0);accent-color:rgb(1,2,3);color-scheme:dark;background-color:currentcolor'>"
      "<p id=kid style='color:rgb(0,0,255);background-color:inherit;box-shadow:1px 2px currentcolor'></p>"
      "<p id=init style='accent-color:initial;color-scheme:initial;box-shadow:inherit'></p>"
      "<p id=ol style='outline-color:rgb(0,0,255);outline-offset:1em;font-size:10px;box-shadow:1px'></p></div>");
  // No outline colour is declared on the parent, so it follows the element's own red.
  EXPECT_EQ(f.cs("par").outline_color, kRed);
  EXPECT_EQ(f.cs("par").background_color, kRed);
  // The parent declared currentcolor and the child inherits that keyword, not the parent's
  // resolved red, so it turns into the child's own blue. Resolving the colour before inheritance
  // would break this.
  EXPECT_EQ(f.cs("kid").background_color, kBlue);
  EXPECT_EQ(f.cs("kid").accent_color, WebColor::rgba(1, 2, 3));
  EXPECT_EQ(f.cs("kid").color_scheme, 1);
  // Fatal on failure, because the checks below index the first shadow.
  ASSERT_EQ(f.cs("kid").box_shadow.size(), 1u);
  EXPECT_EQ(f.cs("kid").box_shadow[0].color, kBlue);
  EXPECT_EQ(f.cs("kid").box_shadow[0].offset_y, CssLength::px(2));
  // The parent sets both properties and they inherit, as the first child shows, so initial has to
  // undo them here.
  EXPECT_EQ(f.cs("init").accent_color, WebColor::transparent());
  EXPECT_EQ(f.cs("init").color_scheme, 0);
  EXPECT_TRUE(f.cs("init").box_shadow.empty());
  EXPECT_EQ(f.cs("ol").outline_color, kBlue);
  EXPECT_EQ(f.cs("ol").outline_offset, CssLength::px(10));
  // A shadow needs two offsets. A single length makes the declaration invalid and the list stays
  // empty.
  EXPECT_TRUE(f.cs("ol").box_shadow.empty());
}

}  // namespace
}  // namespace folia

namespace folia {
namespace {

// Each filter value on an element with a 10px font and a red colour: the
// records as kind, amount, offsets and blur (px), or none for an empty list.
TEST(Filters, ListsFromTheirFunctions) {
  // Amounts are limited per function: grayscale(150%) is cut to 1, while brightness(150%) keeps
  // 1.5. Blur is capped at 256 and shadow offsets at 1024, but a negative blur or brightness drops
  // the whole list. Angles end in degrees, so 0.5turn is 180 and 100grad is 90; a bare 0 is
  // accepted as an angle and a bare 90 is not.
  struct Case {
    const char* value;
    // For example {9, 0, 10, 0, 3} is a drop shadow with an unused amount, 1em = 10px across,
    // nothing down, and a blur of calc(1px + 2px) = 3px.
    std::vector<std::vector<float>> want;  // kind, amount, offset_x, offset_y, blur
  } cases[] = {
      {"none", {}},
      {"blur()", {{0, 0, 0, 0, 0}}},
      {"blur(-2px)", {}},
      {"blur(500px)", {{0, 0, 0, 0, 256}}},
      {"grayscale(150%) brightness(150%) contrast()", {{3, 1, 0, 0, 0}, {1, 1.5f, 0, 0, 0}, {2, 1, 0, 0, 0}}},
      {"brightness(-1)", {}},
      {"hue-rotate(0.5turn) hue-rotate(0) HUE-ROTATE(100grad)", {{4, 180, 0, 0, 0}, {4, 0, 0, 0, 0}, {4, 90, 0, 0, 0}}},
      {"hue-rotate(90)", {}},
      {"drop-shadow(red 1px 2px)", {{9, 0, 1, 2, 0}}},
      {"drop-shadow(1px)", {}},
      {"drop-shadow(1px 2px 3px 4px)", {}},
      {"drop-shadow(2000px 0)", {{9, 0, 1024, 0, 0}}},
      {"drop-shadow(1em 0 calc(1px + 2px))", {{9, 0, 10, 0, 3}}},
      {"drop-shadow(1px 2px -3px)", {}},
      {"blur(2px) sepia(1) foo(1)", {}},
      {"blur(2px), sepia(1)", {}},
      {"sepia", {}},
  };
  // One bad part empties the list: an unknown function after two good ones, or a comma between
  // functions, leaves no entry at all.
  for (const Case& c : cases) {
    StyleFixture f;
    f.style(std::string("<div id=t style='font-size:10px;color:rgb(255,0,0);filter:") + c.value + "'></div>");
    const auto& list = f.cs("t").filter;
    // Has to stop the test on a mismatch, since the loop below uses one index for both lists.
    ASSERT_EQ(list.size(), c.want.size()) << c.value;
    for (std::size_t i = 0; i < list.size(); ++i) {
      EXPECT_EQ(static_cast<float>(list[i].kind), c.want[i][0]) << c.value;
      EXPECT_FLOAT_EQ(list[i].amount, c.want[i][1]) << c.value;
      EXPECT_EQ(list[i].offset_x, CssLength::px(c.want[i][2])) << c.value;
      EXPECT_EQ(list[i].offset_y, CssLength::px(c.want[i][3])) << c.value;
      EXPECT_EQ(list[i].blur, CssLength::px(c.want[i][4])) << c.value;
      // A shadow that names no colour takes the element's own, which the fixture markup sets to
      // red.
      if (list[i].kind == FilterKind::kDropShadow) {
        EXPECT_EQ(list[i].color, WebColor::rgba(255, 0, 0)) << c.value;
      }
    }
  }
}

TEST(Filters, ComponentLimitAndBackdropFlag) {
  std::string f32, f33;
  // The trailing space separates the entries, so appending one more function makes 33. The limit
  // refuses the whole value instead of cutting it to the first 32.
  for (int i = 0; i < 32; ++i) f32 += "opacity(0.5) ";
  f33 = f32 + "opacity(0.5)";
  StyleFixture f;
  f.style("<div id=a style='filter:" + f32 + "'></div><div id=b style='filter:" + f33 + "'></div>");
  EXPECT_EQ(f.cs("a").filter.size(), 32u);
  EXPECT_TRUE(f.cs("b").filter.empty());
  EXPECT_EQ(f.doc.has_backdrop_filter, 0) << "a filter alone sets no flag";

  StyleFixture g;
  // The flag belongs to the document and is set by backdrop-filter. The inherited filter is empty
  // because the parent has none, which also shows that the two lists are kept apart.
  g.style("<div id=a style='backdrop-filter:blur(4px);filter:inherit'></div>");
  EXPECT_EQ(g.doc.has_backdrop_filter, 1);
  ASSERT_EQ(g.cs("a").backdrop_filter.size(), 1u);
  EXPECT_EQ(g.cs("a").backdrop_filter[0].blur, CssLength::px(4));
  EXPECT_TRUE(g.cs("a").filter.empty());
}

}  // namespace
}  // namespace folia

namespace folia {
namespace {

// Each clip-path value on an element with a 10px font: the kind, fill rule
// and entries as dumped.
TEST(ClipPath, BasicShapes) {
  // A refused value has kind 0 and no entries. A circle lists its radius and then its centre,
  // which is 50% 50% when not given. An inset is expanded like a margin, so 1px 2px 3px gives 1,
  // 2, 3, 2, and a single rounding radius follows as a fifth entry. A polygon lists x and y pairs
  // and needs at least three points; evenodd sets the fill rule to 1.
  struct Case {
    const char* value;
    int kind;
    int rule;
    std::vector<CssLength> want;
  };
  const auto pc = [](float v) { return CssLength::make(unit::kPercent, v); };
  const auto px = [](float v) { return CssLength::px(v); };
  const Case cases[] = {
      {"circle(50%)", 2, 0, {pc(50), pc(50), pc(50)}},
      {"circle(10px at left top)", 2, 0, {px(10), px(0), px(0)}},
      {"circle(10px AT Left top)", 2, 0, {px(10), px(0), px(0)}},
      {"circle(10px at top left)", 0, 0, {}},
      {"circle(-1px)", 0, 0, {}},
      {"circle()", 0, 0, {}},
      {"circle(10px at 5px)", 0, 0, {}},
      {"circle(2em)", 2, 0, {px(20), pc(50), pc(50)}},
      {"ellipse(10px 20px at center bottom)", 3, 0, {px(10), px(20), pc(50), pc(100)}},
      {"ellipse(10px)", 0, 0, {}},
      {"inset(10px)", 1, 0, {px(10), px(10), px(10), px(10)}},
      {"inset(1px 2px)", 1, 0, {px(1), px(2), px(1), px(2)}},
      {"inset(1px 2px 3px)", 1, 0, {px(1), px(2), px(3), px(2)}},
      {"inset(1px round 4px)", 1, 0, {px(1), px(1), px(1), px(1), px(4)}},
      {"inset(1px round 4px 5px)", 0, 0, {}},
      {"inset(round 4px)", 0, 0, {}},
      {"inset(1px 2px 3px 4px 5px)", 0, 0, {}},
      {"polygon(0 0, 100% 0, 50% 100%)", 4, 0, {px(0), px(0), pc(100), px(0), pc(50), pc(100)}},
      {"polygon(evenodd, 0 0, 10px 0, 0 10px)", 4, 1, {px(0), px(0), px(10), px(0), px(0), px(10)}},
      {"polygon(0 0, 10px 0)", 0, 0, {}},
      {"polygon(0 0, 10px 0, 0 10px,)", 0, 0, {}},
      {"polygon()", 0, 0, {}},
      {"circle(50%) border-box", 0, 0, {}},
      {"none", 0, 0, {}},
      {"inherit", 0, 0, {}},
  };
  for (const Case& c : cases) {
    StyleFixture f;
    // The parent has a circle of its own, so a row that picked up the parent's shape would show
    // kind 2 instead of the expected 0.
    f.style(std::string("<div style='clip-path:circle(1px)'><p id=t style='font-size:10px;clip-path:") + c.value +
            "'></p></div>");
    EXPECT_EQ(static_cast<int>(f.cs("t").clip_path_kind), c.kind) << c.value;
    EXPECT_EQ(f.cs("t").clip_path_fill_rule, c.rule) << c.value;
    EXPECT_EQ(f.cs("t").clip_path, c.want) << c.value;
  }
}

}  // namespace
}  // namespace folia

namespace folia {
namespace {

// Turns a list into text so that a mismatch prints both sides in full. std::to_string keeps six
// decimals, so 1.5707964 reads 1.570796 and smaller rounding differences do not fail a row.
std::string transform_text(const std::vector<TransformFunction>& list) {
  std::string out;
  for (const TransformFunction& f : list) {
    out += std::to_string(static_cast<int>(f.kind)) + "(" + std::to_string(css_length_plain_px(f.translate_x)) + " " +
           std::to_string(css_length_plain_px(f.translate_y));
    for (float v : f.values) out += " " + std::to_string(v);
    out += ")";
  }
  return out;
}

TEST(Transforms, ListsFromTheProperties) {
  // Angles are stored in radians, so 90deg, 0.25turn and 100grad all give 1.5707964. A one-axis
  // scale fills the other axis with 1. A rotation about the negative z axis becomes a flat
  // rotation with its sign turned, one about x has kind 5, and the diagonal axis leaves no entry.
  struct Case {
    const char* decl;
    std::vector<std::vector<float>> want;  // kind, translate x, y (px), values 1..6
  } cases[] = {
      {"transform:none", {}},
      {"transform:translate(10px)", {{0, 10, 0, 0, 0, 0, 0, 0, 0}}},
      {"transform:translate(1em, 2px)", {{0, 10, 2, 0, 0, 0, 0, 0, 0}}},
      {"transform:rotate(90deg) rotate(0.25turn) rotate(100grad)",
       {{2, 0, 0, 1.5707964f, 0, 0, 0, 0, 0}, {2, 0, 0, 1.5707964f, 0, 0, 0, 0, 0},
        {2, 0, 0, 1.5707964f, 0, 0, 0, 0, 0}}},
      {"transform:scale(2) scale(50%, 3) scalex(2) scaley(2)",
       {{1, 0, 0, 2, 2, 0, 0, 0, 0}, {1, 0, 0, 0.5f, 3, 0, 0, 0, 0}, {1, 0, 0, 2, 1, 0, 0, 0, 0},
        {1, 0, 0, 1, 2, 0, 0, 0, 0}}},
      {"transform:skew(10deg) skewy(10deg)",
       {{3, 0, 0, 0.17453294f, 0, 0, 0, 0, 0}, {3, 0, 0, 0, 0.17453294f, 0, 0, 0, 0}}},
      {"transform:rotate3d(0, 0, -1, 90deg) rotate3d(1, 1, 0, 45deg) rotate3d(1, 0, 0, 90deg)",
       {{2, 0, 0, -1.5707964f, 0, 0, 0, 0, 0}, {5, 0, 0, 1.5707964f, 0, 0, 0, 0, 0}}},
      {"transform:matrix(1, 0, 0, 1, 10, 20)", {{4, 0, 0, 1, 0, 0, 1, 10, 20}}},
      {"transform:matrix(1, 0, 0, 1, 10px, 20)", {}},
      {"transform:translate(10px) perspective(100px) translatez(5px)", {{0, 10, 0, 0, 0, 0, 0, 0, 0}}},
      {"rotate:45deg;transform:translate(5px)",
       {{2, 0, 0, 0.78539819f, 0, 0, 0, 0, 0}, {0, 5, 0, 0, 0, 0, 0, 0, 0}}},
      {"rotate:45deg;transform:rotate(45deg) foo(1)", {{2, 0, 0, 0.78539819f, 0, 0, 0, 0, 0}}},
      {"translate:10px 20px;scale:2;rotate:none", {{0, 10, 20, 0, 0, 0, 0, 0, 0}, {1, 0, 0, 2, 2, 0, 0, 0, 0}}},
      {"transform:rotate()", {}},
      {"transform:inherit", {{1, 0, 0, 3, 3, 0, 0, 0, 0}}},  // the parent's list
  };
  // The separate translate, rotate and scale properties put their entries ahead of the transform
  // list. A bad function empties just the part that comes from transform, so rotate:45deg still
  // leaves one entry beside it.
  for (const Case& c : cases) {
    StyleFixture f;
    f.style(std::string("<div style='transform:scale(3)'><p id=t style='font-size:10px;") + c.decl + "'></p></div>");
    std::vector<TransformFunction> want;
    for (const auto& w : c.want) {
      TransformFunction t;
      t.kind = static_cast<TransformKind>(w[0]);
      t.translate_x = CssLength::px(w[1]);
      t.translate_y = CssLength::px(w[2]);
      // Slots 3 to 8 hold the six values, so a row needs nine numbers; a shorter one would be read
      // past its end.
      for (int i = 0; i < 6; ++i) t.values[i] = w[3 + i];
      want.push_back(t);
    }
    EXPECT_EQ(transform_text(f.cs("t").transform), transform_text(want)) << c.decl;
  }
}

TEST(Transforms, OriginAndBox) {
  const auto pc = [](float v) { return CssLength::make(unit::kPercent, v); };
  // An axis that is not named stays at 50%, so left gives (0%, 50%) and top gives (50%, 0%). A
  // third length is dropped. An unknown word ends the reading: after "left foo bottom" x is 0% and
  // y is still 50%. Both fill-box and stroke-box are stored as 1, view-box as 0.
  struct Case {
    const char* decl;
    CssLength x, y;
    int box;
  } cases[] = {
      {"transform-origin:left", pc(0), pc(50), 0},
      {"transform-origin:top", pc(50), pc(0), 0},
      {"transform-origin:10px top", CssLength::px(10), pc(0), 0},
      {"transform-origin:top 10px", pc(50), CssLength::px(10), 0},
      {"transform-origin:right bottom 5px", pc(100), pc(100), 0},
      {"transform-origin:1em 20%;transform-box:fill-box", CssLength::px(10), pc(20), 1},
      {"transform-origin:left foo bottom;transform-box:view-box", pc(0), pc(50), 0},
      {"transform-box:stroke-box", pc(50), pc(50), 1},
  };
  for (const Case& c : cases) {
    StyleFixture f;
    f.style(std::string("<p id=t style='font-size:10px;") + c.decl + "'></p>");
    EXPECT_EQ(f.cs("t").transform_origin_x, c.x) << c.decl;
    EXPECT_EQ(f.cs("t").transform_origin_y, c.y) << c.decl;
    EXPECT_EQ(f.cs("t").transform_box, c.box) << c.decl;
  }
}

}  // namespace
}  // namespace folia
