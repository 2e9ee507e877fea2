/*
 * Checks what is read back from render items: the box of an element that has several, the
 * fragments of rows and inline boxes, and references whose item is gone. The tests lay out a small
 * page to get a real document and container, then set geometry by hand so that the expected
 * numbers are known. Where element_box is tested, the element's list is cleared first, so the
 * items made by layout do not count.
 */
#include <gtest/gtest.h>

#include "folia/render_item/render_item_access.h"
#include "folia/tests/laid_out_fixture.h"

namespace folia {
namespace {

// Makes an item with the given box and lists it under the element. It gets no parent and no
// holder, so one discard frees it.
RenderItemRef loose_item(LaidOutFixture& f, ElementId element, RenderRect box) {
  const RenderItemRef ref = render_item_new(f.doc, f.container, RenderItemKind::kBlock, element);
  RenderItem& it = *f.doc.render_items.get(ref);
  it.x = box.x, it.y = box.y, it.width = box.width, it.height = box.height;
  render_item_register(f.doc, element, ref);
  return ref;
}

void expect_rect(const RenderRect& r, RenderRect want) {
  EXPECT_EQ(r.x, want.x);
  EXPECT_EQ(r.y, want.y);
  EXPECT_EQ(r.width, want.width);
  EXPECT_EQ(r.height, want.height);
}

TEST(RenderItemAccess, ReusedSlotsReadAsAbsentAndArePassedOver) {
  LaidOutFixture f;
  f.lay_out("<div id=a></div><div id=b></div>");
  const ElementId a = f.id("a");
  document_element(f.doc, a).render_items.clear();
  const RenderItemRef stale = loose_item(f, a, {1, 2, 3, 4});
  render_item_discard(f.doc, stale);
  const RenderItemRef reused = render_item_new(f.doc, f.container, RenderItemKind::kInline, f.id("b"));
  ASSERT_EQ(reused.index, stale.index) << "the freed slot is taken again";
  // The index now leads to b's item; the stale reference must not be taken for it.
  EXPECT_EQ(render_item_get(f.doc, stale), nullptr);
  EXPECT_NE(render_item_get(f.doc, reused), nullptr);
  EXPECT_FALSE(render_item_fragments(f.doc, stale).has_value());
  expect_rect(element_box(f.doc, f.container, a), {0, 0, 0, 0});

  // A later live item after the dead entry is the first live one.
  loose_item(f, a, {5, 6, 7, 8});
  // Put in by hand, and after the live item was registered, because registration prunes dead
  // entries.
  document_element(f.doc, a).render_items.insert(document_element(f.doc, a).render_items.begin(), stale);
  expect_rect(element_box(f.doc, f.container, a), {5, 6, 7, 8});
}

TEST(RenderItemAccess, ElementBoxTakesTheLargestOriginAndTheFirstSize) {
  LaidOutFixture f;
  f.lay_out("<div id=a></div>");
  const ElementId a = f.id("a");
  document_element(f.doc, a).render_items.clear();
  loose_item(f, a, {10, 20, 30, 40});
  loose_item(f, a, {50, 60, 5, 5});
  loose_item(f, a, {0, 70, 100, 100});
  // x and y are maxima taken separately: 50 of 10, 50, 0 and 70 of 20, 60, 70. The size is the
  // first item's 30 by 40.
  expect_rect(element_box(f.doc, f.container, a), {50, 70, 30, 40});
}

TEST(RenderItemAccess, TableRowFragmentsSpanTheRowEdges) {
  LaidOutFixture f;
  f.lay_out("<table><tr id=row><td id=x style='height:10px;padding:2px'>a</td><td id=y style='height:30px'>b</td>"
            "</tr></table>");
  RenderItem& row = f.it("row");
  ASSERT_EQ(row.kind, RenderItemKind::kTableRow);
  row.x = 7, row.y = 9;
  row.padding_top = 3, row.border_top = 1, row.padding_bottom = 2, row.border_bottom = 4;
  const std::optional<std::vector<RenderRect>> cells = render_item_fragments(f.doc, f.item("row"));
  ASSERT_TRUE(cells.has_value());
  ASSERT_EQ(cells->size(), 2u);
  const RenderItem& x = f.it("x");
  const RenderItem& y = f.it("y");
  // The row's top edges add up to 3 + 1 = 4 and the bottom ones to 2 + 4 = 6. A fragment starts 4
  // higher and is 10 taller than the cell's padding box, which for x reaches 2 beyond its content
  // on each side.
  expect_rect((*cells)[0], {row.x + x.x - 2, row.y + x.y - 2 - 4, x.width + 4, x.height + 4 + 10});
  expect_rect((*cells)[1], {row.x + y.x, row.y + y.y - 4, y.width, y.height + 10});
  EXPECT_EQ((*cells)[0].height, (*cells)[1].height) << "cells of one row are as tall as the row";

  RenderItem& span = f.it("x");
  span.kind = RenderItemKind::kInline;
  span.fragments = {{1, 2, 3, 4}, {5, 6, 7, 8}};
  EXPECT_EQ(render_item_fragments(f.doc, f.item("x"))->size(), 2u) << "an inline box gives its lines";
  // An item of another kind yields no list at all, not an empty one.
  EXPECT_FALSE(render_item_fragments(f.doc, f.item("y")).has_value());
}

}  // namespace
}  // namespace folia
