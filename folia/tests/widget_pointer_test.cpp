// Pointer states on a laid-out document and the cursor document's answers.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "folia/tests/laid_out_fixture.h"
#include "folia/widget/container_defaults.h"
#include "folia/widget/cursor_document.h"
#include "folia/widget/pointer_states.h"

namespace folia {
namespace {

// Records the state notices and cursors the document sends.
struct NoticeContainer : testing::OracleContainer {
  // Stores a notice as text such as "leave 5", or "enter none" without an element, so that a test
  // can compare it as one string.
  void notify_hover(std::optional<std::uint32_t> element, bool leaving) override {
    notices.push_back((leaving ? "leave " : "enter ") + (element ? std::to_string(*element) : std::string("none")));
  }
  // Builds an owned string, since the view need not outlive the call.
  void set_cursor(std::string_view cursor) override { cursors.emplace_back(cursor); }
  std::vector<std::string> notices, cursors;
};

struct Pointer : ::testing::Test, LaidOutFixture {
  // Looks in the element's own pseudo-class list, which is kept apart from the document's
  // hover_target and active_target. The tests check both because they can disagree.
  bool has(std::string_view element, StringId state) {
    const auto& pc = document_element(doc, id(element)).pseudo_classes;
    return std::find(pc.begin(), pc.end(), state) != pc.end();
  }
};

// In these calls event 0 is a press, 1 a move, 2 a release and 3 a leave. The flag after it tells
// whether the pointer goes on hovering once released: true as for a mouse, false as for a touch.
// The steps build on each other's state, so their order matters.
TEST_F(Pointer, PressMoveReleaseAndLeaveMoveTheHoverAndActiveChains) {
  lay_out("<style>div:hover{cursor:pointer}</style><div id=d style='width:100px;height:100px'>x</div>");
  NoticeContainer notices;
  DocumentContainerHandle h{names, notices};
  const ElementId d = id("d");

  // The point (50, 50) lies inside the 100px box, so one press makes it both the hover and the
  // active target. The sheet gives the pointer cursor under :hover alone, so the cursor sent shows
  // that the new state was already used for styling.
  document_pointer_event(doc, h, 0, true, 50, 50);
  EXPECT_EQ(doc.hover_target, d);
  EXPECT_EQ(doc.active_target, d);
  EXPECT_TRUE(has("d", names::kHover));
  EXPECT_TRUE(has("d", names::kActive));
  ASSERT_FALSE(notices.cursors.empty());
  EXPECT_EQ(notices.cursors.back(), "pointer");

  // A second press on the same element changes no list: no notice.
  const std::size_t before = notices.notices.size();
  const std::uint32_t generation = doc.style_generation;
  document_pointer_event(doc, h, 0, true, 50, 50);
  EXPECT_EQ(notices.notices.size(), before);
  // The style generation moves even though no notice is sent, so a quiet container does not mean
  // an unchanged generation.
  EXPECT_NE(doc.style_generation, generation);

  // A release that keeps hovering drops :active only.
  document_pointer_event(doc, h, 2, true, 50, 50);
  EXPECT_TRUE(has("d", names::kHover));
  EXPECT_FALSE(has("d", names::kActive));
  // The target outlives the :active state: after a release it still names the pressed element. Do
  // not read active_target as proof that the element is in the active state.
  EXPECT_EQ(doc.active_target, d);

  // A release that ends a touch also drops the hover, keeping the pressed one.
  document_pointer_event(doc, h, 0, false, 50, 50);
  document_pointer_event(doc, h, 2, false, 50, 50);
  EXPECT_FALSE(doc.hover_target);
  EXPECT_FALSE(has("d", names::kHover));
  EXPECT_EQ(doc.active_target, d);
  EXPECT_EQ(notices.notices.back(), "leave " + std::to_string(d));

  // Leave clears both.
  document_pointer_event(doc, h, 1, true, 50, 50);
  // The touch release above emptied the hover target, so this move has to set it again before the
  // leave can be seen to clear it.
  EXPECT_EQ(doc.hover_target, d);
  document_pointer_event(doc, h, 3, true, 50, 50);
  EXPECT_FALSE(doc.hover_target);
  // Of the events used here, the leave is the one that empties the active target; both kinds of
  // release left it in place.
  EXPECT_FALSE(doc.active_target);
  EXPECT_FALSE(has("d", names::kHover));
}

// `key` holds the node id whose ancestor chain has the state, and the caller keeps it between
// calls. Setting a new id takes the state from the old chain and gives it to the new one. Going
// from 2 to 3 therefore strips both b and its parent a before c gets it.
TEST_F(Pointer, StateTargetsMoveBetweenChainsAndAChangedChainIsCleared) {
  lay_out("<div id=a data-qwid=1><p id=b data-qwid=2>x</p></div><p id=c data-qwid=3>y</p>");
  std::map<std::int64_t, ElementId> map{{1, id("a")}, {2, id("b")}, {3, id("c")}};
  const NodeLookup lookup = [&](std::int64_t n) -> std::optional<ElementId> {
    const auto it = map.find(n);
    // An id that is not in the map gives an empty optional, not a default element.
    return it == map.end() ? std::nullopt : std::optional<ElementId>(it->second);
  };
  std::int64_t key = 0;
  EXPECT_TRUE(element_state_target_set(doc, lookup, false, key, 2, names::kHover));
  EXPECT_TRUE(has("a", names::kHover));
  EXPECT_TRUE(has("b", names::kHover));
  // The same id again is no change, so the answer is false and the lists stay as they are.
  EXPECT_FALSE(element_state_target_set(doc, lookup, false, key, 2, names::kHover));
  EXPECT_TRUE(element_state_target_set(doc, lookup, false, key, 3, names::kHover));
  EXPECT_FALSE(has("a", names::kHover));
  EXPECT_TRUE(has("c", names::kHover));
  EXPECT_EQ(key, 3);
  // An empty map only moves the key.
  EXPECT_FALSE(element_state_target_set(doc, lookup, true, key, 9, names::kHover));
  EXPECT_EQ(key, 9);

  // The key is put back to 2 by hand and then moved to 0 and back. Setting 2 directly would be the
  // same-id case above and would apply nothing.
  key = 2;
  element_state_target_set(doc, lookup, false, key, 0, names::kHover);
  element_state_target_set(doc, lookup, false, key, 2, names::kHover);
  // The chain is saved while node 2 still stands for b. Once the map changes, the lookup no longer
  // leads to the elements that hold the state, and this copy is what the clearing works from.
  const std::vector<ElementId> chain = element_ancestor_chain(doc, true, id("b"));
  EXPECT_TRUE(element_ancestor_chain(doc, false, id("b")).empty());
  // The lookup still yields the saved chain, so nothing is cleared and the key stays.
  EXPECT_FALSE(element_state_chain_clear(doc, lookup, chain, key, names::kHover));
  map[2] = id("c");  // the node now stands for another element
  EXPECT_TRUE(element_state_chain_clear(doc, lookup, chain, key, names::kHover));
  // 0 means that no node holds the state, so a later set starts without an old chain to strip.
  EXPECT_EQ(key, 0);
  EXPECT_FALSE(has("b", names::kHover));
}

// A widget document as the cursor document sees it.
struct Source : CursorSource {
  // Seeds the table on construction, so that no query meets an unseeded one.
  Source() { seed_name_table(table); }
  std::int32_t content_generation() override { return generation; }
  void run_pending_update() override { ++updates; }
  cstd::SharedText current_html() override { return html; }
  std::string_view base_sheet() override { return sheet; }
  double width() override { return 320; }
  std::int32_t height() override { return 480; }
  double device_pixel_ratio() override { return 2; }
  StringIdTable& names() override { return table; }
  const DocumentSettings& settings() override { return s; }

