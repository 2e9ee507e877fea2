// Render-item paint geometry over laid-out pages: sticky offsets, layer
// bounds, transform matrices, outsets and the cached visual extent.
#include <gtest/gtest.h>

#include <cmath>

#include "folia/render_item/paint_geometry.h"
#include "folia/tests/paint_fixture.h"

namespace folia {
namespace {

// The shift is what brings the box down to its inset below the visible top, limited by its parent.
// At scroll 50 with top:10px the box belongs at 60 and lies at 20, so it moves 40. At scroll 190
// it would need 180, but its bottom edge at 30 can travel only 170 before it meets the parent's
// end at 200.
TEST(PaintGeometry, StickyOffsets) {
  struct Case {
    const char* sticky;
    float scroll;
    std::array<float, 2> want;
  };
  // The scroller is 100 high with 300 of content; the sticky box sits 20
  // down in a 200 high parent.
  const Case cases[] = {
      {"top:0", 0, {0, 0}},
      {"top:10px", 50, {0, 40}},    // 10 below the visible top
      {"top:10px", 190, {0, 170}},  // stops at the end of its parent
      {"", 50, {0, 0}},             // both insets auto
      {"left:5px", 50, {0, 0}},     // not scrolled horizontally
  };
  for (const Case& c : cases) {
    PaintFixture f;
    f.lay_out(std::string("<div id=s style=\"overflow:scroll;height:100px;width:100px\"><div id=p "
                          "style=\"height:200px\"><div style=\"height:20px\"></div><div id=k "
                          "style=\"position:sticky;height:10px;") +
              c.sticky + "\"></div></div><div style=\"height:100px\"></div></div>");
    RenderItem& scroller = *f.doc.render_items.get(f.item("s"));
    ASSERT_TRUE(scroller.scroll.has_value());
    // The offset is written straight into the scroll state after layout, so no repaint or scroll
    // event is involved; this entry is the vertical one.
    scroller.scroll->values[7] = c.scroll;
    const std::array<float, 2> got = render_item_sticky_offset(f.doc, f.item("k"));
    EXPECT_FLOAT_EQ(got[0], c.want[0]) << c.sticky << " at " << c.scroll;
    EXPECT_FLOAT_EQ(got[1], c.want[1]) << c.sticky << " at " << c.scroll;
  }
}

// The rectangle passed in is the starting bound and is grown in place. The 120 wide child widens
// the first from 50 to 120, while the fixed box, reaching to 160, adds nothing. In the second,
// overflow:hidden keeps the 120 by 80 child from growing it at all.
TEST(PaintGeometry, LayerBoundsStopAtOverflowClipsAndSkipFixedBoxes) {
  PaintFixture f;
  f.lay_out(
      "<div id=a style=\"width:50px;height:50px\"><div style=\"width:120px;height:10px\"></div>"
      "<div style=\"position:fixed;left:150px;top:0;width:10px;height:10px\"></div></div>"
      "<div id=b style=\"overflow:hidden;width:50px;height:50px\"><div style=\"width:120px;height:80px\"></div></div>");
  RenderRect a{0, 0, 50, 50};
  render_item_grow_layer_bounds(f.doc, f.item("a"), a, 0, 0);
  EXPECT_FLOAT_EQ(a.width, 120);
  EXPECT_FLOAT_EQ(a.height, 50);
  // Starts at y 50 because the first box, 50 high, is stacked above.
  RenderRect b{0, 50, 50, 50};
  render_item_grow_layer_bounds(f.doc, f.item("b"), b, 0, 0);
  EXPECT_FLOAT_EQ(b.width, 50);
  EXPECT_FLOAT_EQ(b.height, 50);
}

TEST(PaintGeometry, FilterAndShadowOutsets) {
  const auto filter = [](FilterKind kind, float x, float y, float blur) {
    FilterFunction f;
    f.kind = kind;
    f.offset_x = CssLength::px(x);
    f.offset_y = CssLength::px(y);
    f.blur = CssLength::px(blur);
    return f;
  };
  const std::vector<FilterFunction> blur{filter(FilterKind::kBlur, 0, 0, 2)};
  const std::vector<FilterFunction> drop{filter(FilterKind::kDropShadow, 3, 4, 2)};
  const std::vector<FilterFunction> bright{filter(FilterKind::kBrightness, 0, 0, 0)};
  // A blur reaches three times its radius, 3 * 2 = 6. The drop shadow adds its larger offset to
  // that, 4 + 6 = 10, and a colour filter paints nothing outside the box.
  EXPECT_FLOAT_EQ(filter_outset(blur), 6);
  EXPECT_FLOAT_EQ(filter_outset(drop), 10);
  EXPECT_FLOAT_EQ(filter_outset(bright), 0);
  Shadow outer{CssLength::px(2), CssLength::px(3), CssLength::px(4), CssLength::px(1), WebColor{}, false};
  Shadow inset = outer;
  inset.inset = true;
  inset.blur = CssLength::px(50);
  // The 12 matches the larger offset 3, the spread 1 and twice the blur 4. The inset shadow's blur
  // of 50 would dominate if it counted, so this also proves that inset shadows are ignored.
  EXPECT_FLOAT_EQ(shadow_outset({outer, inset}), 12);
  EXPECT_FLOAT_EQ(shadow_outset({}), 0);
}

TEST(PaintGeometry, VisualExtents) {
  PaintFixture f;
  f.lay_out(
      "<div id=sh style=\"width:10px;height:10px;box-shadow:2px 3px 4px 1px #000\"></div>"
      "<div id=rot style=\"width:20px;height:10px;transform:rotate(90deg)\"></div>"
      "<div id=fx style=\"position:fixed;width:10px;height:10px\"></div>");
  const VisualExtent sh = render_item_visual_extent(f.doc, f.item("sh"), f.doc.paint_stamp, true);
  EXPECT_FLOAT_EQ(sh.left, -14);  // grown by 12 + 2
  EXPECT_FLOAT_EQ(sh.right, 24);
  // The last argument chooses whether the item's own transform is applied. Without it the 20 by 10
  // box gives 24 by 14, a margin of 2 on each side; with the quarter turn the two sizes swap.
  const VisualExtent local = render_item_visual_extent(f.doc, f.item("rot"), f.doc.paint_stamp, false);
  const VisualExtent mapped = render_item_visual_extent(f.doc, f.item("rot"), f.doc.paint_stamp, true);
  EXPECT_FLOAT_EQ(local.right - local.left, 24);
  EXPECT_FLOAT_EQ(local.bottom - local.top, 14);
  // Compared with a tolerance because the sine and cosine of the rotation are not exact in
  // floating point.
  EXPECT_NEAR(mapped.right - mapped.left, 14, 1e-3);
  EXPECT_NEAR(mapped.bottom - mapped.top, 24, 1e-3);
  EXPECT_TRUE(render_item_visual_extent(f.doc, f.item("fx"), f.doc.paint_stamp, true).unbounded);
}

TEST(PaintGeometry, ExtentComputedOncePerStampAndFreshItemsAtStampZero) {
  PaintFixture f;
  f.lay_out("<div id=a style=\"width:10px;height:10px\"></div>");
  const RenderItemRef a = f.item("a");
  f.doc.paint_stamp = 0;
  // A fresh item at stamp 0 is computed, not read from its empty cache.
  EXPECT_FALSE(render_item_visual_extent(f.doc, a, 0, true).empty);
  // Once computed, the cache answers for the same stamp, even a wrong one.
  f.doc.render_items.get(a)->width = 500;
  // Still 10 + 2 from the first query although the width is now 500; only the new stamp on the
  // next line forces a fresh 500 + 2. Code that changes geometry must therefore advance the stamp
  // before asking again.
  EXPECT_FLOAT_EQ(render_item_visual_extent(f.doc, a, 0, true).right, 12);
  EXPECT_FLOAT_EQ(render_item_visual_extent(f.doc, a, 1, true).right, 502);
}

TEST(PaintGeometry, TransformMatrixAboutTheOrigin) {
  ComputedStyle s;
  TransformFunction scale;
  scale.kind = TransformKind::kScale;
  scale.values = {2, 3, 0, 0, 0, 0};
  s.transform = {scale};
  const std::array<float, 6> m = element_transform_matrix(s, {10, 20, 100, 50});
  // Scaled about the centre (60, 45).
  const std::array<float, 6> want{2, 0, 0, 3, -60, -90};
  for (std::size_t i = 0; i < 6; ++i) EXPECT_FLOAT_EQ(m[i], want[i]) << i;
  EXPECT_TRUE(creates_stacking_context(s));
  EXPECT_FALSE(creates_stacking_context(ComputedStyle{}));
}

}  // namespace
}  // namespace folia
