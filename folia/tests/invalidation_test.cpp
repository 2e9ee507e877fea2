#include "folia/render_item/invalidation.h"

#include <gtest/gtest.h>

#include <functional>

#include "folia/render_item/geometry.h"
#include "folia/tests/style_fixture.h"

namespace folia {
namespace {

// A page whose boxes all hold a current cached layout, with a size-contained,
// clipped block between the changed boxes and the root.
struct MarkFixture : StyleFixture {
  MarkFixture() {
    style("<div id=o><div id=b style='contain:size;overflow:hidden;height:50px'>"
          "<div id=t1></div><div id=t2></div></div></div>");
    const std::function<void(RenderItemRef)> laid_out = [&](RenderItemRef r) {
      RenderItem& item = *doc.render_items.get(r);
      item.needs_layout = 0;
      item.cache_valid = 1;
      item.uncacheable = 0;
      item.layout_stamp = doc.render_items.layout.viewport_generation;
      for (MeasureCacheEntry& m : item.measure_cache) m.valid = 1;
      for (const RenderItemRef c : item.children) laid_out(c);
    };
    laid_out(*doc.root_item);
    // Styling the page marked every element; the container has taken the set.
    doc.changed_elements.clear();
  }
  RenderItemRef item(const char* key) { return *element_first_render_item(doc, id(key)); }
  RenderItem& at(const char* key) { return *doc.render_items.get(item(key)); }
};

TEST(MarkForLayout, ABoundaryIsQueuedOnceAndKeepsItsAncestorsCaches) {
  MarkFixture f;
  element_mark_for_layout(f.doc, true, f.id("t1"));
  element_mark_for_layout(f.doc, true, f.id("t2"));
  EXPECT_EQ(f.doc.dirty_items, (std::vector<RenderItemRef>{f.item("t1"), f.item("t2")}));
  EXPECT_EQ(f.doc.relayout_roots, std::vector<RenderItemRef>{f.item("b")});
  EXPECT_TRUE(f.at("b").needs_layout && f.at("b").relayout_queued);
  EXPECT_FALSE(f.at("b").measure_cache[0].valid || f.at("b").measure_cache[1].valid);
  EXPECT_FALSE(f.at("t1").cache_valid || f.at("t1").measure_cache[0].valid);
  EXPECT_TRUE(f.at("o").cache_valid && !f.at("o").needs_layout);
  EXPECT_EQ(f.doc.changed_elements.sorted(), (std::set<ElementId>{f.id("t1"), f.id("t2")}));
}

TEST(MarkForLayout, WithoutBoundariesEveryAncestorIsListedOnce) {
  MarkFixture f;
  element_mark_for_layout(f.doc, false, f.id("t1"));
  element_mark_for_layout(f.doc, false, f.id("t2"));
  std::vector<RenderItemRef> chain{f.item("t1")};
  for (RenderItemRef r = f.item("t1"); render_item_parent(f.doc.render_items, r); r = *render_item_parent(f.doc.render_items, r)) {
    chain.push_back(*render_item_parent(f.doc.render_items, r));
  }
  ASSERT_GE(chain.size(), 5u) << "t1, b, o, body, html";
  EXPECT_EQ(chain.back(), *f.doc.root_item);
  chain.push_back(f.item("t2"));
  EXPECT_EQ(f.doc.dirty_items, chain);
  EXPECT_TRUE(f.doc.relayout_roots.empty());
  EXPECT_FALSE(f.at("o").cache_valid);
}

TEST(MarkForLayout, AnUncachedOrStaleBoxIsNoBoundary) {
  MarkFixture f;
  f.at("b").layout_stamp += 1;  // laid out before a viewport change
  element_mark_for_layout(f.doc, true, f.id("t1"));
  EXPECT_TRUE(f.doc.relayout_roots.empty());
  EXPECT_FALSE(f.at("o").cache_valid);

  // An element without live items only enters the changed set.
  MarkFixture g;
  const RenderItemRef stale{99, 7};
  document_element(g.doc, g.id("o")).render_items = {stale};
  element_mark_for_layout(g.doc, true, g.id("o"));
  element_mark_for_layout(g.doc, true, g.id("o"));
  EXPECT_EQ(g.doc.changed_elements.sorted(), std::set<ElementId>{g.id("o")});
  EXPECT_TRUE(g.doc.dirty_items.empty());
}

}  // namespace
}  // namespace folia
