/*
 * Checks when a stored layout of a render item may replace a fresh one, and when the box has to be
 * laid out again. Most tests lay a page out first, because that fills the item's layout_cache,
 * then ask for the same box again with the cached constraints or with one thing changed. The
 * outcome is read from the shared counters: box_count grows with boxes really laid out,
 * layout_cache_hits with reuses. Both add up over calls of again, so tests compare against values
 * saved beforehand, while a new run of layout_document starts box_count over.
 */
#include <gtest/gtest.h>

#include "folia/render_item/restyle.h"
#include "folia/tests/layout_fixture.h"

namespace folia {
namespace {

struct CacheFixture : LayoutFixture {
  // Lays the item out again by itself, as its parent would, inside a
  // formatting context of the parent's.
  LayoutWidths again(std::string_view want, const ContainingBlock& cb, float x, float y) {
    // A fresh context on each call carries no floats over from an earlier layout, so two calls
    // with equal constraints differ in position only.
    FormattingContext fc;
    return layout_render_item(doc, ctx, item(want), cb, &fc, false, x, y);
  }
};

TEST(LayoutCache, ContextRootsMoveInsteadOfLayingOutAgain) {
  CacheFixture f;
  ASSERT_TRUE(f.lay_out("<div id=ctx style='overflow:hidden;padding:3px'><div style='height:10px'></div></div>"
                        "<div id=plain><div style='height:10px'></div></div>"));
  // Copied by value, so the constraints passed back in stay as they were whatever the repeated
  // layout writes to the cache.
  const ContainingBlock cb = f.it("ctx").layout_cache->cached_constraints;
  const float width = f.it("ctx").width, height = f.it("ctx").height;
  const std::uint64_t boxes = f.counters().box_count, hits = f.counters().layout_cache_hits;

  f.again("ctx", cb, 40, 70);
  EXPECT_EQ(f.counters().layout_cache_hits, hits + 1);
  EXPECT_EQ(f.counters().box_count, boxes) << "a hit lays nothing out";
  // The item's position is that of its content box: 40 plus the padding of 3 gives 43, and 70 plus
  // 3 gives 73. A hit therefore still has to add the box's sides to the new origin.
  EXPECT_EQ(f.it("ctx").x, 43);
  EXPECT_EQ(f.it("ctx").y, 73);
  EXPECT_EQ(f.it("ctx").width, width);
  EXPECT_EQ(f.it("ctx").height, height);

  // A box sharing its parent's formatting context depends on the floats
  // around it and is laid out every time.
  f.again("plain", f.it("ctx").layout_cache->cached_constraints, 0, 0);
  EXPECT_EQ(f.counters().layout_cache_hits, hits + 1);
  // Two boxes are the div and its child, so the whole subtree was laid out.
  EXPECT_EQ(f.counters().box_count, boxes + 2);
  EXPECT_FALSE(f.it("plain").cache_valid);
}

TEST(LayoutCache, ConstraintsMatchWithinTheTolerance) {
  MeasureCacheEntry e;
  e.valid = 1;
  e.constraints.width = {200, SizeKind::kAbsolute};
  // Near 180 a float's step is about 0.000015. The offsets of 0.00005 and 0.0002 in the cases
  // below thus survive rounding as roughly 3 and 13 steps, and fall on either side of the
  // tolerance.
  e.constraints.used_width = {180, SizeKind::kAbsolute};
  struct Case {
    const char* what;
    void (*change)(ContainingBlock&);
    bool flag;
    bool matches;
  };
  const Case cases[] = {
      {"same", [](ContainingBlock&) {}, false, true},
      {"used width 0.00005 apart", [](ContainingBlock& c) { c.used_width.value += 0.00005f; }, false, true},
      {"used width 0.0002 apart", [](ContainingBlock& c) { c.used_width.value += 0.0002f; }, false, false},
      {"auto heights with different room", [](ContainingBlock& c) { c.height.value = 50; }, false, false},
      {"another kind", [](ContainingBlock& c) { c.width.kind = SizeKind::kAuto; }, false, false},
      {"another depth", [](ContainingBlock& c) { c.depth = 1; }, false, false},
      {"other flags", [](ContainingBlock& c) { c.flags = cb_flag::kMeasure; }, false, false},
      {"another pass flag", [](ContainingBlock&) {}, true, false},
  };
  for (const Case& c : cases) {
    ContainingBlock cb = e.constraints;
    // Each case changes one field of a fresh copy, so a mismatch can be put down to that field
    // alone. In the last case the constraints stay equal and only the flag differs.
    c.change(cb);
    EXPECT_EQ(cache_entry_matches(e, cb, c.flag), c.matches) << c.what;
  }
  MeasureCacheEntry invalid = e;
  invalid.valid = 0;
  EXPECT_FALSE(cache_entry_matches(invalid, e.constraints, false));
}

TEST(LayoutCache, ViewportChangesAndMarkedBoxesAreLaidOutAgain) {
  CacheFixture f;
  ASSERT_TRUE(f.lay_out("<div id=a style='overflow:hidden'><div style='height:10px'></div></div>"));
  ASSERT_TRUE(testing::layout_document(f.doc, f.ctx, 360, 640));
  EXPECT_EQ(f.counters().box_count, 0u) << "nothing changed: the root is reused";

  // The new width goes into the container as well as to the driver. Even the child with a fixed
  // height, whose size does not follow the viewport, has to be counted again.
  f.container.viewport_width = 400;
  ASSERT_TRUE(testing::layout_document(f.doc, f.ctx, 400, 640));
  EXPECT_EQ(f.counters().box_count, f.doc.render_items.live_count()) << "every box laid out once more";

  // The constraints passed below are the cached ones and would match, so the mark alone has to
  // prevent the hit.
  f.it("a").needs_layout = 1;
  f.counters().layout_cache_hits = 0;
  f.again("a", f.it("a").layout_cache->cached_constraints, 0, 0);
  EXPECT_EQ(f.counters().layout_cache_hits, 0u);
}

TEST(LayoutCache, RestyledBoxesAreLaidOutAgain) {
  CacheFixture f;
  ASSERT_TRUE(f.lay_out("<style>#in{height:10px} #in:hover{height:30px}</style>"
                        "<div id=ctx style='overflow:hidden'><div id=in></div></div>"));
  ASSERT_EQ(f.box("ctx")[3], 10);
  // Emptied first so that the count checked below can only come from the restyle.
  f.doc.changed_elements.clear();
  testing::add_pseudo_class_chain(f.doc, f.id("in"), f.names.intern("hover"));
  ASSERT_TRUE(restyle_subtree(f.doc, f.ctx, *f.doc.root, {}));
  EXPECT_EQ(f.doc.changed_elements.count(f.id("in")), 1u);
  // The constraints of ctx are the same as before and its own style did not change. Its height
  // follows from its child, 10 before and 30 now, so the child's change has to reach the cache of
  // its ancestor.
  ASSERT_TRUE(testing::layout_document(f.doc, f.ctx, 360, 640));
  EXPECT_EQ(f.box("in")[3], 30);
  EXPECT_EQ(f.box("ctx")[3], 30) << "the cached layout of the box around it is not reused";
}

TEST(LayoutCache, ImagesAndPositionedBoxesKeepTheirAncestorsUncached) {
  CacheFixture f;
  ASSERT_TRUE(f.lay_out("<div id=img-parent><img id=im src=x.png style='display:block'></div>"
                        "<div id=abs-parent><div id=abs style='position:absolute'></div></div>"
                        "<div id=free style='overflow:hidden'></div>"));
  EXPECT_TRUE(f.it("im").uncacheable);
  EXPECT_TRUE(f.it("img-parent").uncacheable);
  EXPECT_TRUE(f.it("abs-parent").uncacheable);
  EXPECT_FALSE(f.it("free").uncacheable);
  // The cache is switched on in this call, so the refusal comes from the box itself.
  EXPECT_FALSE(layout_cache_usable(f.doc, true, f.item("abs"), true)) << "positioned boxes are never reused";
  EXPECT_FALSE(layout_cache_usable(f.doc, false, f.item("free"), true)) << "the cache switched off";
  EXPECT_TRUE(layout_cache_usable(f.doc, true, f.item("free"), false));
}

TEST(LayoutCache, VerificationCountsOnlyDifferingLayouts) {
  CacheFixture f;
  ASSERT_TRUE(f.lay_out("<div id=ctx style='overflow:hidden'><div style='height:10px;width:50px'></div></div>"));
  // With verification on, a reuse still counts as a hit, but the box is laid out as well and the
  // outcome compared with the stored one.
  f.ctx.cache_verify = 1;
  const ContainingBlock cb = f.it("ctx").layout_cache->cached_constraints;
  const std::uint64_t boxes = f.counters().box_count;
  f.again("ctx", cb, 0, 0);
  EXPECT_EQ(f.counters().layout_cache_hits, 1u);
  EXPECT_GT(f.counters().box_count, boxes) << "a verified reuse lays the box out";
  EXPECT_EQ(f.counters().layout_cache_mismatches, 0u);

  // The constraints still match, so the entry is taken for a hit; only the comparison with the
  // fresh layout can reveal that the stored value is off by 1.
  f.it("ctx").layout_cache->cached_result[0] += 1;  // a stale cache entry
  f.again("ctx", cb, 0, 0);
  EXPECT_EQ(f.counters().layout_cache_mismatches, 1u);
}

TEST(LayoutCache, FixedSizeFlexContainersKeepTheirLayout) {
  // The opening tag is left unclosed: each page built on it adds its children and the closing tag.
  // Width and height are both fixed, so more room around the container cannot change its size.
  const std::string flex = "<div id=flex class=flex style='width:300px;height:200px;margin:1px;padding:2px;"
                           "border:3px solid'>";
  std::string many = flex;
  for (int i = 0; i < 256; ++i) many += "<div></div>";
  struct Case {
    const char* what;
    std::string page;
    bool kept;
  };
  // The shortcut gives up on more than real differences: a min-width of 10px could not affect a
  // width of 300px, yet its presence is enough to refuse.
  const Case cases[] = {
      {"plain children", flex + "<div><div></div></div></div>", true},
      {"a floated descendant", flex + "<div><div style='float:left'></div></div></div>", false},
      {"256 boxes", many + "</div>", false},
      {"a min-width", "<div id=flex class=flex style='width:300px;height:200px;min-width:10px'></div>", false},
  };
  for (const Case& c : cases) {
    CacheFixture f;
    ASSERT_TRUE(f.lay_out(c.page));
    ContainingBlock wider = f.it("flex").layout_cache->cached_constraints;
    // Both values grow by 40, as they would in a wider parent, so a plain comparison of
    // constraints would fail and only the flex shortcut can accept them.
    wider.width.value += 40;
    wider.max_width.value += 40;
    EXPECT_EQ(flex_layout_equivalent(f.doc, f.ctx, f.item("flex"), wider, false), c.kept) << c.what;
    f.ctx.flex_shortcut_enabled = 0;
    EXPECT_FALSE(flex_layout_equivalent(f.doc, f.ctx, f.item("flex"), wider, false)) << c.what << ", switched off";
  }
}

TEST(LayoutCache, MeasuringLayoutsFillTwoEntriesInTurn) {
  CacheFixture f;
  ASSERT_TRUE(f.lay_out("<div id=m style='overflow:hidden;margin:4px'><div style='height:10px;width:50px'></div>"
                        "</div>"));
  FormattingContext fc;
  ContainingBlock cb = root_containing_block(100, 100);
  cb.flags = cb_flag::kMeasure;
  // Calls differ only in the available width, which is what tells the entries apart. Starting
  // outer at -1 makes a call that writes no height visible.
  const auto measure = [&](float width) {
    ContainingBlock c = cb;
    c.width.value = width;
    float outer = -1;
    layout_measure_render_item(f.doc, f.ctx, f.item("m"), c, &fc, &outer);
    return outer;
  };
  EXPECT_EQ(measure(100), 18) << "height 10 and both margins";
  measure(200);
  const std::uint64_t boxes = f.counters().box_count;
  const std::uint64_t hits = f.counters().layout_cache_hits;
  measure(100);
  measure(200);
  EXPECT_EQ(f.counters().box_count, boxes) << "both answered from the measure entries";
  EXPECT_EQ(f.counters().layout_cache_hits, hits + 2);

  // Widths 100 and 200 occupy entries 0 and 1, so a third width has to evict one of them.
  measure(300);  // overwrites the entry of width 100
  EXPECT_EQ(f.it("m").layout_cache->measure_cache[0].constraints.width.value, 300);
  EXPECT_EQ(f.it("m").layout_cache->measure_cache[1].constraints.width.value, 200);
  const std::uint64_t before = f.counters().box_count;
  // The entries now hold 300 and 200, so width 100 finds no match and is laid out again.
  measure(100);
  EXPECT_GT(f.counters().box_count, before);
}

}  // namespace
}  // namespace folia
