/*
 * Checks which element a point hits on a laid out page, and what hover and the document's target
 * records do with that answer. Most hit tests go through one fixture helper that turns the hit
 * into an id attribute, so expectations read as plain strings. The hover tests drive update_hover
 * with a sequence of points, each step starting from the target the last one left. The last tests
 * compare hits made with the cached subtree bounds against a plain walk, then change items and
 * styles after a first hit to show that the bounds do not go stale.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>

#include "folia/hit/hit_test.h"
#include "folia/hit/targets.h"
#include "folia/render_item/positioned.h"
#include "folia/testing/style_driver.h"
#include "folia/tests/corpus_pages.h"
#include "folia/tests/laid_out_fixture.h"

namespace folia {
namespace {

struct HitFixture : LaidOutFixture {
  // The id attribute of the element hit at (x, y), "none" for a miss and
  // "-" for an element without one.
  std::string at(float x, float y, float vx = -1, float vy = -1) {
    // The empty third member is the acceptance callback, so no item is filtered here.
    const HitContext hc{doc, container, {}, {}};
    // The point carries document coordinates first and viewport coordinates second. A negative vx
    // or vy means "same as the document point", so a negative viewport coordinate cannot be passed
    // through this helper.
    const std::optional<ElementId> hit =
        hit_test_item(hc, *doc.root_item, {x, y, vx < 0 ? x : vx, vy < 0 ? y : vy});
    if (!hit) return "none";
    const auto& attrs = document_element(doc, *hit).attributes;
    auto it = attrs.find("id");
    return it == attrs.end() ? "-" : it->second;
  }
};

struct HitCase {
  const char* name;
  const char* body;
  float x, y;
  const char* want;
};

// The cases are probed at (10, 15), so the boxes that compete must overlap there. In the first one
// a covers y 0 to 20 and b, pulled up by its margin, 10 to 30.
TEST(HitTest, PaintOrderDecidesTheHit) {
  // This string and the two below stop inside the style attribute, right after "z-index:"; a case
  // adds the value and closes the quote and the tag.
  const std::string abs = "<div id=blk style='height:50px'></div><div id=p style='position:absolute;top:0;left:0;"
                          "width:50px;height:50px;z-index:";
  const std::string pair = "<div id=a style='position:absolute;top:0;left:0;width:50px;height:50px;z-index:";
  const std::string second = "<div id=b style='position:absolute;top:0;left:0;width:50px;height:50px;z-index:";
  // The columns are the case name, the body and the expected id. In the last case "-" stands for
  // an ancestor without an id: the visible child of a hidden box is not hit either.
  const std::string cases[][3] = {
      {"the later of overlapping siblings",
       "<div id=a style='height:20px'></div><div id=b style='height:20px;margin-top:-10px'></div>", "b"},
      {"z-index -1 under a block", abs + "-1'></div>", "blk"},
      {"z-index 1 over it", abs + "1'></div>", "p"},
      {"z-index auto over it", abs + "auto'></div>", "p"},
      {"0 then auto: one step, the later wins", pair + "0'></div>" + second + "auto'></div>", "b"},
      {"auto then 0: one step, the later wins", pair + "auto'></div>" + second + "0'></div>", "b"},
      {"a larger z-index wins over document order", pair + "2'></div>" + second + "1'></div>", "a"},
      {"a float over a block", "<div id=blk style='height:50px'><div id=fl style='float:left;width:20px;"
                               "height:20px'></div><div style='height:50px'></div></div>", "fl"},
      {"visibility hidden hides the subtree",
       "<div id=h style='visibility:hidden;height:50px'><div id=c style='visibility:visible;height:40px'>"
       "</div></div>", "-"},
  };
  for (const auto& c : cases) {
    HitFixture f;
    f.lay_out(c[1]);
    EXPECT_EQ(f.at(10, 15), c[2]) << c[0];
  }
}

TEST(HitTest, TextHitsItsInlineHolder) {
  HitFixture f;
  f.lay_out("<div id=d style='height:40px'>before <span id=s>word</span></div>");
  // Line layout places the span's fragments; set one by hand.
  f.it("s").fragments = {{30, 0, 25, 10}, {0, 20, 10, 10}};
  // The first fragment covers x 30 to 55 and y 0 to 10, the second x 0 to 10 and y 20 to 30. The
  // point (5, 5) lies in neither, so it falls through to the block.
  EXPECT_EQ(f.at(35, 5), "s");
  EXPECT_EQ(f.at(5, 25), "s") << "its second line";
  EXPECT_EQ(f.at(5, 5), "d") << "text outside the span hits its block";
}

TEST(HitTest, ClippingScrollingAndFixedBoxes) {
  // The outer box is 20 high and its child 50, so y = 30 is inside the child but past the clip
  // edge. Nothing else lies there, hence "none" and not "-".
  const HitCase cases[] = {
      {"overflow hidden clips", "<div style='overflow:hidden;height:20px'><div id=k style='height:50px'></div></div>",
       5, 30, "none"},
      {"paint containment clips", "<div style='contain:paint;height:20px'><div id=k style='height:50px'></div></div>",
       5, 30, "none"},
      {"overflow visible does not", "<div style='height:20px'><div id=k style='height:50px'></div></div>", 5, 30,
       "k"},
  };
  for (const HitCase& c : cases) {
    HitFixture f;
    f.lay_out(c.body);
    EXPECT_EQ(f.at(c.x, c.y), c.want) << c.name;
  }

  HitFixture f;
  f.lay_out("<div id=s style='overflow:auto;height:50px;width:100px'><div id=a style='height:40px'></div>"
            "<div id=b style='height:40px'></div><div id=fx style='position:fixed;left:300px;top:300px;width:20px;"
            "height:20px'></div></div>");
  EXPECT_EQ(f.at(5, 15), "a");
  // Box b covers content y 40 to 80. With an offset of 30 the point at 15 becomes 45, which is in
  // b and no longer in a.
  f.it("s").scroll->values[scroll_value::kScrollTop] = 30;
  EXPECT_EQ(f.at(5, 15), "b") << "the scroll offset moves the point into the content";
  // The document point lies in the scroller and the viewport point in the fixed box. The next
  // check swaps them and misses, so the fixed box is not tested at the document point.
  EXPECT_EQ(f.at(5, 15, 305, 305), "fx") << "a fixed box is tested at the viewport point";
  EXPECT_EQ(f.at(305, 305, 5, 5), "none");
}

TEST(HitTest, StepListOrdersZIndexes) {
  HitFixture f;
  f.lay_out("<div style='position:relative;z-index:3'></div><div style='position:relative;z-index:-2'></div>"
            "<div style='position:relative'></div><div style='position:relative;z-index:3'></div>"
            "<div style='position:relative;z-index:-1'></div>");
  // Steps run from the topmost down. The two boxes at 3 share one step, and the box without a
  // z-index takes the step for 0. Inline, float and block steps are listed even though the page
  // has no float, and negative values come after them, nearest to 0 first.
  const std::vector<HitStep> want{{HitStepKind::kPositioned, 3},  {HitStepKind::kPositioned, 0},
                                  {HitStepKind::kInline, 0},      {HitStepKind::kFloat, 0},
                                  {HitStepKind::kBlock, 0},       {HitStepKind::kPositioned, -1},
                                  {HitStepKind::kPositioned, -2}};
  EXPECT_EQ(hit_step_list(f.doc, *f.doc.root_item), want);
}

TEST(HitTest, AcceptanceCallbackFiltersItems) {
  HitFixture f;
  f.lay_out("<div id=outer style='height:50px'><div id=inner style='height:20px'></div></div>");
  const ElementId inner = f.id("inner");
  // Refusing an item does not end the search: the point is inside both boxes, and with inner
  // refused the hit goes to outer.
  const HitContext hc{f.doc, f.container, [inner](const Document& d, RenderItemRef r) {
                        return d.render_items.get(r)->element != inner;
                      },
                      {}};
  EXPECT_EQ(hit_test_item(hc, *f.doc.root_item, {5, 5, 5, 5}), f.id("outer"));
}

// Records the hover notices and cursors.
struct HoverRecorder : testing::OracleContainer {
  std::vector<std::string> calls;
  // An entry is "#" and the element number, or "none" when there is no element, so expected
  // strings are built from ElementId values.
  void notify_hover(std::optional<std::uint32_t> element, bool leaving) override {
    calls.push_back((element ? "#" + std::to_string(*element) : std::string("none")) + (leaving ? " leaving" : ""));
  }
  void set_cursor(std::string_view cursor) override { calls.push_back("cursor " + std::string(cursor)); }
};

bool hovered(const Document& doc, ElementId id) {
  const auto& p = document_element(doc, id).pseudo_classes;
  return std::find(p.begin(), p.end(), names::kHover) != p.end();
}

TEST(Hover, MovesAlongTheChainAndLeaves) {
  HitFixture f;
  f.lay_out("<div id=p style='height:50px;cursor:pointer'><div id=c style='height:20px;cursor:text'></div></div>");
  HoverRecorder rec;
  // Passes the recorder in place of the fixture's container, so the notices and cursors end up in
  // rec.calls.
  DocumentContainerHandle h{f.names, rec};
  const ElementId p = f.id("p"), c = f.id("c");
  std::uint8_t changed = 0;
  const std::uint32_t generation = f.doc.media_generation;
  // y = 30 is below c, which ends at 20, and still inside p, which ends at 50.
  update_hover(f.doc, h, changed, 5, 30, 5, 30);
  EXPECT_EQ(f.doc.hover_target, p);
  EXPECT_NE(f.doc.media_generation, generation);
  update_hover(f.doc, h, changed, 5, 5, 5, 5);
  EXPECT_EQ(f.doc.hover_target, c);
  EXPECT_TRUE(hovered(f.doc, p)) << "the parent stays hovered";
  // Active is added to p while c is the target, so its removal below shows that leaving cleans the
  // ancestors as well.
  document_element(f.doc, p).pseudo_classes.push_back(names::kActive);
  update_hover(f.doc, h, changed, 5, 700, 5, 700);
  EXPECT_FALSE(f.doc.hover_target.has_value());
  EXPECT_FALSE(hovered(f.doc, p));
  EXPECT_TRUE(document_element(f.doc, p).pseudo_classes.empty()) << "active goes with hover";
  const std::string P = "#" + std::to_string(p), C = "#" + std::to_string(c);
  // One list for the whole sequence pins the order within a move: the old element is told it is
  // left, then the cursor is set, then the new element is announced. The first move has nothing to
  // leave.
  EXPECT_EQ(rec.calls, (std::vector<std::string>{"cursor pointer", P, P + " leaving", "cursor text", C,
                                                 C + " leaving", "cursor ", "none"}));

  // The pointer is over nothing at this point, so moving onto c is a real change and advances the
  // counter; 0xffffffff plus one would wrap to 0.
  f.doc.media_generation = 0xffffffffu;
  update_hover(f.doc, h, changed, 5, 5, 5, 5);
  EXPECT_EQ(f.doc.media_generation, 1u) << "the counter skips 0";
}

TEST(Hover, RestylesOnlyWhatChanged) {
  {
    HitFixture f;
    f.lay_out("<style>#p:hover{color:red}</style><div id=p style='height:50px'></div>");
    std::uint8_t changed = 0;
    update_hover(f.doc, f.ctx, changed, 5, 5, 5, 5);
    EXPECT_EQ(changed, 1);
    const std::uint64_t styled = f.doc.style_computations;
    // Cleared by hand so that a 0 after the next call shows that this call did not set it.
    changed = 0;
    update_hover(f.doc, f.ctx, changed, 5, 6, 5, 6);
    EXPECT_EQ(changed, 0) << "the same element again restyles nothing";
    EXPECT_EQ(f.doc.style_computations, styled);
  }
  {
    HitFixture f;
    f.lay_out("<style>#p:hover #g{color:red}</style><div id=p style='height:50px'><div id=g style='display:none'>"
              "</div></div>");
    std::uint8_t changed = 0;
    update_hover(f.doc, f.ctx, changed, 5, 5, 5, 5);
    // The target still moves to p; the flag stays 0 although the hover rule matches #g.
    EXPECT_EQ(f.doc.hover_target, f.id("p"));
    EXPECT_EQ(changed, 0) << "the restyled element has no render item to repaint";
  }
}

TEST(Targets, HoldsFollowTheTargets) {
  LaidOutFixture f;
  f.lay_out("<div id=a></div><div id=b></div>");
  const ElementId b = f.id("b");
  Element& a = document_element(f.doc, f.id("a"));
  a.counted = true;
  // Stands for a hold from elsewhere, so the count goes 1, 2, 1 and a is not released when hover
  // moves on to b.
  a.holder_count = 1;
  document_element(f.doc, b).counted = true;
  document_set_hover_target(f.doc, f.id("a"));
  EXPECT_EQ(a.holder_count, 2u);
  document_set_hover_target(f.doc, b);
  EXPECT_EQ(a.holder_count, 1u) << "A is released once";
  // Setting the same target again must not add a second hold, or b would not reach 0 at the end.
  document_set_hover_target(f.doc, b);
  EXPECT_EQ(document_element(f.doc, b).holder_count, 1u);
  EXPECT_TRUE(f.doc.released_elements.empty());

  // For a moment b is held as hover and as active target. Dropping active leaves the hover hold,
  // so the record survives until that goes too.
  document_set_active_target(f.doc, b);
  document_set_active_target(f.doc, std::nullopt);
  EXPECT_TRUE(f.doc.released_elements.empty());
  document_set_hover_target(f.doc, std::nullopt);
  EXPECT_EQ(f.doc.released_elements, std::vector<ElementId>{b}) << "the last hold resets the record";
  EXPECT_FALSE(document_element(f.doc, b).counted);
  EXPECT_TRUE(document_element(f.doc, b).attributes.empty());
}

TEST(Targets, AttachedElements) {
  LaidOutFixture f;
  f.lay_out("<div id=a></div>");
  const ElementId loose = element_create(f.doc, ElementKind::kDivision);
  const ElementId inner = element_create(f.doc, ElementKind::kDivision);
  // Gives inner a parent that does not lead to the document root, so having a parent is not enough
  // to count as attached.
  document_element(f.doc, inner).parent = loose;
  EXPECT_FALSE(elements_attached(f.doc, {inner}));
  // One attached element in the list is enough, and an empty list gives false.
  EXPECT_TRUE(elements_attached(f.doc, {inner, *f.doc.root}));
  EXPECT_TRUE(elements_attached(f.doc, {f.id("a")}));
  EXPECT_FALSE(elements_attached(f.doc, {}));
  // Without a root the same detached element counts as attached.
  f.doc.root.reset();
  EXPECT_TRUE(elements_attached(f.doc, {inner}));
}

// The subtree bounds only skip what cannot be hit: over every page of the
// layout corpora, on a grid of points and again with every scroller
// scrolled, hit tests with the bounds and without them agree.
std::optional<ElementId> hit_with_bounds(Document& doc, const DocumentContainer& container, float x, float y,
                                         bool bounds) {
  // The switch lives in the document and outlasts the call, so it is put back to 1 before
  // returning.
  doc.render_items.hit_bounds.enabled = bounds ? 1 : 0;
  const HitContext hc{doc, container, {}, {}};
  const std::optional<ElementId> hit = hit_test_item(hc, *doc.root_item, {x, y, x, y});
  doc.render_items.hit_bounds.enabled = 1;
  return hit;
}

TEST(HitBounds, AgreeWithThePlainWalkOverTheCorpora) {
  const std::filesystem::path dir = std::filesystem::path(QM_SOURCE_DIR) / "folia" / "tests";
  // A missing corpus skips the test, while one with 50 pages or fewer fails it.
  if (!std::filesystem::exists(dir / "layout-corpus")) GTEST_SKIP() << "no corpus under " << dir;
  const std::string ua = corpus_read_file(dir / "layout-corpus" / "ua.css");
  const std::vector<std::filesystem::path> pages = corpus_layout_pages(dir);
  ASSERT_GT(pages.size(), 50u);
  std::size_t points = 0, hits = 0;
  for (const std::filesystem::path& page : pages) {
    const std::unique_ptr<CorpusStyledPage> loaded = corpus_styled_page(page, ua);
    testing::StyledPage& styled = loaded->styled;
    std::array<float, 2> extent{};
    if (!testing::layout_document(styled.doc, styled.ctx, 360, 640, std::nullopt, &extent) ||
        !styled.doc.root_item) {
      continue;
    }
    // Keeps the grid between 640 and 4000 high: a page of 300 is probed down to 640, one of 9000
    // down to 4000.
    const float height = std::min(std::max(extent[1], 640.0f), 4000.0f);
    for (int pass = 0; pass < 2; ++pass) {
      // The first pass probes the page as laid out, the second with its scrollers moved.
      if (pass == 1) {
        bool any = false;
        for (std::uint32_t i = 0; i < styled.doc.render_items.slots.size(); ++i) {
          // The reference is built from the slot's current generation; a slot that yields no item
          // is passed over.
          RenderItem* item = styled.doc.render_items.get({i, styled.doc.render_items.slots[i].generation});
          if (!item || !item->scroll) continue;
          // The offset is capped by slot 4, and the one below by slot 5: where slot 4 holds 5, the
          // box is scrolled by 5 and not by 13.
          item->scroll->values[6] = std::min(13.0f, item->scroll->values[4]);
          item->scroll->values[7] = std::min(37.0f, item->scroll->values[5]);
          any = true;
        }
        // With no scroller on the page a second pass would repeat the first.
        if (!any) break;
      }
      // The grid starts 6 outside the page and steps by 7, so points just off the edges are
      // compared too. A row has 54 points, from x = -6 to 365.
      for (float y = -6; y < height + 6; y += 7) {
        for (float x = -6; x < 366; x += 7) {
          const std::optional<ElementId> plain = hit_with_bounds(styled.doc, styled.container, x, y, false);
          ASSERT_EQ(hit_with_bounds(styled.doc, styled.container, x, y, true), plain)
              << page.filename().string() << " at " << x << "," << y << " pass " << pass;
          ++points;
          hits += plain.has_value();
        }
      }
    }
  }
  // Two walks that both miss everything would agree as well, so more than a tenth of the points
  // must hit something.
  EXPECT_GT(hits, points / 10);
}

// A change after the bounds were worked out drops them: an item moved
// without a layout and a box given a transform are hit where they are now.
TEST(HitBounds, DroppedWhenAnItemOrAStyleChanges) {
  HitFixture f;
  f.lay_out("<div id=a style='height:20px'></div><div id=b style='height:20px'></div>");
  // These first hits come before the change, so that bounds from the old place of b exist when it
  // moves.
  EXPECT_EQ(f.at(5, 25), "b");
  EXPECT_EQ(f.at(5, 225), "none");
  // b now covers y 220 to 240, outside the area its ancestors had at layout. Its old place falls
  // to an ancestor without an id.
  f.it("b").y += 200;
  EXPECT_EQ(f.at(5, 225), "b");
  EXPECT_EQ(f.at(5, 25), "-");
  HitFixture g;
  g.lay_out("<div id=a style='height:20px'></div>");
  EXPECT_EQ(g.at(5, 5), "a");
  HitFixture moved;
  moved.lay_out("<div id=a style='height:20px;transform:translateY(300px)'></div>");
  // The transform is taken from a second page that was styled with it, then written into g without
  // a new layout. Box a moves from y 0 to 20 down to 300 to 320.
  const auto transform = document_element(moved.doc, moved.id("a")).computed.read().transform;
  document_element(g.doc, g.id("a")).computed.write(g.doc.style_writes).transform = transform;
  EXPECT_EQ(g.at(5, 305), "a");
  EXPECT_EQ(g.at(5, 5), "-");
}

}  // namespace
}  // namespace folia
