/*
 * Lays out small HTML bodies and checks the helpers that work on the resulting render items:
 * absolute positions, z-index order, the hover chain, the lift of check inputs, and vertical
 * shifts. The fixture runs style, render tree and layout in that order, and the tests then find
 * items by id attribute. Where layout would not give the wanted state, a test writes scroll,
 * pseudo classes or rectangles straight into the document before it calls the helper.
 */
#include <gtest/gtest.h>

#include <cmath>

#include "folia/render_item/geometry.h"
#include "folia/render_item/render_tree.h"
#include "folia/testing/layout_driver.h"
#include "folia/tests/style_fixture.h"

namespace folia {
namespace {

struct GeometryFixture : StyleFixture {
  // Must return void, because ASSERT_TRUE leaves with a bare return; a failed layout ends this
  // helper, not the calling test.
  void lay_out(std::string_view body) {
    style(body);
    build_render_tree(doc, ctx);
    ASSERT_TRUE(testing::layout_document(doc, ctx, 360, 640));
  }
  RenderItemRef item(std::string_view want) { return *element_first_render_item(doc, id(want)); }
  RenderItem& it(std::string_view want) { return *doc.render_items.get(item(want)); }
};

// The origin is not 0,0, so a position that adds it differs from one that does not.
struct ScrolledViewport : testing::OracleContainer {
  std::array<float, 4> get_viewport() const override { return {5, 7, 360, 640}; }
};

TEST(Geometry, PositionsAddTheAncestorsAndSkipScrollForFixedBoxes) {
  GeometryFixture f;
  f.lay_out(
      "<div id=outer style='margin:10px;padding:5px'><div id=scroller style='height:50px'>"
      "<div id=inner style='height:5px;margin-left:3px'></div>"
      "<div id=fixed style='position:fixed;height:5px'></div></div></div>");
  // Slots 6 and 7 hold the horizontal and vertical offsets. The content of outer starts at 10 + 5
  // = 15, so inner lands at 15 + 3 - 2 = 16 across and 15 - 20 = -5 down, with no viewport origin
  // in it.
  f.it("scroller").scroll = ScrollState{{0, 0, 0, 0, 0, 0, 2, 20}};
  ScrolledViewport viewport;
  const std::array<float, 4> inner = render_item_position(f.doc, viewport, f.item("inner"));
  EXPECT_EQ(inner[0], 15 + 3 - 2);
  EXPECT_EQ(inner[1], 15 - 20);
  const std::array<float, 4> fixed = render_item_position(f.doc, viewport, f.item("fixed"));
  const RenderItem& fx = f.it("fixed");
  EXPECT_EQ(fixed[0], fx.x + 5) << "a fixed box is placed from the viewport origin, whatever the scroll";
  EXPECT_EQ(fixed[1], fx.y + 7);
  EXPECT_EQ(render_item_parent(f.doc.render_items, f.item("inner")), f.item("scroller"));
}

TEST(Geometry, ZOrderSaturatesAndAutoIsZero) {
  GeometryFixture f;
  f.lay_out(
      "<div id=huge style='position:relative;z-index:10000000000'></div><div id=max style='position:relative;"
      "z-index:2147483647'></div><div id=auto></div><div id=neg style='position:relative;z-index:-1'></div>");
  // The comparison is strict, so false in both directions means the two values are equal.
  EXPECT_FALSE(render_item_z_order_less(f.doc, f.item("max"), f.item("huge"))) << "1e10 sorts as 2147483647";
  EXPECT_FALSE(render_item_z_order_less(f.doc, f.item("huge"), f.item("max")));
  EXPECT_TRUE(render_item_z_order_less(f.doc, f.item("neg"), f.item("auto")));
  EXPECT_TRUE(render_item_z_order_less(f.doc, f.item("auto"), f.item("huge")));
}

TEST(Geometry, HoverChainAndCheckLift) {
  GeometryFixture f;
  f.lay_out("<div id=outer><div id=inner></div></div><input id=radio type=RADIO style='display:block'>"
            "<input id=text style='display:block'>");
  EXPECT_TRUE(element_hover_chain_set(f.doc, f.id("inner")));
  EXPECT_FALSE(element_hover_chain_set(f.doc, f.id("inner"))) << "nothing changes the second time";
  // Active goes on the parent, not on the element the clear starts from, so the checks below show
  // the clear going up the chain.
  document_element(f.doc, f.id("outer")).pseudo_classes.push_back(names::kActive);
  EXPECT_TRUE(element_hover_chain_clear(f.doc, f.id("inner")));
  EXPECT_TRUE(document_element(f.doc, f.id("outer")).pseudo_classes.empty());
  EXPECT_TRUE(document_element(f.doc, f.id("inner")).pseudo_classes.empty());
  EXPECT_FALSE(element_hover_chain_clear(f.doc, f.id("inner")));
  // The type is matched without regard to case: RADIO is lifted by 2.
  EXPECT_EQ(input_check_baseline_lift(f.doc, f.item("radio")), 2);
  EXPECT_EQ(input_check_baseline_lift(f.doc, f.item("text")), 0);
}

TEST(Geometry, ShiftsAndPieces) {
  GeometryFixture f;
  f.lay_out("<div id=block style='height:5px'></div><span id=span>word</span>");
  const RenderItemRef text = render_item_new(f.doc, f.container, RenderItemKind::kText, f.id("span"));
  const RenderItemRef a = render_item_new(f.doc, f.container, RenderItemKind::kText, f.id("span"));
  const RenderItemRef b = render_item_new(f.doc, f.container, RenderItemKind::kText, f.id("span"));
  RenderArena& arena = f.doc.render_items;
  arena.get(a)->x = 10, arena.get(a)->y = 0, arena.get(a)->width = 20, arena.get(a)->height = 10;
  arena.get(b)->x = 0, arena.get(b)->y = 12, arena.get(b)->width = 15, arena.get(b)->height = 10;
  // As a block, b has its own y moved by the shift below, from 12 to 22.
  arena.get(b)->kind = RenderItemKind::kBlock;
  arena.get(text)->text_run->pieces = {a, b};
  arena.get(text)->fragments = {RenderRect{0, 1, 2, 3}};
  // The pieces span x 0 to 30 and y 0 to 22, gap included, which gives the size expected below.
  render_item_fit_pieces(arena, text);
  EXPECT_EQ(arena.get(text)->x, 0);
  EXPECT_EQ(arena.get(text)->width, 30);
  EXPECT_EQ(arena.get(text)->height, 22);

  render_item_shift_y(f.doc, text, 10);
  EXPECT_EQ(arena.get(text)->y, 0) << "a span's text keeps its own y";
  EXPECT_EQ(arena.get(text)->fragments[0].y, 11);
  EXPECT_EQ(arena.get(b)->y, 22) << "its pieces move";
  const float before = f.it("block").y;
  render_item_shift_y(f.doc, f.item("block"), 4);
  EXPECT_EQ(f.it("block").y, before + 4);

  RectUnion u;
  u.offset_x = 1;
  u.outset_a = 0.5f;
  u.outset_b = 0.5f;
  // The arguments are edges, not sizes. Both outsets add up to 1 and offset_x moves x by 1, so
  // this one gives 0, -1, 12, 11. The NaN rectangle is left out whole, or right would reach 52.
  // The last one raises top to -4 - 1 = -5 and right to 12 + 1 + 1 = 14.
  rect_union_outset(u, 0, 0, 10, 10);
  rect_union_outset(u, std::nanf(""), 0, 50, 50);
  rect_union_outset(u, 5, -4, 12, 3);
  EXPECT_EQ(u.left, 0);
  EXPECT_EQ(u.top, -5);
  EXPECT_EQ(u.right, 14);
  EXPECT_EQ(u.bottom, 11);
}

}  // namespace
}  // namespace folia
