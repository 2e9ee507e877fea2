/*
 * Lays out short markup and whole corpus pages, then checks where positioned boxes land, which
 * containing block lists them, how far content reaches and how scroll offsets are clamped. The
 * first tests compare layout results with fixed numbers. The later ones build the same page twice,
 * switch the shortcut or the kept walks off in one document, and compare text dumps of the two
 * after the same layouts. Those dumps print arena slot indices, so both documents must go through
 * the same changes in the same order. Most of them also check a counter at the end, because equal
 * dumps prove little if the path under test was never taken.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <limits>

#include "folia/element/element.h"
#include "folia/element/text_refill.h"
#include "folia/hit/hit_test.h"
#include "folia/layout/layout.h"
#include "folia/render_item/geometry.h"
#include "folia/render_item/positioned.h"
#include "folia/render_item/restyle.h"
#include "folia/tests/corpus_pages.h"
#include "folia/tests/laid_out_fixture.h"
#include "folia/tests/patch_fixture.h"
#include "folia/testing/layout_driver.h"

namespace folia {
namespace {

// One row of the placement table: `name` is printed when the row fails, `body` must hold an
// element with the id a, and `box` is x, y, width and height in that order.
struct PlaceCase {
  const char* name;
  const char* body;
  std::array<float, 4> box;  // #a's border box in document coordinates
};

// Each row isolates one rule of absolute or fixed placement, so a failing name points at the rule.
// The expected numbers rely on a page without a body margin and on a 360 by 640 viewport: the
// fixed box with right:0, bottom:0 and a 10px size has to land at 350, 630.
TEST(Positioned, PlacesAgainstTheContainingBlock) {
  // Worked rows: "right only" gives x = 300 - 10 - 50 - 1 = 239 and y = 100 - 20 - 30 - 1 = 49,
  // the 1s being margins. The over-constrained right-to-left row drops left and gives 300 - 20 -
  // 100 = 180. The flex child centres its 60px margin box in 100px, which leaves 20 before it, and
  // its own 10px margin then moves the border box to 30.
  const PlaceCase cases[] = {
      {"the relative parent's padding box",
       "<div style='margin-left:20px;position:relative;padding:5px;width:200px;height:100px'>"
       "<div id=a style='position:absolute;left:10px;top:7px;width:30px;height:20px'></div></div>",
       {30, 7, 30, 20}},
      {"only static ancestors: the viewport",
       "<div style='margin:30px;padding:3px'><div id=a style='position:absolute;left:10px;top:7px;width:5px;"
       "height:5px'></div></div>",
       {10, 7, 5, 5}},
      {"a transformed static ancestor",
       "<div style='margin-left:40px;margin-top:9px;transform:translateX(0px)'><div id=a style='position:absolute;"
       "left:10px;top:1px;width:5px;height:5px'></div></div>",
       {50, 10, 5, 5}},
      {"a paint-contained static ancestor",
       "<div style='margin-left:40px;contain:paint'><div id=a style='position:absolute;left:10px;top:0;"
       "width:5px;height:5px'></div></div>",
       {50, 0, 5, 5}},
      {"left and right with an auto width",
       "<div style='position:relative;width:300px'><div id=a style='position:absolute;left:10px;right:10px;"
       "top:0;padding:0 5px;height:4px'></div></div>",
       {10, 0, 280, 4}},
      {"right only",
       "<div style='position:relative;width:300px;height:100px'><div id=a style='position:absolute;right:10px;"
       "bottom:20px;width:50px;height:30px;margin:1px'></div></div>",
       {239, 49, 50, 30}},
      {"centred by auto margins", "<div style='position:relative;width:300px'><div id=a style='position:absolute;"
                                  "left:0;right:0;top:0;width:100px;height:5px;margin:0 auto'></div></div>",
       {100, 0, 100, 5}},
      {"wider than the room: left margin 0",
       "<div style='position:relative;width:300px'><div id=a style='position:absolute;left:0;right:0;top:0;"
       "width:400px;height:5px;margin:0 auto'></div></div>",
       {0, 0, 400, 5}},
      {"auto top and bottom: the static position",
       "<div style='position:relative;padding-top:4px'><div style='height:50px'></div><div id=a "
       "style='position:absolute;left:0;width:5px;height:5px'></div></div>",
       {0, 54, 5, 5}},
      {"top and bottom with an auto height",
       "<div style='position:relative;height:100px'><div id=a style='position:absolute;top:10px;bottom:20px;"
       "left:0;width:5px'></div></div>",
       {0, 10, 5, 70}},
      {"min-width wins over max-width",
       "<div style='position:relative;width:300px'><div id=a style='position:absolute;left:0;top:0;width:50px;"
       "max-width:40px;min-width:60px;height:5px'></div></div>",
       {0, 0, 60, 5}},
      {"an auto width with one offset shrinks to fit",
       "<div style='position:relative;width:300px'><div id=a style='position:absolute;left:4px;top:10px'>"
       "<div style='width:40px;height:5px'></div></div></div>",
       {4, 10, 40, 5}},
      {"a fixed box against the viewport",
       "<div style='margin:50px;position:relative'><div id=a style='position:fixed;right:0;bottom:0;width:10px;"
       "height:10px'></div></div>",
       {350, 630, 10, 10}},
      {"right-to-left: the static position anchors the right edge",
       "<div style='position:relative;width:300px;direction:rtl'><div id=a style='position:absolute;top:0;"
       "width:50px;height:5px;margin-right:7px'></div></div>",
       {243, 0, 50, 5}},
      {"auto offsets and width: the room runs from the static position to the block's end, past the parent",
       "<div style='position:relative;width:300px'><div style='margin-left:230px;width:20px'><div id=a "
       "style='position:absolute;top:0'><div style='float:left;width:30px;height:5px'></div><div "
       "style='float:left;width:30px;height:5px'></div></div></div></div>",
       {230, 0, 60, 5}},
      {"over-constrained right-to-left: left gives way",
       "<div style='position:relative;width:300px;direction:rtl'><div id=a style='position:absolute;left:10px;"
       "right:20px;top:0;width:100px;height:5px;margin-left:3px'></div></div>",
       {180, 0, 100, 5}},
      {"over-constrained right-to-left, an image of its own width: left gives way",
       "<div style='position:relative;width:300px;direction:rtl'><img id=a style='position:absolute;left:10px;"
       "right:20px;top:0;width:100px;height:5px'></div>",
       {180, 0, 100, 5}},
      {"wider than the room right-to-left: right margin 0",
       "<div style='position:relative;width:300px;direction:rtl'><div id=a style='position:absolute;left:0;"
       "right:0;top:0;width:400px;height:5px;margin:0 auto'></div></div>",
       {-100, 0, 400, 5}},
      {"the same right-to-left: from the block's start to the static position",
       "<div style='position:relative;width:300px;direction:rtl'><div style='margin-right:230px;width:20px'><div "
       "id=a style='position:absolute;top:0'><div style='float:left;width:30px;height:5px'></div><div "
       "style='float:left;width:30px;height:5px'></div></div></div></div>",
       {10, 0, 60, 5}},
      {"an inline-level box starts beside a float, moved by text-align",
       "<div style='position:relative;width:300px;text-align:center'><div style='float:left;width:100px;"
       "height:10px'></div><span id=a style='position:absolute;width:20px;height:5px'></span></div>",
       {200, 0, 20, 5}},
      {"a grid child shrinks to fit its grid area, not the narrower grid",
       "<div style='position:relative;display:grid;grid:40px/40px;width:20px'><div id=a style='position:absolute;"
       "grid-column:1/2;top:0'><div style='float:left;width:20px;height:5px'></div>"
       "<div style='float:left;width:20px;height:5px'></div></div></div>",
       {0, 0, 40, 5}},
      {"a grid's grandchild shrinks to fit the grid area its grid-column names",
       "<div style='position:relative;display:grid;grid:40px/40px;width:20px;padding-left:1px'><div><div id=a "
       "style='position:absolute;grid-column:1/2;top:0'><div style='float:left;width:20px;height:5px'></div>"
       "<div style='float:left;width:20px;height:5px'></div></div></div></div>",
       {1, 0, 40, 5}},
      {"a right-to-left grid's first column lies against its right padding",
       "<div style='position:relative;display:grid;grid:40px/40px;width:100px;padding:0 4px 0 1px;direction:rtl'>"
       "<div id=a style='position:absolute;grid-column:1/2;top:0;width:10px;height:5px'></div></div>",
       {91, 0, 10, 5}},
      {"a flex child centred by its margin box",
       "<div style='position:relative'><div style='display:flex;width:100px;height:100px;align-items:center;"
       "justify-content:center'><div id=a style='position:absolute;width:50px;height:50px;margin:10px 0 0 10px'>"
       "</div></div></div>",
       {30, 30, 50, 50}},
      {"a flex child at the end of a reversed row, the cross axis's end",
       "<div style='position:relative'><div style='display:flex;flex-direction:row-reverse;width:100px;"
       "height:100px;align-items:flex-end'><div id=a style='position:absolute;width:20px;height:10px'></div>"
       "</div></div>",
       {80, 90, 20, 10}},
  };
  for (const PlaceCase& c : cases) {
    LaidOutFixture f;
    f.lay_out(c.body);
    const RenderItemRef a = f.item("a");
    const std::array<float, 4> content = render_item_position(f.doc, f.container, a);
    const RenderItem& it = f.it("a");
    // The position read above is that of the content box, while the table holds border boxes, so
    // padding and border are taken off the origin and added to the size. In the row with
    // left:10px, right:10px and 5px side padding, a content box at 15 that is 270 wide becomes 10
    // and 280. The comparison is exact, which works because the expected values are whole pixels.
    const std::array<float, 4> box{content[0] - it.padding_left - it.border_left,
                                   content[1] - it.padding_top - it.border_top,
                                   content[2] + it.padding_left + it.padding_right + it.border_left + it.border_right,
                                   content[3] + it.padding_top + it.padding_bottom + it.border_top + it.border_bottom};
    EXPECT_EQ(box, c.box) << c.name;
  }
}

// An image with both offsets set in an axis is not stretched between them as an auto-sized block
// would be: it keeps its 40 by 20 size, and the auto margins share what is left on both axes.
TEST(Positioned, ReplacedBoxesKeepTheirWidthAndCentre) {
  LaidOutFixture f;
  f.lay_out("<div style='position:relative;width:300px;height:100px'><img id=a style='position:absolute;"
            "left:10px;right:10px;top:0;bottom:0;width:40px;height:20px;margin:auto'></div>");
  const RenderItem& it = f.it("a");
  EXPECT_EQ(it.width, 40);
  EXPECT_EQ(it.height, 20);
  // The room between the offsets is 300 - 10 - 10 = 280. The image takes 40 of it, each auto
  // margin gets 120, and x is 10 + 120 = 130.
  EXPECT_EQ(it.x, 10 + (280 - 40) / 2);
  // Vertically the offsets are 0, so 100 - 20 = 80 is split into two margins of 40.
  EXPECT_EQ(it.y, 40);
}

// Looks at the margins themselves, which the box position alone does not show. Auto margins may
// not both go negative to centre a box that is too wide: the start margin becomes 0 and the other
// one absorbs the overflow.
TEST(Positioned, WiderThanTheRoomPutsTheRestOnTheRightMargin) {
  LaidOutFixture f;
  f.lay_out("<div style='position:relative;width:300px'><div id=a style='position:absolute;left:0;right:0;"
            "width:400px;height:5px;margin:0 auto'></div></div>");
  EXPECT_EQ(f.it("a").margin_left, 0);
  // Offsets, margins and width must add up to the containing block: 0 + 0 + 400 + margin_right + 0
  // = 300, hence -100.
  EXPECT_EQ(f.it("a").margin_right, -100);
}

// A positioned box is listed by its containing block and not by its parent: a sits inside a static
// div yet appears in the list of rel, and the transformed t takes the fixed box b. The lists hold
// counted references, so collecting again must leave the counts where they were.
TEST(Positioned, ListsFollowTheContainingBlocksAndHoldReferences) {
  LaidOutFixture f;
  f.lay_out("<div id=rel style='position:relative'><div><div id=a style='position:absolute'></div>"
            "<span id=s style='position:relative'>x</span></div></div><div id=t style='transform:scale(1)'>"
            "<div id=b style='position:fixed'></div></div>");
  EXPECT_EQ(f.it("rel").positioned, (std::vector<RenderItemRef>{f.item("a"), f.item("s")}));
  EXPECT_EQ(f.it("t").positioned, std::vector<RenderItemRef>{f.item("b")});
  const std::uint32_t held = f.it("a").refcount;
  f.again();
  EXPECT_EQ(f.it("a").refcount, held) << "a new collection releases the old entries";
  EXPECT_TRUE(f.it("rel").uncacheable);

  // A count at the top stays there: the list is emptied without releasing,
  // so the collection only adds.
  f.it("a").refcount = std::numeric_limits<std::uint32_t>::max();
  f.it("rel").positioned.clear();
  collect_positioned_descendants(f.doc, *f.doc.root_item);
  EXPECT_EQ(f.it("a").refcount, std::numeric_limits<std::uint32_t>::max());
  // Both entries, a and s, must be back in the list. Without this check the saturated count above
  // would also pass if the collection had added nothing at all.
  EXPECT_EQ(f.it("rel").positioned.size(), 2u);
}

// Boxes are ordered by z-index, and boxes of equal z-index must stay in document order, which a
// sort that is not stable could break. The index modulo 3 gives z-index 1, -1 and 0 in turn. For
// 20 boxes the list must therefore be p1, p4 up to p19, then p2, p5 up to p17, then p0, p3 up to
// p18.
TEST(Positioned, EqualZIndexKeepsDocumentOrder) {
  for (int n : {20, 21}) {
    LaidOutFixture f;
    std::string body = "<div style='position:relative'>";
    for (int i = 0; i < n; ++i) {
      const int z = i % 3 == 0 ? 1 : (i % 3 == 1 ? -1 : 0);
      body += "<div id=p" + std::to_string(i) + " style='position:absolute;z-index:" + std::to_string(z) +
              "'></div>";
    }
    f.lay_out(body + "</div>");
    std::vector<RenderItemRef> want;
    for (int z : {-1, 0, 1}) {
      for (int i = 0; i < n; ++i) {
        if ((i % 3 == 0 ? 1 : (i % 3 == 1 ? -1 : 0)) == z) want.push_back(f.item("p" + std::to_string(i)));
      }
    }
    // The relative div has no id, so it is reached as the parent of one of its boxes. That works
    // here because the boxes are its direct children and it is their containing block as well.
    const RenderItem& holder = *f.doc.render_items.get(*f.doc.render_items.get(want[0])->parent);
    EXPECT_EQ(holder.positioned, want) << n << " entries";
  }
}

// A fixed box is recorded in the document's own list of bounds, with its padding included: 10 + 1
// + 1 = 12 each way. It must not lengthen the page, so the extent ends at the 30px block although
// the fixed box starts at 1000.
TEST(Positioned, FixedBoxesAreListedAndReachNoExtent) {
  LaidOutFixture f;
  f.lay_out("<div style='height:30px'></div><div id=f style='position:fixed;top:1000px;left:4px;width:10px;"
            "height:10px;padding:1px'></div>");
  ASSERT_EQ(f.doc.fixed_item_bounds.size(), 1u);
  const RenderRect r = f.doc.fixed_item_bounds[0];
  EXPECT_EQ(r.x, 4);
  EXPECT_EQ(r.y, 1000);
  EXPECT_EQ(r.width, 12);
  EXPECT_EQ(r.height, 12);
  EXPECT_LT(f.extent[1], 1000);
  EXPECT_EQ(f.extent[1], 30);
}

// What reaches the document's extent: a fixed box's content does not,
// wherever the box sits, unless a transformed box holds it (it then
// scrolls with that box); a transformed row reaches where it is drawn; a margin overflowing a box of fixed height does
// not; a scroll container's children reach its scroll size with their
// margins.
TEST(Positioned, ContentExtentTakesBorderBoxesAndSkipsFixedContent) {
  struct Case {
    const char* name;
    const char* body;
    float extent_bottom;
    float scroll_height;  // of #s, or -1
  };
  // The same child, 96px high with a 10px bottom margin, shows three outcomes. Under a parent of
  // fixed height the page ends at 100, under an auto height it ends at 106, and inside a 50px
  // scroller the page ends at 50 while the scroll height is 96 + 10 = 106.
  const Case cases[] = {
      {"fixed text below a padded block",
       "<div style='height:200px;box-sizing:border-box;padding-top:44px'><div style='position:fixed;left:12px;"
       "right:12px;bottom:8px;height:36px'>x<div style='position:absolute;top:300px;height:5px'></div></div></div>",
       200, -1},
      {"margin past a fixed height", "<div style='height:100px'><div style='height:96px;margin-bottom:10px'></div></div>",
       100, -1},
      {"margin of an auto height's child", "<div><div style='height:96px;margin-bottom:10px'></div></div>", 106, -1},
      {"margin inside a scroller",
       "<div id=s style='overflow:auto;height:50px'><div style='height:96px;margin-bottom:10px'></div></div>", 50,
       106},
      {"an absolute box in a float in a relative inline",
       "<div style='line-height:10px'><span style='position:relative'><div style='float:left'><div "
       "style='position:absolute;top:0;height:100px;width:5px'></div></div></span></div>",
       100, -1},
      {"a fixed box held by a transformed block",
       "<div style='transform:translateX(1px)'><div style='position:fixed;top:150px;height:20px;width:5px'></div></div>",
       170, -1},
      {"a transformed row",
       "<table style='border-spacing:0'><tr style='transform:translateY(100px)'><td style='padding:0'>"
       "<div style='height:10px;width:5px'></div></td></tr></table>",
       110, -1},
  };
  for (const Case& c : cases) {
    LaidOutFixture f;
    // The body margin is set to 0 explicitly, so that the expected extents are those of the
    // snippet alone.
    f.lay_out(std::string("<body style='margin:0'>") + c.body + "</body>");
    EXPECT_EQ(f.extent[1], c.extent_bottom) << c.name;
    if (c.scroll_height >= 0) {
      ASSERT_TRUE(f.it("s").scroll.has_value()) << c.name;
      EXPECT_EQ(f.it("s").scroll->values[scroll_value::kScrollHeight], c.scroll_height) << c.name;
    }
  }
}

// Checks the stored scroll values after a first layout, then overwrites the offsets and lays out
// again to see them brought back into range, once for offsets out of range and once for an offset
// that was valid until the content shrank.
TEST(Positioned, ScrollStatesAndClampedOffsets) {
  LaidOutFixture f;
  f.lay_out("<div id=s style='overflow:auto;width:100px;height:50px;padding:5px'><div id=c style='width:300px;"
            "height:200px'></div></div><div id=v style='height:10px'><div style='height:400px'></div></div>");
  ASSERT_TRUE(f.it("s").scroll.has_value());
  const std::array<float, 8> v = f.it("s").scroll->values;
  // The 5px padding counts on both sides: the client box is 100 + 10 by 50 + 10, and the scroll
  // size is 300 + 10 by 200 + 10. The largest offsets are thus 310 - 110 = 200 and 210 - 60 = 150.
  EXPECT_EQ(v, (std::array<float, 8>{0, 0, 110, 60, 310, 210, 0, 0}));
  EXPECT_FALSE(f.it("v").scroll.has_value()) << "overflow visible is no scroll container";
  // The visible box starts at 60, below the scroller, and its 400px child runs to 460. Its own
  // 10px height adds nothing, which is why the 10 is added and taken away again.
  EXPECT_EQ(f.extent[1], 60 + 10 + 400 - 10) << "visible overflow reaches the extent, the scroller's does not";

  f.it("s").scroll->values[scroll_value::kScrollLeft] = 1000;
  f.it("s").scroll->values[scroll_value::kScrollTop] = -3;
  f.it("c").height = 20;  // taken again by the layout below
  f.again();
  EXPECT_EQ(f.it("s").scroll->values[scroll_value::kScrollLeft], 200);
  EXPECT_EQ(f.it("s").scroll->values[scroll_value::kScrollTop], 0);
  // An offset of 100 is within the limit of 150 while the content is 200px high. Once the content
  // is 20px high, its 20 + 10 is less than the 60px client box, nothing is left to scroll and the
  // offset has to return to 0.
  f.it("s").scroll->values[scroll_value::kScrollTop] = 100;
  // The new height goes into the computed style and not into the render item: a height set on the
  // item, as tried with c further up, does not last through a layout.
  document_element(f.doc, f.id("c")).computed.write(f.doc.style_writes).height = CssLength::px(20);
  f.again();
  EXPECT_EQ(f.it("s").scroll->values[scroll_value::kScrollTop], 0) << "the content shrank below the client box";
}

// The scroll overflow walk's leaf shortcut: over every page of the layout
// corpora, at two widths, the content extent and every item's scroll state
// equal those of the walk that calls for every item.
TEST(ScrollOverflow, LeafShortcutGivesThePlainWalkOverTheCorpora) {
  const std::filesystem::path dir = std::filesystem::path(QM_SOURCE_DIR) / "folia" / "tests";
  if (!std::filesystem::exists(dir / "layout-corpus")) GTEST_SKIP() << "no corpus under " << dir;
  const std::string ua = corpus_read_file(dir / "layout-corpus" / "ua.css");
  const std::vector<std::filesystem::path> pages = corpus_layout_pages(dir);
  ASSERT_GT(pages.size(), 50u);
  // Lays the page out and turns the result into text: the extent, a line for each live item with
  // scroll state, and a count at the end. A layout that reports failure gives the word "limit", so
  // two documents that both stop there still compare equal.
  const auto dump = [](testing::StyledPage& styled, float width) {
    std::array<float, 2> extent{-1, -1};
    if (!testing::layout_document(styled.doc, styled.ctx, width, 640, std::nullopt, &extent)) return std::string("limit");
    std::string out = std::to_string(extent[0]) + ' ' + std::to_string(extent[1]) + '\n';
    std::size_t scrolls = 0;
    for (std::uint32_t i = 0; i < styled.doc.render_items.slots.size(); ++i) {
      const RenderItem& item = styled.doc.render_items.slots[i];
      if (!item.live || !item.scroll) continue;
      ++scrolls;
      out += std::to_string(i) + ':';
      for (const float v : item.scroll->values) out += ' ' + std::to_string(v);
      out += '\n';
    }
    return out + std::to_string(scrolls) + " scroll containers";
  };
  std::size_t with_scrolls = 0;
  for (const std::filesystem::path& page : pages) {
    // Two separate documents are needed, because laying one out writes to its items and would
    // influence the other run. Each pair is also kept for both widths, so the layout at 200 runs
    // over what the layout at 360 left behind.
    const std::unique_ptr<CorpusStyledPage> shortcut = corpus_styled_page(page, ua);
    const std::unique_ptr<CorpusStyledPage> plain = corpus_styled_page(page, ua);
    plain->styled.doc.render_items.overflow_leaf_shortcut = 0;
    for (const float width : {360.0f, 200.0f}) {
      const std::string a = dump(shortcut->styled, width), b = dump(plain->styled, width);
      ASSERT_EQ(a, b) << page.filename().string() << " at " << width;
      // The newline in the search text matters: a page with 10 scroll containers ends in "10
      // scroll containers", which would match if the search began at the 0.
      if (a.find("\n0 scroll containers") == std::string::npos) ++with_scrolls;
    }
  }
  EXPECT_GT(with_scrolls, 0u);
}

}  // namespace
}  // namespace folia

namespace folia {
namespace {

// The element hit at points of a grid over the top of the page.
std::string hit_dump(const Document& doc, const DocumentContainer& container) {
  // Probes 15 columns, x = 1, 30 up to 407, by 7 rows, y = 1, 18 up to 103. The last columns lie
  // beyond the 360px page width, so misses, printed as "-", are compared as well.
  std::string out = "hits";
  if (!doc.root_item) return out;
  const HitContext hc{doc, container, {}, {}};
  for (float y = 1; y < 120; y += 17) {
    for (float x = 1; x < 420; x += 29) {
      const std::optional<ElementId> hit = hit_test_item(hc, *doc.root_item, {x, y, x, y});
      out += ' ' + (hit ? std::to_string(*hit) : std::string("-"));
    }
  }
  return out + '\n';
}

// Every live item's box, flags, positioned list and scroll state, and the
// content extent.
std::string tree_walk_dump(const Document& doc, const std::array<float, 2>& extent) {
  std::string out = std::to_string(extent[0]) + ' ' + std::to_string(extent[1]) + '\n';
  for (std::uint32_t i = 0; i < doc.render_items.slots.size(); ++i) {
    const RenderItem& item = doc.render_items.slots[i];
    if (!item.live) continue;
    // Slot index and reference count are part of the dump on purpose: a walk that takes a
    // reference too many or releases one too few shows up here even when the geometry agrees. Dead
    // slots are skipped, but they still use up an index.
    out += std::to_string(i) + ' ' + std::to_string(item.refcount) + ' ' + std::to_string(item.uncacheable);
    for (const float v : {item.x, item.y, item.width, item.height}) out += ' ' + std::to_string(v);
    out += " [";
    for (const RenderItemRef p : item.positioned) out += ' ' + std::to_string(p.index);
    out += " ]";
    if (item.scroll) {
      for (const float v : item.scroll->values) out += ' ' + std::to_string(v);
    }
    out += '\n';
  }
  return out;
}

// The kept walks against the plain ones: over every page of the layout
// corpora and a page whose classes change only what the walks read, after
// each change of a sequence (class and text changes, a box made positioned
// and static again, visibility and overflow changed, scroll offsets set)
// and the layouts after it, the extent, every box, flag, positioned list
// and scroll state are the plain walks'.
TEST(TreeWalks, KeptWalksGiveThePlainWalksOverTheCorpora) {
  const std::filesystem::path dir = std::filesystem::path(QM_SOURCE_DIR) / "folia" / "tests";
  if (!std::filesystem::exists(dir / "layout-corpus")) GTEST_SKIP() << "no corpus under " << dir;
  const std::string ua = corpus_read_file(dir / "layout-corpus" / "ua.css");
  std::vector<std::pair<std::string, std::string>> pages;
  for (const std::filesystem::path& page : corpus_layout_pages(dir)) {
    pages.emplace_back(page.filename().string(), corpus_read_file(page));
  }
  ASSERT_GT(pages.size(), 50u);
  // Each class changes a value the walks read.
  const std::vector<std::string> walk_classes = {"hide", "abs", "fix", "rel", "scroll", "clip", "tf",
                                                 "contain", "none", "marker", ""};
  // A 500px wide box inside 300px and a 900px high box inside 30px make the page overflow on both
  // axes, so the scroll, clip and contain classes have something to cut off or to let through.
  pages.emplace_back("walk classes",
                     "<!DOCTYPE html><style>.hide{visibility:hidden}.abs{position:absolute}.fix{position:fixed}"
                     ".rel{position:relative}.scroll{overflow:scroll}.clip{overflow:hidden}"
                     ".tf{transform:translateX(2px)}.contain{contain:paint}.none{display:none}"
                     ".marker{display:list-item;list-style-image:url(m.png)}</style>"
                     "<div id=a style='width:300px'><div style='height:50px'><p>some text <span>more "
                     "text</span></p><div style='width:500px;height:40px'></div></div><div style='height:30px'>"
                     "<div style='width:20px;height:900px'></div></div></div>");
  std::uint64_t reuses = 0, list_reuses = 0, layouts = 0, made_absolute = 0;
  for (const auto& [name, html] : pages) {
    // Styles the page and builds its render tree but does not lay it out. The switches below are
    // therefore set on the second document before its first layout, and its reuse counters can be
    // required to stay at 0.
    const auto styled_page = [&] {
      auto out = std::make_unique<CorpusStyledPage>();
      out->styled.container.viewport_width = 360;
      out->styled.container.viewport_height = 640;
      out->styled.style(out->cache, html, &ua);
      build_render_tree(out->styled.doc, out->styled.ctx);
      return out;
    };
    const std::unique_ptr<CorpusStyledPage> kept = styled_page();
    const std::unique_ptr<CorpusStyledPage> plain = styled_page();
    plain->styled.doc.render_items.tree_walks.enabled = 0;
    plain->styled.doc.render_items.positioned_walk.enabled = 0;
    plain->styled.doc.render_items.overflow_leaf_facts = 0;
    CorpusStyledPage* both[] = {kept.get(), plain.get()};
    // Elements are picked from the kept document, and their ids are used for both, which holds
    // because both are built from the same markup. It is a live reference: reading it after a
    // change shows the changed style.
    const Document& first = kept->styled.doc;
    if (!first.root) continue;
    // The elements the changes go to: a box near the start, one in the
    // middle and the last, and the first text.
    std::vector<ElementId> boxes;
    std::optional<ElementId> text;
    for (ElementId id = 0; id < first.elements.size(); ++id) {
      const ElementKind k = first.elements[id].kind;
      if (k == ElementKind::kText) {
        if (!text) text = id;
      } else if (k != ElementKind::kSpace && id != *first.root && first.elements[id].parent) {
        boxes.push_back(id);
      }
    }
    std::vector<ElementId> targets;
    if (!boxes.empty()) {
      // With 10 boxes these are numbers 2, 5 and 9. On small pages the picks may coincide: 3 boxes
      // give 2, 1 and 2, and that element simply goes through the changes twice.
      targets = {boxes[std::min<std::size_t>(2, boxes.size() - 1)], boxes[boxes.size() / 2], boxes.back()};
    }
    std::string step_name;
    // Three layouts after each change: the second finds nothing written
    // and the third may take the kept walks.
    const auto lay_out = [&] {
      for (int round = 0; round < 3; ++round) {
        std::string dumps[2];
        for (int i = 0; i < 2; ++i) {
          std::array<float, 2> extent{-1, -1};
          testing::StyledPage& s = both[i]->styled;
          const bool fits = testing::layout_document(s.doc, s.ctx, 360, 640, std::nullopt, &extent);
          dumps[i] = fits ? tree_walk_dump(s.doc, extent) : "limit";
          // Hits after the last layout, which takes the kept walks and lists.
          if (fits && round == 2) dumps[i] += hit_dump(s.doc, s.container);
        }
        ++layouts;
        // A fatal assertion in a lambda leaves just that lambda, not the test. This is why the
        // test body asks HasFatalFailure after groups of changes; otherwise it would go on with
        // documents that already differ.
        ASSERT_EQ(dumps[0], dumps[1]) << name << " after " << step_name << ", layout " << round;
      }
    };
    const auto change = [&](const std::string& what, const std::function<void(CorpusStyledPage&)>& step) {
      step_name = what;
      for (CorpusStyledPage* p : both) step(*p);
      lay_out();
    };
    // Returns a step that owns copies of its arguments, since it runs later and once per document.
    // The order inside matters: the attribute is stored first, then the rules are applied again to
    // the element's subtree, and then the page is restyled from the root. A change of the style
    // attribute takes one more styling pass over the whole page.
    const auto set_attribute = [&](ElementId id, const char* attr, const std::string& value) {
      return [=](CorpusStyledPage& p) {
        testing::StyledPage& s = p.styled;
        element_set_attribute(s.doc, s.names, id, attr, value);
        reapply_rules_subtree(s.doc, s.ctx, id);
        restyle_subtree(s.doc, s.ctx, *s.doc.root, {});
        if (std::string_view(attr) == "style") testing::style_subtree_again(s.doc, s.ctx, p.cache, *s.doc.root);
      };
    };
    // An empty change: it compares the page as built, before any element has been touched.
    change("styling", [](CorpusStyledPage&) {});
    if (HasFatalFailure()) return;
    // A class of another element, so that its rules may apply.
    std::vector<std::string> classes = {"no-such-class"};
    for (ElementId id = 0; id < first.elements.size(); ++id) {
      // Each match replaces the previous one, so the last class attribute of the page is used,
      // whole, even if it names several classes. A page without one keeps the class name that no
      // rule is expected to match.
      if (const auto c = element_attribute_value(first, id, "class")) classes = {std::string(*c)};
    }
    if (name == "walk classes") classes = walk_classes;
    for (const ElementId id : targets) {
      const std::string at = " at element " + std::to_string(id);
      for (const std::string& c : classes) change("class " + c + at, set_attribute(id, "class", c));
      change("a box made absolute" + at, set_attribute(id, "style", "position:absolute;left:3px;top:5px"));
      // Counts the cases where the change took effect. An important sheet rule can outrank the
      // style attribute, so a single page proves nothing, but over the whole run some boxes must
      // have become absolute or the positioned walks were hardly exercised.
      if (first.elements[id].computed.read().position == Position::kAbsolute) ++made_absolute;
      change("a box made relative" + at, set_attribute(id, "style", "position:relative;top:2px"));
      change("a box made static" + at, set_attribute(id, "style", ""));
      change("a box hidden" + at, set_attribute(id, "style", "visibility:hidden"));
      change("a scroll container" + at, set_attribute(id, "style", "overflow:scroll;height:20px"));
      change("scroll offsets set" + at, [](CorpusStyledPage& p) {
        RenderArena& arena = p.styled.doc.render_items;
        for (std::uint32_t i = 0; i < arena.slots.size(); ++i) {
          // The reference is made from the slot's own current generation, so the lookup can be
          // done by index; slots that yield no item are passed over. The offsets 7 and 11 go to
          // all scroll containers, and the next layout may clamp them where there is less to
          // scroll.
          RenderItem* item = arena.get({i, arena.slots[i].generation});
          if (!item || !item->scroll) continue;
          item->scroll->values[scroll_value::kScrollLeft] = 7;
          item->scroll->values[scroll_value::kScrollTop] = 11;
        }
      });
      change("a box visible again" + at, set_attribute(id, "style", "visibility:visible"));
      // Style values written in place, as layout and form controls write
      // them, with no box marked for layout.
      const auto write = [id](const std::function<void(ComputedStyle&)>& set) {
        // The inner step captures the id and the setter by value, because it outlives this call.
        // No rules are applied and no restyle is asked for, so the kept walks have to notice the
        // change without a box being marked for layout.
        return [id, set](CorpusStyledPage& p) {
          Document& doc = p.styled.doc;
          set(document_element(doc, id).computed.write(doc.style_writes));
        };
      };
      // These writes pile up, since no step between them restyles the element: by the marker image
      // it is hidden, scrolling, relative and contained all at once. Only the visibility is
      // written back at the end.
      change("visibility written" + at, write([](ComputedStyle& s) { s.visibility = Visibility::kHidden; }));
      change("overflow written" + at, write([](ComputedStyle& s) { s.overflow = Overflow::kAuto; }));
      change("position written" + at, write([](ComputedStyle& s) { s.position = Position::kRelative; }));
      change("contain written" + at, write([](ComputedStyle& s) { s.contain = 0x10; }));
      change("marker image written" + at, write([](ComputedStyle& s) {
               s.display = Display::kListItem;
               s.list_style_image = "m.png";
             }));
      change("visibility written back" + at, write([](ComputedStyle& s) { s.visibility = Visibility::kVisible; }));
      if (HasFatalFailure()) return;
    }
    if (text) {
      change("a text change", [&](CorpusStyledPage& p) {
        testing::StyledPage& s = p.styled;
        element_set_text(s.doc, s.ctx, *text, "a changed text of some words");
        restyle_subtree(s.doc, s.ctx, *s.doc.root, {});
      });
    }
    if (HasFatalFailure()) return;
    reuses += kept->styled.doc.render_items.tree_walks.reuses;
    list_reuses += kept->styled.doc.render_items.positioned_walk.reuses;
    // Confirms that the switched-off document really did the full walks; a reuse there would mean
    // that kept results were compared with kept results.
    ASSERT_EQ(plain->styled.doc.render_items.tree_walks.reuses, 0u);
    ASSERT_EQ(plain->styled.doc.render_items.positioned_walk.reuses, 0u);
  }
  EXPECT_GT(made_absolute, 0u);
  // A change is followed by three layouts, so one reuse for each change would give a third of the
  // layouts. Asking for more than a quarter leaves room for changes after which nothing could be
  // reused: 300 layouts need more than 75 reuses.
  EXPECT_GT(reuses, layouts / 4) << "the kept walks are taken after most quiet layouts";
  EXPECT_GT(list_reuses, 0u);
}

// A long line whose words and one box deep inside it change by patches: a
// class or style that makes the box absolute, relative, fixed, hidden or a
// scroll container and static again, and a word's text. After each patch
// and the layouts after it, the kept lists and the leaves' facts give the
// plain walks' boxes, flags, lists, scroll states, extent and hits.
TEST(TreeWalks, KeptListsAndFactsGiveThePlainWalksInALongLine) {
  std::string html =
      "<!DOCTYPE html><html><head><style>.abs{position:absolute;left:3px;top:5px;width:40px;height:30px}"
      ".rel{position:relative;top:2px}.fix{position:fixed;left:7px;top:1px}.hide{visibility:hidden}"
      ".scroll{display:inline-block;overflow:scroll;width:20px;height:10px}</style></head><body>"
      "<div style=\"white-space:nowrap\">";
  for (int i = 0; i < 300; ++i) html += "w" + std::to_string(i) + ' ';
  html += "<span class=\"plain\" style=\"color:red\">deep</span> <b>last</b>";
  for (int i = 0; i < 300; ++i) html += " v" + std::to_string(i);
  html += "</div></body></html>";
  PatchPage kept(html), plain(html);
  // The holes of the box's class, its style and its text.
  const auto hole = [&](std::string_view text) {
    // Finds a hole by its exact text and returns its index, which is also the key a patch entry
    // uses. It has to run before the first patch, as patches change the texts. When nothing
    // matches it returns the number of holes, which the assertion below catches.
    std::uint64_t key = 0;
    while (key < kept.doc.template_holes.size() && kept.doc.template_holes[key].text != text) ++key;
    return key;
  };
  const std::uint64_t cls = hole("plain"), style = hole("color:red"), word = hole("deep");
  ASSERT_LT(std::max({cls, style, word}), kept.doc.template_holes.size());
  RenderArena& off = plain.doc.render_items;
  // A PatchPage is laid out in its constructor, so this document has already had one layout with
  // its walks as they come. The switches take effect from the next layout on.
  off.tree_walks.enabled = 0;
  off.positioned_walk.enabled = 0;
  off.overflow_leaf_facts = 0;
  PatchPage* both[] = {&kept, &plain};
  // Three layouts after each step, with hits taken after each of them. A patch may already have
  // laid the page out itself, so the first round here can be the second layout since the change.
  const auto compare = [&](const std::string& step) {
    for (int round = 0; round < 3; ++round) {
      std::string dumps[2];
      for (int i = 0; i < 2; ++i) {
        std::array<float, 2> extent{-1, -1};
        PatchPage& p = *both[i];
        const bool fits = testing::layout_document(p.doc, p.ctx, 360, 640, std::nullopt, &extent);
        dumps[i] = fits ? tree_walk_dump(p.doc, extent) + hit_dump(p.doc, p.container) : "limit";
      }
      ASSERT_EQ(dumps[0], dumps[1]) << step << ", layout " << round;
    }
  };
  compare("the first layouts");
  // Within one step the keys must rise, as a patch with keys out of order is refused; class comes
  // before style in the markup, so its key is the smaller. In the step with both, the style
  // attribute outranks the class: the box is absolute and still takes top:2px from .rel. The last
  // step restores class and style, while the changed word stays.
  const std::vector<PatchEntry> steps[] = {
      {{cls, "abs"}},      {{cls, "plain"}}, {{cls, "rel"}},   {{cls, "fix"}},
      {{cls, "hide"}},     {{cls, "scroll"}}, {{cls, "plain"}}, {{style, "position:absolute;left:9px;top:4px"}},
      {{word, "a longer word"}}, {{style, "color:blue"}},   {{cls, "rel"}, {style, "position:absolute"}},
      {{cls, "plain"}, {style, "color:red"}},
  };
  // Read after the first layouts, so that the final check counts just the reuses that happened
  // while the patches ran.
  const std::uint64_t reuses_before = kept.doc.render_items.positioned_walk.reuses;
  for (const std::vector<PatchEntry>& step : steps) {
    std::string name;
    for (const PatchEntry& e : step) name += std::to_string(e.key) + "=" + e.text + " ";
    for (PatchPage* p : both) ASSERT_EQ(p->patch(step), kPatchApplied) << name;
    compare("after " + name);
    if (HasFatalFailure()) return;
  }
  EXPECT_GT(kept.doc.render_items.positioned_walk.reuses, reuses_before);
  EXPECT_EQ(plain.doc.render_items.positioned_walk.reuses, 0u);
}


// Changes between layouts that write no style, and changes inside a layout
// (between its start walk and its finish), as the kept lists and the
// leaves' facts must see them: a relative box taken out of a long line and
// put back, the line's last box hidden during a layout, and the box before
// it taken out, hidden while out and put back (at the end) during the next
// layout. Each layout's boxes, flags,
// lists, scroll states, extent and hits are those of the plain walks.
TEST(TreeWalks, KeptListsAndFactsFollowChangesBetweenAndDuringLayouts) {
  std::string html = "<!DOCTYPE html><html><body><div style=\"white-space:nowrap\">";
  for (int i = 0; i < 40; ++i) html += "w" + std::to_string(i) + ' ';
  html += "<span style=\"position:relative;top:3px\">rel</span> ";
  // Two empty inline blocks end the line: leaves with styles of their own.
  for (const char* id : {"tail", "last"}) {
    html += "<span id=" + std::string(id) + " style=\"display:inline-block;width:30px;height:12px\"></span>";
  }
  html += "</div></body></html>";
  PatchPage kept(html), plain(html);
  // The whole-walk memo off on both: these changes mark nothing for
  // layout, and it would answer the layouts before the lists and facts.
  kept.doc.render_items.tree_walks.enabled = 0;
  RenderArena& off = plain.doc.render_items;
  off.tree_walks.enabled = 0;
  off.positioned_walk.enabled = 0;
  off.overflow_leaf_facts = 0;
  PatchPage* both[] = {&kept, &plain};
  // A layout as the drivers run it, with `during` between the start walk
  // and the layout.
  const auto lay_out = [](PatchPage& p, const std::function<void(PatchPage&)>& during) {
    // Runs the layout phases by hand, because the test needs a gap between the start walk and the
    // layout. The counters are reset and the serial advanced before anything is walked. What the
    // start walk returns decides whether the positioned pass runs, and it must be handed on to the
    // finishing walk. The list of fixed bounds is emptied just before that pass and left alone
    // when there is none.
    Document& doc = p.doc;
    LayoutCounters& counters = doc.render_items.layout;
    counters.box_count = 0;
    counters.float_visits = 0;
    counters.box_limit = 1000000;
    advance_layout_serial(doc);
    refresh_viewport_generation(doc, p.container.get_viewport());
    const RenderItemRef root = *doc.root_item;
    const bool positioned = tree_walks_start(doc, root);
    if (during) during(p);
    layout_render_item(doc, p.ctx, root, root_containing_block(360, 640), nullptr, false, 0, 0);
    if (positioned) {
      doc.fixed_item_bounds.clear();
      layout_positioned(doc, p.ctx, root);
    }
    const std::array<float, 2> extent = tree_walks_finish(doc, root, positioned);
    document_layout_finished(doc);
    return tree_walk_dump(doc, extent) + hit_dump(doc, p.container);
  };
  // The element with the text, or ("#name") with the id.
  const auto element_of = [](const Document& doc, std::string_view text) {
    // "#last" compares the id with "last", and other strings are compared with an element's own
    // text; the first match wins. Without a match the result is the number of elements, which is
    // no valid id, so callers must name something the page holds.
    const bool by_id = text.front() == '#';
    ElementId id = 0;
    for (; id < doc.elements.size(); ++id) {
      if (!by_id && doc.elements[id].text == text) break;
      if (by_id && element_attribute_value(doc, id, "id") == text.substr(1)) break;
    }
    return id;
  };
  // The item of the text `text` ("^text": of the box holding it) and its
  // place among its parent's children.
  struct Place {
    RenderItemRef item, parent;
    std::size_t at = 0;
  };
  const auto item_of = [&](PatchPage& p, std::string_view text) {
    const bool box = text.front() == '^';
    // The leading "^" is stripped before the lookup. "^rel" finds the text "rel", takes its first
    // item and returns that item's parent, the box of the relative span. This still works while
    // the span is out of the line, because its text stays inside it.
    const RenderItemRef item = *element_first_render_item(p.doc, element_of(p.doc, text.substr(box ? 1 : 0)));
    return box ? *layout_item(p.doc, item).parent : item;
  };
  const auto place_of = [&](PatchPage& p, std::string_view text) {
    const RenderItemRef item = item_of(p, text);
    const RenderItemRef parent = *layout_item(p.doc, item).parent;
    const std::vector<RenderItemRef>& kids = layout_item(p.doc, parent).children;
    return Place{item, parent, static_cast<std::size_t>(std::find(kids.begin(), kids.end(), item) - kids.begin())};
  };
  // Takes the item out of its parent's list; the test holds it meanwhile.
  const auto take_out = [&](std::string_view text) {
    return [&, text](PatchPage& p) {
      const Place at = place_of(p, text);
      // The extra reference must be taken before the item is drained and the parent's reference
      // released. It keeps the item alive while no child list holds it, and put_back gives it up
      // again.
      ++layout_item(p.doc, at.item).refcount;
      for (RenderItemRef r : render_item_drain_children(p.doc.render_items, at.parent, at.at, at.at + 1)) {
        render_item_release(p.doc, r);
      }
    };
  };
  // Puts the held item back at the end of the list it came from.
  const auto put_back = [&](std::string_view text, std::string_view parent_of) {
    // The target list is found through another box that is still in it, as the item itself is out
    // of the tree. The item is appended first and the test's reference released afterwards, so it
    // is held throughout.
    return [&, text, parent_of](PatchPage& p) {
      const RenderItemRef item = item_of(p, text);
      const Place parent = place_of(p, parent_of);
      render_item_append_child(p.doc.render_items, parent.parent, item);
      render_item_release(p.doc, item);
    };
  };
  // Writes the visibility straight into the computed style, and it works on an item that is out of
  // the tree too, since the element is looked up in the document and not through the line.
  const auto hide = [&](std::string_view text) {
    return [&, text](PatchPage& p) {
      Document& doc = p.doc;
      document_element(doc, element_of(doc, text)).computed.write(doc.style_writes).visibility = Visibility::kHidden;
    };
  };
  // `between` runs before the layout starts and `during` runs after its start walk. Either may be
  // empty, and both are tested before they are called.
  struct Step {
    const char* name;
    std::function<void(PatchPage&)> between, during;
  };
  // The steps build on each other. The line ends in rel, tail, last; after rel is taken out and
  // put back it ends in tail, last, rel. Then last is hidden during a layout, tail is taken out
  // and hidden, and the next layout puts it back while running, giving last, rel, tail. The quiet
  // steps let lists and facts be kept, so that the following change meets something to invalidate.
  const Step steps[] = {
      {"quiet", {}, {}},
      {"the relative box taken out", take_out("^rel"), {}},
      {"quiet again", {}, {}},
      {"the relative box put back", put_back("^rel", "#last"), {}},
      {"the last box hidden during the layout", {}, hide("#last")},
      {"the box before taken out and hidden", [&](PatchPage& p) {
         take_out("#tail")(p);
         hide("#tail")(p);
       }, {}},
      {"the box before put back during the layout", {}, put_back("#tail", "#last")},
      {"quiet at the end", {}, {}},
  };
  for (const Step& step : steps) {
    std::string dumps[2];
    for (int i = 0; i < 2; ++i) {
      if (step.between) step.between(*both[i]);
      dumps[i] = lay_out(*both[i], step.during);
    }
    ASSERT_EQ(dumps[0], dumps[1]) << step.name;
    // One more layout with no change at all. It catches facts that were recorded before a change
    // made during the previous layout and would be reused here although they no longer hold.
    ASSERT_EQ(lay_out(kept, {}), lay_out(plain, {})) << "the layout after " << step.name;
  }
  // With the whole-walk memo off, this shows that the kept lists did answer some of the layouts
  // compared above.
  EXPECT_GT(kept.doc.render_items.positioned_walk.reuses, 0u);
}
}  // namespace
}  // namespace folia