  std::int32_t generation = 1;
  int updates = 0;
  std::string html, sheet;
  StringIdTable table;
  DocumentSettings s;
};

// The answer is 1 for a pointer cursor and 0 otherwise. Hover climbs but does not descend:
// hovering node 2 also puts its parent div under :hover, while hovering node 1 leaves the span
// without it. The cursor itself inherits downwards, so a span in a hovered div answers 1. The
// keyword is matched by case, and a target of 0 or one missing from the markup gives 0.
TEST(CursorDocument, PointerOnlyUnderTheStatesTheSheetAsksFor) {
  const struct {
    const char* sheet;
    const char* html;
    std::int64_t target, hover, active;
    int answer;
  } cases[] = {
      {"span:hover{cursor:pointer}", "<div data-qwid=1><span data-qwid=2>x</span></div>", 2, 2, 0, 1},
      {"span:hover{cursor:pointer}", "<div data-qwid=1><span data-qwid=2>x</span></div>", 2, 1, 0, 0},
      {"span:hover{cursor:pointer}", "<div data-qwid=1><span data-qwid=2>x</span></div>", 2, 0, 0, 0},
      {"div:hover{cursor:pointer}", "<div data-qwid=1><span data-qwid=2>x</span></div>", 2, 1, 0, 1},
      {"div:hover{cursor:pointer}", "<div data-qwid=1><span data-qwid=2>x</span></div>", 1, 2, 0, 1},
      {"span:active{cursor:pointer}", "<div data-qwid=1><span data-qwid=2>x</span></div>", 2, 0, 2, 1},
      {"div{cursor:Pointer}", "<div data-qwid=1><span data-qwid=2>x</span></div>", 1, 0, 0, 0},
      {"div{cursor:pointer}", "<div data-qwid=1><span data-qwid=2>x</span></div>", 2, 0, 0, 1},
      {"div{cursor:pointer}", "<div><span>x</span></div>", 0, 0, 0, 0},
      {"div{cursor:pointer}", "<div data-qwid=1>x</div>", 7, 0, 0, 0},
  };
  for (const auto& c : cases) {
    // A new source and cursor document for each case, so that no hover or active state carries
    // over.
    Source source;
    source.sheet = c.sheet;
    source.html = c.html;
    CursorDocument cd(42);
    EXPECT_EQ(cursor_document_query(cd, source, c.target, c.hover, c.active), c.answer)
        << c.sheet << " " << c.html << " " << c.target << " " << c.hover;
  }
}

TEST(CursorDocument, AnUnchangedGenerationDoesNotTouchTheDocumentAndAChangeRebuilds) {
  Source source;
  source.sheet = "span:hover{cursor:pointer}";
  source.html = "<div data-qwid=1><span data-qwid=2>x</span></div>";
  CursorDocument cd;
  EXPECT_EQ(cursor_document_query(cd, source, 2, 2, 0), 1);
  EXPECT_EQ(source.updates, 1);
  const Document* first = &*cd.document;
  EXPECT_EQ(cursor_document_query(cd, source, 2, 2, 0), 1);
  // The second query had the same generation, so it was answered without running the pending
  // update.
  EXPECT_EQ(source.updates, 1);
  // Resolution is in dots per inch: a device pixel ratio of 2 times 96.
  EXPECT_EQ(cd.container.get_media_features().resolution, 192);
  // New markup, no refill: a rebuild drops the states and applies them again.
  source.html = "<div data-qwid=1><span data-qwid=2>y</span></div>";
  ++source.generation;
  EXPECT_EQ(cursor_document_query(cd, source, 2, 2, 0), 1);
  EXPECT_EQ(source.updates, 2);
  // The key survives the rebuild, and the answer of 1 above shows that the state was set on the
  // new element too.
  EXPECT_EQ(cd.hover_key, 2);
  (void)first;
}

TEST(CursorDocument, ARefillWithoutANewLayoutKeepsTheStates) {
  Source source;
  // Switched on before the first query; the test above leaves it at its default.
  source.s.bytes[setting::kRefillsEnabled] = 1;
  source.sheet = "span:hover{cursor:pointer}";
  source.html = "<div data-qwid=1><span data-qwid=2>x</span></div>";
  CursorDocument cd;
  EXPECT_EQ(cursor_document_query(cd, source, 2, 2, 0), 1);
  // Remembered to show that the refill keeps the element: node 2 must map to the same id after the
  // new markup is read.
  const ElementId span = cd.node_map.at(2);
  source.html = "<div data-qwid=1><span data-qwid=2>y</span></div>";
  ++source.generation;
  EXPECT_EQ(cursor_document_query(cd, source, 2, 2, 0), 1);
  EXPECT_EQ(cd.hover_key, 2);
  EXPECT_EQ(cd.node_map.at(2), span);
  const auto& pc = document_element(*cd.document, span).pseudo_classes;
  // Exactly one entry: the state was neither lost in the refill nor added a second time by the
  // query that followed.
  EXPECT_EQ(std::count(pc.begin(), pc.end(), names::kHover), 1);
}

TEST(ContainerDefaults, FixedAnswersAndMeasuringMediaFeatures) {
  EXPECT_EQ(container_empty_text(), "");
  // A point is 1/72 inch and a CSS pixel 1/96, so 12 * 96 / 72 = 16.
  EXPECT_EQ(container_points_to_pixels(12), 16);
  EXPECT_EQ(container_default_font_size(), 16);
  const MediaFeatures m = measuring_media_features(2, 320, 480);
  EXPECT_EQ(m.resolution, 192);
  EXPECT_EQ(m.width, 320);
  EXPECT_EQ(m.device_height, 480);
  EXPECT_EQ(m.media_type, 3);
  EXPECT_EQ(m.color_index, 256);
}

}  // namespace
}  // namespace folia
