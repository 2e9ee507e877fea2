/*
 * Checks the steps that prepare a box for layout: comparing lengths with a tolerance, deciding
 * whether a box starts a formatting context, resolving its margins and paddings, deriving the
 * constraints for its content, and shifting relatively positioned boxes. Pages are only styled and
 * built into render trees here, and the functions under test are then called directly on single
 * items. The steps depend on each other through the item: resolve_box_sides writes the sides that
 * containing_block_for_children subtracts, so it has to run first.
 */
#include <gtest/gtest.h>

#include "folia/layout/layout.h"
#include "folia/layout/tolerance.h"
#include "folia/render_item/render_tree.h"
#include "folia/tests/layout_fixture.h"

namespace folia {
namespace {

struct EntryFixture : LayoutFixture {
  ContainingBlock content_of(std::string_view want, const ContainingBlock& cb) {
    // The sides have to be resolved against the same width the constraints are derived from;
    // otherwise the next call would subtract whatever the item held before.
    resolve_box_sides(doc, item(want), cb.width.value);
    return containing_block_for_children(doc, container, item(want), cb);
  }
};

TEST(LayoutTolerance, ComparesWithinAHundredthOfAThousandth) {
  // As a float 1.0001 lies 839 steps above 1, a difference just over 0.0001. Together with the
  // next check this puts the tolerance between 0.00005 and about 0.0001.
  EXPECT_TRUE(exceeds(1.0001f, 1.0f));
  EXPECT_FALSE(exceeds(1.00005f, 1.0f));
  EXPECT_TRUE(below(0.9999f, 1.0f));
  EXPECT_TRUE(approx_eq(1.00005f, 1.0f));
  EXPECT_FALSE(approx_eq(1.0002f, 1.0f));
  // Above 1024 px the tolerance is finer than a float's step: equal values
  // still compare equal, one step apart they differ.
  EXPECT_FALSE(exceeds(2057.0f, 2057.0f));
  EXPECT_FALSE(below(2057.0f, 2057.0f));
  // At 2057 neighbouring floats are about 0.000244 apart, more than the tolerance, so a single
  // step already counts as larger.
  EXPECT_TRUE(exceeds(std::nextafter(2057.0f, 3000.0f), 2057.0f));
  float m = 5;
  // raise_to and lower_to write only when the new value is beyond the tolerance. A difference of
  // 0.00005 leaves the old value exactly as it was, so rounding noise does not creep into a
  // running maximum or minimum.
  raise_to(m, 5.00005f);
  EXPECT_EQ(m, 5.0f);
  raise_to(m, 6);
  EXPECT_EQ(m, 6.0f);
  lower_to(m, 5.99995f);
  EXPECT_EQ(m, 6.0f);
  // NaN becomes 0 instead of passing through, and larger magnitudes stop at 2 to the 25th,
  // 33554432, in either direction.
  EXPECT_EQ(clamp25(NAN), 0.0f);
  EXPECT_EQ(clamp25(1e9f), 33554432.0f);
  EXPECT_EQ(clamp25(-1e9f), -33554432.0f);
}

TEST(LayoutEntry, FormattingContextRoots) {
  EntryFixture f;
  f.build(
      "<div id=plain></div><span id=ib style='display:inline-block'></span><div class=flex><div id=item></div></div>"
      "<div id=float style='float:left'></div><div id=abs style='position:absolute'></div>"
      "<div id=hidden style='overflow:hidden'></div><div id=clip style='overflow:clip'></div>"
      "<div id=paint style='contain:paint'></div><div id=style style='contain:style'></div>"
      "<div id=cell style='display:table-cell'></div>");
  // The answer can depend on the parent: item has no style of its own and qualifies only as a
  // child of a flex container. Similar values also differ, as overflow hidden starts a context and
  // clip does not.
  const std::pair<const char*, bool> cases[] = {{"plain", false}, {"ib", true},     {"item", true},
                                                {"float", true},  {"abs", true},    {"hidden", true},
                                                {"clip", false},  {"paint", true},  {"style", false},
                                                {"cell", true}};
  for (const auto& [name, want] : cases) EXPECT_EQ(starts_formatting_context(f.doc, f.id(name)), want) << name;
  EXPECT_TRUE(starts_formatting_context(f.doc, *f.doc.root)) << "the root has no parent";
}

TEST(LayoutEntry, SidesResolveAgainstTheContainingWidth) {
  EntryFixture f;
  f.build("<div id=a style='margin:10% auto 5px calc(50% + 5px);padding:1%;border:2px solid;border-top-width:7px'></div>");
  // Only a width is passed in. With 200, the top margin of 10% is 20, the left one is 100 + 5 =
  // 105, and a padding of 1% is 2.
  resolve_box_sides(f.doc, f.item("a"), 200);
  const RenderItem& a = f.it("a");
  EXPECT_EQ(a.margin_top, 20) << "vertical percentages use the width too";
  EXPECT_EQ(a.margin_right, 0) << "auto";
  EXPECT_EQ(a.margin_bottom, 5);
  EXPECT_EQ(a.margin_left, 105);
  EXPECT_EQ(a.padding_top, 2);
  EXPECT_EQ(a.padding_left, 2);
  EXPECT_EQ(a.border_left, 2);
  EXPECT_EQ(a.border_top, 7) << "kept from the item's creation";
}

TEST(LayoutEntry, ContentConstraints) {
  EntryFixture f;
  f.build(
      "<div id=auto style='margin:10px;padding:5px;border:1px solid'></div>"
      "<div id=border-box style='width:50%;box-sizing:border-box;padding:10px;min-width:100px;max-height:50px'></div>"
      "<div id=abs style='position:absolute;margin:10px'></div>"
      "<div class=flex><div id=row-item style='flex-basis:100px;width:70px'></div></div>"
      "<div class=col><div id=col-item style='flex-basis:100px;height:70px;min-width:5px'></div></div>"
      "<div id=cell style='display:table-cell;width:100px;margin:0'></div>");
  const ContainingBlock cb = root_containing_block(300, 600);

  ContainingBlock c = f.content_of("auto", cb);
  EXPECT_EQ(c.depth, 1);
  // Margin, padding and border take 10 + 5 + 1 = 16 from each side, so 300 leaves 268 and the
  // height of 600 leaves 568.
  EXPECT_EQ(c.width, (SizeValue{268, SizeKind::kAuto}));
  EXPECT_EQ(c.used_width, c.width);
  EXPECT_EQ(c.max_width, (SizeValue{268, SizeKind::kNone}));
  EXPECT_EQ(c.height, (SizeValue{568, SizeKind::kAuto}));

  c = f.content_of("border-box", cb);
  // The width keeps the specified 50% of 300 and its kind, while used_width is what remains for
  // content: 150 less two paddings of 10. The limits shrink by the same 20, from 100 to 80 and
  // from 50 to 30.
  EXPECT_EQ(c.width, (SizeValue{150, SizeKind::kPercent}));
  EXPECT_EQ(c.used_width.value, 130) << "paddings come off a border-box width";
  EXPECT_EQ(c.min_width, (SizeValue{80, SizeKind::kAbsolute}));
  EXPECT_EQ(c.max_height, (SizeValue{30, SizeKind::kAbsolute}));

  EXPECT_EQ(f.content_of("abs", cb).height, (SizeValue{0, SizeKind::kAuto})) << "no room below for positioned boxes";

  c = f.content_of("row-item", cb);
  EXPECT_EQ(c.width, (SizeValue{300, SizeKind::kAuto}))
      << "the flex basis, not the width, sizes a row item: its content has the room";
  c = f.content_of("col-item", cb);
  // The basis replaces the size along the main axis, which is the height in a column, so the
  // height of 70px is left out here.
  EXPECT_EQ(c.height, (SizeValue{0, SizeKind::kAuto}));
  EXPECT_EQ(c.width, (SizeValue{300, SizeKind::kAuto}));

  // A copy, since the cell and table checks further down still need cb without flags.
  ContainingBlock stretched = cb;
  stretched.flags = cb_flag::kStretchWidth;
  c = f.content_of("row-item", stretched);
  // Stretching turns the available 300 into a definite width, though the item's style gives 70px.
  EXPECT_EQ(c.width, (SizeValue{300, SizeKind::kAbsolute}));
  EXPECT_EQ(c.max_width.kind, SizeKind::kNone);
  c = f.content_of("col-item", stretched);
  EXPECT_EQ(c.min_width.kind, SizeKind::kAbsolute) << "a column item keeps its limits";
  // Added to the stretch flag, not put in its place: the limit disappears only once both are set.
  stretched.flags |= cb_flag::kIgnoreMinMaxWidth;
  EXPECT_EQ(f.content_of("col-item", stretched).min_width.kind, SizeKind::kNone);

  c = f.content_of("cell", cb);
  EXPECT_EQ(c.width, (SizeValue{300, SizeKind::kAuto})) << "a cell's width is the table's to give";

  // The root's width is its content box, as any content-box element's: its
  // paddings and borders lie outside it. A table's width is its border box
  // unless a sheet sets its box-sizing, and border-box takes its borders off once.
  f.style_page("<html style='width:200px;margin:10px;padding:3px;border:2px solid'><body>"
               "<table id=t style='width:300px;margin:10px;border:2px solid'></table>"
               "<table id=b style='width:300px;box-sizing:border-box;border:2px solid'></table>"
               "<table id=c style='width:300px;box-sizing:content-box;border:2px solid'></table>"
               "<div id=d style='display:table;width:300px;border:2px solid'></div></body></html>");
  // The new page replaces the earlier one, so its tree has to be built before items are looked up
  // by id.
  build_render_tree(f.doc, f.ctx);
  const RenderItemRef root = *element_first_render_item(f.doc, *f.doc.root);
  resolve_box_sides(f.doc, root, 300);
  EXPECT_EQ(containing_block_for_children(f.doc, f.container, root, cb).width, (SizeValue{200, SizeKind::kAbsolute}));
  // Two borders of 2 come off 300, leaving 296. The display:table div below keeps all 300, so
  // display alone does not bring the border-box default of a table element.
  for (const char* id : {"t", "b"}) {
    EXPECT_EQ(f.content_of(id, cb).used_width, (SizeValue{296, SizeKind::kAbsolute})) << id;
  }
  for (const char* id : {"c", "d"}) {
    EXPECT_EQ(f.content_of(id, cb).used_width, (SizeValue{300, SizeKind::kAbsolute})) << id << ": content-box";
  }
}

TEST(LayoutEntry, RelativeOffsets) {
  EntryFixture f;
  f.build(
      "<div id=left style='position:relative;left:10px;right:50px;top:10%'></div>"
      "<div id=right style='position:relative;right:5px;bottom:5px'></div>"
      "<div id=none style='position:relative'></div><div id=static style='left:10px'></div>");
  struct Case {
    const char* id;
    float x, y;
  };
  // Left wins over right when both are set, and right or bottom alone move the box the negative
  // way. The top of 10% is taken from the height of 200, giving 20. The static box ignores its
  // left.
  for (const Case& c : {Case{"left", 10, 20}, Case{"right", -5, -5}, Case{"none", 0, 0}, Case{"static", 0, 0}}) {
    apply_relative_offset(f.doc, f.item(c.id), 300, 200);
    EXPECT_EQ(f.it(c.id).x, c.x) << c.id;
    EXPECT_EQ(f.it(c.id).y, c.y) << c.id;
  }
}

}  // namespace
}  // namespace folia
