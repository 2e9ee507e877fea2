#include "folia/render_item/invalidation.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <functional>

#include "folia/render_item/geometry.h"
#include "folia/testing/layout_driver.h"
#include "folia/tests/corpus_pages.h"
#include "folia/tests/style_fixture.h"

namespace folia {
namespace {

// Whether an item's measurement entry holds (none without a cache record).
int measure_valid(const RenderItem& it, std::size_t entry) {
  return it.layout_cache ? it.layout_cache->measure_cache[entry].valid : 0;
}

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
      if (!item.layout_cache) item.layout_cache = doc.render_items.layout_caches.make();
      for (MeasureCacheEntry& m : item.layout_cache->measure_cache) m.valid = 1;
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
  EXPECT_FALSE(measure_valid(f.at("b"), 0) || measure_valid(f.at("b"), 1));
  EXPECT_FALSE(f.at("t1").cache_valid || measure_valid(f.at("t1"), 0));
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

// The layout marks of a document: every live item's mark fields, the dirty
// and relayout lists and the changed elements.
std::string mark_state(const Document& doc) {
  std::string out;
  const auto ref = [&](RenderItemRef r) { out += std::to_string(r.index) + '.' + std::to_string(r.generation) + ' '; };
  for (std::size_t i = 0; i < doc.render_items.slots.size(); ++i) {
    const RenderItem& it = doc.render_items.slots[i];
    if (!it.live) continue;
    out += std::to_string(i) + ':' + std::to_string(it.needs_layout) + std::to_string(it.cache_valid) +
           std::to_string(it.relayout_queued) + std::to_string(measure_valid(it, 0)) +
           std::to_string(measure_valid(it, 1)) + ' ';
  }
  out += "\ndirty ";
  for (const RenderItemRef r : doc.dirty_items) ref(r);
  out += "\nroots ";
  for (const RenderItemRef r : doc.relayout_roots) ref(r);
  out += "\nchanged ";
  for (const ElementId id : doc.changed_elements.sorted()) out += std::to_string(id) + ' ';
  return out;
}

// Marks stop at items whose chain a walk marked: over every page of the
// layout corpora, after styling, a layout, a restyle of the whole page,
// marks with and without boundaries in two orders, and items changed by hand
// between marks, the marks equal those of walks that always go to the root.
TEST(MarkForLayout, MarkedChainStopsGiveThePlainMarksOverTheCorpora) {
  const std::filesystem::path dir = std::filesystem::path(QM_SOURCE_DIR) / "folia" / "tests";
  if (!std::filesystem::exists(dir / "layout-corpus")) GTEST_SKIP() << "no corpus under " << dir;
  const std::string ua = corpus_read_file(dir / "layout-corpus" / "ua.css");
  const std::vector<std::filesystem::path> pages = corpus_layout_pages(dir);
  ASSERT_GT(pages.size(), 50u);
  std::size_t compared = 0;
  for (const std::filesystem::path& page : pages) {
    std::unique_ptr<CorpusStyledPage> fast = corpus_styled_page(page, ua), plain = corpus_styled_page(page, ua);
    plain->styled.doc.render_items.marked_chains.enabled = 0;
    CorpusStyledPage* both[] = {fast.get(), plain.get()};
    const std::string name = page.filename().string();
    const auto each = [&](const std::function<void(Document&, CorpusStyledPage&)>& step, const char* what) {
      for (CorpusStyledPage* p : both) step(p->styled.doc, *p);
      ASSERT_EQ(mark_state(fast->styled.doc), mark_state(plain->styled.doc)) << name << " after " << what;
    };
    const auto lay_out = [](Document& doc, CorpusStyledPage& p) {
      testing::layout_document(doc, p.styled.ctx, 360, 640);
    };
    const auto mark_all = [](bool reverse, bool boundaries) {
      return [reverse, boundaries](Document& doc, CorpusStyledPage&) {
        const std::size_t n = doc.elements.size();
        for (std::size_t i = 0; i < n; ++i) {
          const ElementId id = static_cast<ElementId>(reverse ? n - 1 - i : i);
          element_mark_for_layout(doc, boundaries && id % 3 != 0, id);
        }
      };
    };
    each([](Document&, CorpusStyledPage&) {}, "styling");
    each(lay_out, "a layout");
    each([](Document& doc, CorpusStyledPage& p) { testing::style_subtree_again(doc, p.styled.ctx, p.cache, *doc.root); },
         "a restyle");
    each(lay_out, "a second layout");
    each(mark_all(false, true), "marks in order");
    each(lay_out, "a third layout");
    each(mark_all(true, true), "marks in reverse order");
    each(mark_all(false, false), "marks without boundaries");
    each(lay_out, "a fourth layout");
    each(
        [&](Document& doc, CorpusStyledPage&) {
          // Every third element marked, then every other live item cleared
          // as a layout would, then every element marked again.
          for (ElementId id = 0; id < doc.elements.size(); id += 3) element_mark_for_layout(doc, true, id);
          for (std::uint32_t i = 0; i < doc.render_items.slots.size(); i += 2) {
            RenderItem* item = doc.render_items.get({i, doc.render_items.slots[i].generation});
            if (!item) continue;
            item->needs_layout = 0;
            item->cache_valid = 1;
            if (!item->layout_cache) item->layout_cache = doc.render_items.layout_caches.make();
            item->layout_cache->measure_cache[0].valid = 1;
          }
          mark_all(false, true)(doc, *both[0]);
        },
        "items cleared between marks");
    ++compared;
  }
  EXPECT_EQ(compared, pages.size());
}

}  // namespace
}  // namespace folia
