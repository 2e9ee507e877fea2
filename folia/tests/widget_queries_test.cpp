// The widget side's questions to a laid-out document: selector queries and
// the node index, pointer events and paint traits, touch action and
// transform texts, declared values and text runs.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "folia/render_item/render_tree.h"
#include "folia/tests/laid_out_fixture.h"
#include "folia/widget/declared_values.h"
#include "folia/widget/item_queries.h"
#include "folia/widget/node_index.h"
#include "folia/widget/queries.h"
#include "folia/widget/snapshot.h"

namespace folia {
namespace {

struct Queries : ::testing::Test, LaidOutFixture {
  // Searches from the root unless a start is given. A selector that does not parse fails the test
  // and gives an empty list, so a check for emptiness cannot pass unnoticed because of a typing
  // error.
  std::vector<ElementId> query(std::string_view selector, std::optional<ElementId> start = std::nullopt) {
    std::vector<ElementId> out;
    const auto parsed = parse_query_selector(names, doc, selector);
    EXPECT_TRUE(parsed) << selector;
    if (parsed) query_selector_all(query_match_context(doc, ctx), start ? *start : *doc.root, *parsed, out);
    return out;
  }
  // Builds the index afresh on each call, so it shows the document as it is now. A map kept by a
  // test does not follow later layouts.
  NodeMap node_map() {
    NodeMap m;
    index_node_ids(doc, ctx, m);
    return m;
  }
};

// The start element is itself a candidate: it comes first, ahead of the span inside it. The p lies
// outside that subtree but not outside the index, where its 8 replaces the span's.
TEST_F(Queries, NodeIdQueryStartsAtARootCarryingTheAttributeAndTheLaterDuplicateWins) {
  lay_out("<div id=a data-qwid=7><span data-qwid=8>a</span></div><p id=b data-qwid=8>b</p>");
  const std::vector<ElementId> all = query("[data-qwid]", id("a"));
  ASSERT_EQ(all.size(), 2u);
  EXPECT_EQ(all[0], id("a"));
  const NodeMap m = node_map();
  ASSERT_EQ(m.size(), 2u);
  EXPECT_EQ(m.at(7), id("a"));
  EXPECT_EQ(m.at(8), id("b"));
}

TEST_F(Queries, PseudoElementsAndSiblingsOverTextAndGeneratedBoxes) {
  lay_out("<style>div::before{content:'x'} b::before{content:'y'}</style><div id=d>t</div>"
          "<section><a id=a>1</a> text <b id=b>2</b></section>");
  const std::vector<ElementId> star = query("*::before");
  // Without this the loop below would pass on an empty result.
  ASSERT_FALSE(star.empty());
  // A ::before selector yields the generated elements, not the elements they belong to.
  for (ElementId e : star) EXPECT_EQ(document_element(doc, e).kind, ElementKind::kBefore);
  const auto div_before = parse_query_selector(names, doc, "div::before");
  ASSERT_TRUE(div_before);
  // Asked about the div itself, the matcher reports a match together with a flag saying that it
  // holds for the ::before box. A caller that tests kMatched alone would take the rule as applying
  // to the div.
  EXPECT_EQ(selector_chain_matches(query_match_context(doc, ctx), id("d"), *div_before), kMatched | kForBefore);
  // The text between the two elements does not break their adjacency, and b's generated box does
  // not get in the way.
  const std::vector<ElementId> sibling = query("a + b");
  ASSERT_EQ(sibling.size(), 1u);
  EXPECT_EQ(sibling[0], id("b"));
}

TEST_F(Queries, AnExhaustedStepBudgetAnswersNoElements) {
  lay_out("<div data-qwid=1><p data-qwid=2>x</p></div>");
  // Sets up by hand the state inside a budgeted match whose steps are used up. Both the query and
  // the index then give nothing at all, not a partial result.
  doc.budgeted_depth = 1;
  doc.match_steps = kMatchStepBudget + 1;
  EXPECT_TRUE(query("[data-qwid]").empty());
  EXPECT_TRUE(node_map().empty());
  // The step count is not reset here, yet the index works again: a spent count has no effect once
  // the depth is back to 0.
  doc.budgeted_depth = 0;
  EXPECT_EQ(node_map().size(), 2u);
}

// The answer is the declared text with outer spaces trimmed, not a normalised keyword. Keywords
// are matched by case, so "Inherit" is returned as written instead of taking the parent's value.
// "initial" gives auto, while "unset" and no declaration both take the parent's text, since the
// property inherits.
TEST_F(Queries, PointerEventsFollowTheDeclaredTextsUpTheTree) {
  const struct {
    const char* parent;
    const char* child;
    const char* answer;
  } cases[] = {
      {"pointer-events: none ", "pointer-events:inherit", "none"},
      {"pointer-events:none", "pointer-events:Inherit", "Inherit"},
      {"pointer-events:none", "pointer-events:initial", "auto"},
      {"pointer-events:none", "pointer-events:unset", "none"},
      {"", "", "auto"},
      {"pointer-events:None", "", "None"},
  };
  for (const auto& c : cases) {
    // The same fixture is laid out anew for each case, so ids must be looked up again after this
    // call and not kept across it.
    lay_out(std::string("<div style='") + c.parent + "'><p id=p style='" + c.child + "'>t</p></div>");
    EXPECT_EQ(element_pointer_events(doc, names, id("p")), c.answer) << c.parent << " / " << c.child;
    // Only the exact text "none" disables an item; "None" leaves it enabled.
    EXPECT_EQ(render_item_pointer_events_enabled(doc, names, item("p")), std::string(c.answer) != "none");
  }
}

// The low 32 bits are the opacity as a float: 3f000000 is 0.5 and 3f800000 is 1. Bit 56 marks the
// disabled button and bit 32 the backdrop filter. Bits 40 and 48 come from the filter and the
// shadows of `s`; the single sharp shadow of `z` sets neither.
TEST_F(Queries, LayerFlagsPackOpacityEffectsAndDisabledButtons) {
  lay_out("<button id=d disabled style='opacity:.5'>b</button><button id=e>b</button>"
          "<div id=s style='box-shadow:1px 1px 0 red, 2px 2px 2px blue;filter:blur(1px)'>x</div>"
          "<div id=z style='box-shadow:1px 1px 0 red;backdrop-filter:blur(2px)'>x</div>");
  EXPECT_EQ(element_layer_flags(doc, id("d")), 0x010000003f000000u);
  EXPECT_EQ(element_layer_flags(doc, id("e")), 0x000000003f800000u);
  EXPECT_EQ(element_layer_flags(doc, id("s")), 0x000101003f800000u);
  EXPECT_EQ(element_layer_flags(doc, id("z")), 0x000000013f800000u);
}

// Two kinds of missing value are kept apart. A known node with a blank or absent declaration gives
// "auto", while an unknown node id or a null document gives no value.
TEST_F(Queries, TouchActionAndTransformTextsByNodeId) {
  lay_out("<p data-qwid=5 style='touch-action:  pan-y  ;transform:rotate(3deg)'>t</p><p data-qwid=6 "
          "style='touch-action:   '>u</p><p data-qwid=7>v</p>");
  const NodeMap m = node_map();
  EXPECT_EQ(node_touch_action(&doc, names, m, 5), "pan-y");
  EXPECT_EQ(node_touch_action(&doc, names, m, 6), "auto");
  EXPECT_EQ(node_touch_action(&doc, names, m, 7), "auto");
  EXPECT_EQ(node_touch_action(&doc, names, m, 9), std::nullopt);
  EXPECT_EQ(node_touch_action(nullptr, names, m, 5), std::nullopt);
  const auto t = node_transform_attributes(&doc, names, m, 5);
  ASSERT_EQ(t.size(), 1u);
  EXPECT_EQ(t.at("transform"), "rotate(3deg)");
}

TEST_F(Queries, ARenderItemOfAFreedAndReusedSlotIsNotLive) {
  lay_out("<div id=a>x</div>");
  // A reference is a slot index plus the generation of that slot. Rebuilding the tree frees the
  // old items, so even if the slot is taken again the generation differs and the lookup gives null
  // instead of some other box.
  const RenderItemRef before = item("a");
  build_render_tree(doc, ctx);
  again();
  EXPECT_EQ(doc.render_items.get(before), nullptr);
  // A dead reference answers false, although nothing on the element turns pointer events off.
  EXPECT_FALSE(render_item_pointer_events_enabled(doc, names, before));
}

TEST_F(Queries, DisplayedBoxesUnderRoundedClips) {
  lay_out("<div style='overflow:hidden;border-radius:8px;border:2px solid;width:200px;height:100px'>"
          "<p id=one style='margin:0'>x</p>"
          "<div style='overflow:hidden;margin:20px;width:100px;height:40px'><p id=two style='margin:0'>y</p></div>"
          "<div style='overflow:hidden;width:300px;height:40px'><p id=out style='margin:0'>z</p></div></div>"
          "<p id=free>w</p>");
  // Starts as true so that the next check proves the call writes it, even when there is no clip.
  bool clipped = true;
  RenderRect r;
  PaintRadii radii{};
  EXPECT_TRUE(element_has_displayed_box(doc, ctx, id("free"), clipped, r, radii));
  EXPECT_FALSE(clipped);
  ASSERT_TRUE(element_has_displayed_box(doc, ctx, id("one"), clipped, r, radii));
  EXPECT_TRUE(clipped);
  // The rectangle is the clip's padding box: the 2px borders are left out, and the radii shrink
  // with them from 8 to 6.
  EXPECT_EQ(r.width, 200);
  EXPECT_EQ(r.height, 100);
  EXPECT_EQ(radii, (PaintRadii{6, 6, 6, 6, 6, 6, 6, 6}));
  // This clip lies inside the outer one, so the text still has a displayed box.
  EXPECT_TRUE(element_has_displayed_box(doc, ctx, id("two"), clipped, r, radii));
  // This clip is 300px wide and sticks out of the outer 200px one; here the answer is false.
  EXPECT_FALSE(element_has_displayed_box(doc, ctx, id("out"), clipped, r, radii));
}

// Radii are first resolved against the border box, percentages included, and then lose the border
// on their side. For 50% the left corners give 206 / 2 - 4 = 99 across and 104 / 2 - 2 = 50 down,
// the right ones 103 - 2 = 101. For 10% / 25% the top left gives 20.6 - 4 = 16.6 and 26 - 2 = 24.
// Scaling overlapping corners comes before the subtraction: 103 - 4 = 99 and 12.875 - 2 = 10.875.
TEST_F(Queries, AClipsRadiiAreResolvedForItsBorderBoxLessEachSidesBorder) {
  // Border box 206 x 104 (borders left 4, top 2, right 2, bottom 2).
  const struct {
    const char* radius;
    PaintRadii inner;  // top-left x, y, top-right x, y, bottom-right x, y, bottom-left x, y
  } cases[] = {
      {"10px 20px 30px 40px / 5px 6px 7px 8px", {6, 3, 18, 4, 28, 5, 36, 6}},
      {"3px", {0, 1, 1, 1, 1, 1, 0, 1}},  // a radius below its border gives 0
      {"50%", {99, 50, 101, 50, 101, 50, 99, 50}},
      {"10% / 25%", {16.6f, 24, 18.6f, 24, 18.6f, 24, 16.6f, 24}},
      // One corner may reach past half the width; two along the top that
      // overlap are both scaled by 206 / 320, to 103 x 12.875.
      {"160px 0 0 0 / 20px 0 0 0", {156, 18, 0, 0, 0, 0, 0, 0}},
      {"160px 160px 0 0 / 20px 20px 0 0", {99, 10.875f, 101, 10.875f, 0, 0, 0, 0}},
  };
  for (const auto& c : cases) {
    lay_out(std::string("<div style='overflow:hidden;border:2px solid;border-left-width:4px;width:200px;"
                        "height:100px;border-radius:") +
            c.radius + "'><p id=in style='margin:0'>x</p></div>");
    bool clipped = false;
    RenderRect r;
    PaintRadii radii{};
    ASSERT_TRUE(element_has_displayed_box(doc, ctx, id("in"), clipped, r, radii)) << c.radius;
    EXPECT_TRUE(clipped);
    EXPECT_EQ(r.width, 200);
    EXPECT_EQ(r.height, 100);
    // Values such as 16.6 have no exact float form, hence the tolerance.
    for (int i = 0; i < 8; ++i) EXPECT_NEAR(radii[i], c.inner[i], 1e-4) << c.radius << " radius " << i;
  }
  // The paint containment clips as overflow does.
  lay_out("<div style='contain:paint;border-radius:8px;width:50px;height:50px'><p id=in>x</p></div>");
  bool clipped = false;
  RenderRect r;
  PaintRadii radii{};
  ASSERT_TRUE(element_has_displayed_box(doc, ctx, id("in"), clipped, r, radii));
  EXPECT_TRUE(clipped);
  // There is no border to take off, so the 8px radii come through unchanged.
  EXPECT_EQ(radii, (PaintRadii{8, 8, 8, 8, 8, 8, 8, 8}));
}

TEST_F(Queries, AWordBrokenOverLinesGivesOneTextRunPerLinePiece) {
  // Ten 10px glyphs in a 40px line: "abcd", "efgh" and "ij" on three lines.
  lay_out("<div data-qwid=4 style='width:40px;margin-left:7px;overflow-wrap:anywhere'>abcdefghij <b>k</b></div>");
  std::vector<std::string> runs;
  document_text_runs(&doc, ctx, [&](const TextRunPiece& p) {
    // The text in the b element passes this filter too: it has no id of its own and reports that
    // of the div around it.
    if (p.node != 4) return;
    runs.push_back(std::string(p.text) + " " + std::to_string(int(p.rect.x)) + "," + std::to_string(int(p.rect.y)) +
                   " " + std::to_string(int(p.rect.width)) + "x" + std::to_string(int(p.rect.height)));
  });
  // The third line holds three runs side by side: "ij" from 7 to 27, the space as a run of its own
  // from 27 to 37, then "k". The first two lines are 16px apart, as is the third.
  EXPECT_EQ(runs, (std::vector<std::string>{"abcd 7,0 40x16", "efgh 7,16 40x16", "ij 7,32 20x16", "  27,32 10x16",
                                            "k 37,32 10x16"}));
}

// A run is written as node id, selectable flag and text. The summary's text is reported although
// it is not selectable, so a caller that wants selectable text must test the flag.
TEST_F(Queries, TextRunsCarryNodeIdsAndTheSelectableFlagAndSkipDeadBoxes) {
  lay_out("<details id=d open><summary data-qwid=1>s</summary><p data-qwid=2 style='user-select:text'>ab</p>"
          "</details>");
  // Reads the document anew on each call, so the same lambda serves before and after the details
  // element is closed.
  auto runs = [&] {
    std::vector<std::string> out;
    document_text_runs(&doc, ctx, [&](const TextRunPiece& p) {
      out.push_back(std::to_string(p.node) + " " + (p.selectable ? "1 " : "0 ") + std::string(p.text));
    });
    return out;
  };
  const std::vector<std::string> open = runs();
  EXPECT_NE(std::find(open.begin(), open.end(), "1 0 s"), open.end());
  EXPECT_NE(std::find(open.begin(), open.end(), "2 1 ab"), open.end());
  EXPECT_TRUE(layout_tree_visit(&doc));
  // Closed and laid out again: the p keeps references to freed boxes.
  document_element(doc, id("d")).attributes.erase("open");
  build_render_tree(doc, ctx);
  again();
  const std::vector<std::string> closed = runs();
  // The hidden paragraph's text must not come back through its stale references.
  EXPECT_EQ(std::find(closed.begin(), closed.end(), "2 1 ab"), closed.end());
}

// `props` names the values to collect, `triggers` the properties that select an element by
// themselves, and the last list selects nodes by id. The serial identifies one computed result:
// equal serials mean that the values came from the cache and need not be compared.
TEST_F(Queries, DeclaredValuesSelectByListOrTriggerAndAreCachedPerRevision) {
  lay_out("<div data-qwid=1 style='transition:opacity 1s;opacity:.5'>a</div>"
          "<div style='display:none'><p data-qwid=2 style='transition:color 1s'>b</p></div>"
          "<p data-qwid=3>c</p><p data-qwid=4 style='animation:x 1s'>d</p>"
          "<p data-qwid=1 style='transition:top 2s'>e</p>");
  DeclaredValueCache cache;
  const std::vector<std::string> props{"transition", "opacity"}, triggers{"transition", "animation"};
  const DeclaredValues v = collect_declared_values(&doc, names, cache, props, triggers, {2, 3});
  EXPECT_EQ(v.serial, 1u);
  ASSERT_EQ(v.by_node.size(), 2u);  // 1 (the later element) and 3; 2 hidden, 4 without values
  // The later element replaces the earlier one as a whole; the opacity declared on the first is
  // not merged in.
  EXPECT_EQ(v.by_node.at(1), (std::map<std::string, std::string>{{"transition", "top 2s"}}));
  // A node asked for by id gets an entry even when it declares nothing, whereas node 4, selected
  // by its animation alone, gets none.
  EXPECT_TRUE(v.by_node.at(3).empty());
  EXPECT_EQ(collect_declared_values(&doc, names, cache, props, triggers, {2, 3}).serial, 1u);
  ++doc.revision;
  // The arguments are unchanged, but the new revision makes the cached result stale.
  EXPECT_EQ(collect_declared_values(&doc, names, cache, props, triggers, {2, 3}).serial, 2u);
  // Four more argument sets push the first out.
  for (std::int64_t n = 10; n < 14; ++n) collect_declared_values(&doc, names, cache, props, triggers, {n});
  EXPECT_EQ(cache.entries.size(), kDeclaredCacheEntries);
  // The four sets took serials 3 to 6. The first set is no longer cached, so it is computed again
  // and gets 7.
  EXPECT_EQ(collect_declared_values(&doc, names, cache, props, triggers, {2, 3}).serial, 7u);
  EXPECT_EQ(collect_declared_values(nullptr, names, cache, props, triggers, {}).serial, 0u);
  Document empty;
  // A document without content is treated like a null one: serial 0, which no computed result here
  // has.
  EXPECT_EQ(collect_declared_values(&empty, names, cache, props, triggers, {}).serial, 0u);
}

// With inherit the child's background is whatever its ancestor has; a colour of its own, such as
// red, does not depend on one and leaves the subtree plain.
TEST_F(Queries, ASubtreeWhoseChildInheritsTheBackgroundColourIsNotPlain) {
  lay_out("<div data-qwid=1><p style='background-color:inherit'>x</p></div>"
          "<div data-qwid=2><p style='background-color:red'>y</p></div>");
  const NodeMap m = node_map();
  EXPECT_FALSE(node_subtree_plain(&doc, names, m, 1));
  EXPECT_TRUE(node_subtree_plain(&doc, names, m, 2));
}

TEST_F(Queries, LayerEligibilityAndOverlapsOfLaterBoxes) {
  lay_out("<div id=a data-qwid=1 style='width:100px;height:50px'>a</div>"
          "<div id=f data-qwid=2 style='opacity:.5'><p id=in data-qwid=3 style='width:10px;height:10px'>x</p></div>"
          "<div id=b data-qwid=4 style='width:100px;height:50px;margin-top:-20px'>b</div>"
          "<input id=i data-qwid=5>"
          "<div id=t data-qwid=6 style='transform:translateX(5px)'><p data-qwid=7 style='height:10px'>y</p></div>");
  const NodeMap m = node_map();
  const std::optional<RenderRect> a = node_layer_eligible(&doc, ctx, m, 1, nullptr);
  ASSERT_TRUE(a);
  EXPECT_EQ(a->width, 100);
  EXPECT_EQ(a->height, 50);
  EXPECT_FALSE(node_layer_eligible(&doc, ctx, m, 3, nullptr));  // under a translucent ancestor
  // The set names elements that have a layer of their own. With `f` in it, f's opacity no longer
  // rules out the paragraph inside.
  ElementBitSet layered;
  layered.set(id("f"));
  EXPECT_TRUE(node_layer_eligible(&doc, ctx, m, 3, &layered));
  // A transformed ancestor without a layer would be lost on the picture.
  EXPECT_FALSE(node_layer_eligible(&doc, ctx, m, 7, nullptr));
  layered.set(id("t"));
  EXPECT_TRUE(node_layer_eligible(&doc, ctx, m, 7, &layered));
  // An unknown node id gives no rectangle, as a null document does below.
  EXPECT_FALSE(node_layer_eligible(&doc, ctx, m, 9, nullptr));
  EXPECT_FALSE(node_layer_eligible(nullptr, ctx, m, 1, nullptr));
  EXPECT_TRUE(node_subtree_plain(&doc, names, m, 1));
  EXPECT_FALSE(node_subtree_plain(&doc, names, m, 5));

  // The paint order: every live item in arena order stands in for it.
  std::vector<RenderItemRef> order;
  for (std::uint32_t i = 0; i < doc.render_items.slots.size(); ++i) {
    // Freed slots are skipped and the slot's current generation is stored, so each reference in
    // the list is live.
    if (doc.render_items.slots[i].live) order.push_back({i, doc.render_items.slots[i].generation});
  }
  OverlapCache cache;
  const ElementBitSet none;
  // Without a list the query just tells whether something overlaps, and the limit of 0 has no
  // effect.
  EXPECT_EQ(render_item_overlap_query(&doc, ctx, order, cache, true, id("a"), *a, none, nullptr, 0), 1);
  std::vector<std::int64_t> ids;
  EXPECT_EQ(render_item_overlap_query(&doc, ctx, order, cache, true, id("a"), *a, none, &ids, 4), 1);
  EXPECT_NE(std::find(ids.begin(), ids.end(), 4), ids.end());
  ids.clear();
  // With a list the limit counts: there is at least one id to report and no room for it, so the
  // answer is -1, not a shortened list.
  EXPECT_EQ(render_item_overlap_query(&doc, ctx, order, cache, true, id("a"), *a, none, &ids, 0), -1);
  // The asked rect grows over the element's own descendants: a far rect for
  // `a` still meets `b` through a's content.
  const RenderRect far{0, 5000, 10, 10};
  EXPECT_EQ(render_item_overlap_query(&doc, ctx, order, cache, true, id("a"), far, none, nullptr, 0), 1);
  // -1 also stands for a null document, so callers must not read it as "no overlap".
  EXPECT_EQ(render_item_overlap_query(nullptr, ctx, order, cache, true, id("a"), far, none, &ids, 4), -1);
}

}  // namespace
}  // namespace folia
