#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "document/document_entry.h"
#include "document/testing/fake_client.h"
#include "folia/widget/node_index.h"

namespace document {
namespace {

struct Entry {
  Entry() : wd(new_widget_document(std::make_shared<remote::RendererEnd>(client.sink(), remote::RendererCaps()))) {}
  bool sync(std::string_view html, std::int32_t height = 600, double width = 320) {
    return widget_document_sync(state, *wd, html, height, [this](std::uint64_t b) { limits.push_back(b); }, width);
  }
  bool patch(const std::vector<folia::PatchRequest>& requests) {
    return widget_document_patch(state, *wd, requests, [this](std::uint64_t b) { limits.push_back(b); });
  }
  std::string markup() const {
    const folia::Document& doc = *wd->document;
    std::string out;
    for (std::size_t i = 0; i < doc.template_holes.size(); ++i) {
      out += folia::document_template_literal(doc, i);
      out += doc.template_holes[i].text;
    }
    return out += folia::document_template_literal(doc, doc.template_literals.size() - 1);
  }
  testing::FakeClient client;
  std::unique_ptr<WidgetDocument> wd;
  DocumentBuildState state;
  std::vector<std::uint64_t> limits;
};

TEST(ViewportUnits, NumbersFollowedByAViewportUnitCount) {
  const struct {
    const char* text;
    bool uses;
  } cases[] = {
      {"a{height:10vh}", true}, {"x:1.5VMIN;", true}, {"h:100dvh}", true}, {"w:.5svw", true},
      {"1vw", true},            {"9lvmax ", true},   {"10vhx", false},    {"a{height:vh}", false},
      {"10v", false},           {"10vmix", false},   {"vh", false},       {"1v", false},
      {"x10px", false},         {"edvh", false},
  };
  for (const auto& c : cases) EXPECT_EQ(folia::text_uses_viewport_units(c.text), c.uses) << c.text;
}

TEST(WidgetDocumentSync, FirstSyncRebuildsLaysOutAndIndexesNodes) {
  Entry e;
  EXPECT_TRUE(e.sync("<div data-qwid=7><span data-qwid=8>a</span></div><p data-qwid=8>b</p>"));
  ASSERT_TRUE(e.wd->document);
  EXPECT_TRUE(e.state.built);
  EXPECT_EQ(e.state.layouts, 1u);
  EXPECT_EQ(e.wd->rebuilds, 1u);
  EXPECT_EQ(e.wd->current_document, 1u);
  ASSERT_EQ(e.wd->node_map.size(), 2u);
  // Two elements with one node id: the later (the p) owns it.
  const folia::Element& p = folia::document_element(*e.wd->document, e.wd->node_map.at(8));
  EXPECT_EQ(*e.wd->names->name(p.tag_name), "p");
  EXPECT_TRUE(e.limits.empty());
}

TEST(WidgetDocumentSync, RebuildsTakeTheDefaultSheetParsedBeforeForTheSameTextAndMode) {
  Entry e;
  e.wd->settings.bytes[folia::setting::kRefillsEnabled] = 0;
  e.state.base_sheet = "p { margin: 1px } div { padding: 2px }";
  const std::string standards = "<!DOCTYPE html><p>a</p>", quirks = "<p>a</p>";
  auto sheet = [&] { return e.wd->document->master_sheet.selectors; };
  e.sync(standards);
  const auto first = sheet();
  ASSERT_EQ(first.size(), 2u);
  e.sync("<!DOCTYPE html><div>b</div>");
  EXPECT_EQ(sheet(), first);  // the same parsed rules
  // Quirks mode adds its table rule: parsed anew, then standards again.
  e.sync(quirks);
  EXPECT_EQ(sheet().size(), 3u);
  e.sync(standards);
  EXPECT_EQ(sheet().size(), 2u);
  // Another text is parsed anew.
  e.state.base_sheet = "p { margin: 3px }";
  e.sync(standards);
  EXPECT_EQ(sheet().size(), 1u);
  // A sheet with media lists is parsed for every document, which evaluates them.
  e.state.base_sheet = "@media (min-width: 100px) { p { margin: 4px } }";
  for (const double width : {320.0, 50.0}) {
    e.sync(standards, 600, width);
    EXPECT_FALSE(e.wd->default_sheet.filled);
    ASSERT_EQ(e.wd->document->media_lists.size(), 1u);
    EXPECT_EQ(e.wd->document->media_lists[0]->matches, width > 100) << width;
  }
}

TEST(WidgetDocumentSync, WithRefillsOffEverySyncRebuildsAndIdsComeFromTheFreeQueueFirst) {
  Entry e;
  e.wd->settings.bytes[folia::setting::kRefillsEnabled] = 0;
  e.sync("<p>a</p>");
  e.wd->free_ids.push_back(40);
  EXPECT_TRUE(e.sync("<p>a</p>"));
  EXPECT_EQ(e.wd->current_document, 40u);
  EXPECT_TRUE(e.wd->free_ids.empty());
  EXPECT_TRUE(e.sync("<p>a</p>"));
  EXPECT_EQ(e.wd->current_document, 3u);
  EXPECT_EQ(e.wd->rebuilds, 3u);
}

TEST(WidgetDocumentSync, RebuildEmptiesTheDeclaredValueCacheAndSideRecords) {
  Entry e;
  e.wd->settings.bytes[folia::setting::kRefillsEnabled] = 0;
  e.sync("<p data-qwid=1 style='transition:opacity 1s'>a</p>");
  folia::collect_declared_values(&*e.wd->document, *e.wd->names, e.wd->declared_cache, {"transition"}, {}, {1});
  e.wd->side_map[5] = 6;
  ASSERT_EQ(e.wd->declared_cache.entries.size(), 1u);
  e.sync("<p data-qwid=1>a</p>");
  EXPECT_TRUE(e.wd->declared_cache.entries.empty());
  EXPECT_TRUE(e.wd->side_map.empty());
  // Same revision (0) in the new document, but the old answer is gone.
  const folia::DeclaredValues v = folia::collect_declared_values(&*e.wd->document, *e.wd->names,
                                                                 e.wd->declared_cache, {"transition"}, {}, {1});
  EXPECT_TRUE(v.by_node.at(1).empty());
}

TEST(WidgetDocumentSync, RefillPaths) {
  Entry e;
  const std::string html = "<div data-qwid=3 style=\"height:20px\">x</div>";
  EXPECT_TRUE(e.sync(html));
  const std::uint64_t id = e.wd->current_document;

  // Unchanged viewport and text: false, no layout.
  EXPECT_FALSE(e.sync(html));
  EXPECT_EQ(e.state.layouts, 1u);
  EXPECT_TRUE(e.state.changed);

  // A new text in the hole: refilled in place, the same document.
  EXPECT_TRUE(e.sync("<div data-qwid=3 style=\"height:20px\">y</div>"));
  EXPECT_EQ(e.wd->current_document, id);
  EXPECT_EQ(e.wd->rebuilds, 1u);

  // A height change: the media change, one layout, the same document.
  const std::uint64_t layouts = e.state.layouts;
  EXPECT_TRUE(e.sync("<div data-qwid=3 style=\"height:20px\">y</div>", 700));
  EXPECT_EQ(e.state.layouts, layouts + 1);
  EXPECT_EQ(e.wd->current_document, id);
  EXPECT_EQ(e.wd->container.viewport_height, 700);
  EXPECT_EQ(e.wd->node_map.size(), 1u);

  // A text with viewport units rebuilds on a viewport change.
  EXPECT_TRUE(e.sync("<div style='height:10vh'>x</div>", 500));
  EXPECT_EQ(e.wd->rebuilds, 2u);
  EXPECT_TRUE(e.state.viewport_units);
  // ... and the next viewport change still rebuilds, as the last text had them.
  EXPECT_TRUE(e.sync("<div>x</div>", 400));
  EXPECT_EQ(e.wd->rebuilds, 3u);
  EXPECT_FALSE(e.state.viewport_units);

  // Refills switched off in the settings: rebuild.
  e.wd->settings.bytes[folia::setting::kRefillsEnabled] = 0;
  EXPECT_TRUE(e.sync("<div>x</div>", 400));
  EXPECT_EQ(e.wd->rebuilds, 4u);
}

TEST(WidgetDocumentPatch, AppliesTextAndAttributeHolesInPlace) {
  Entry e;
  e.sync("<div data-qwid=1 class=\"a\">hello</div><p data-qwid=2 style=\"color:red\">t</p>");
  const std::uint64_t id = e.wd->current_document;
  EXPECT_TRUE(e.patch({{"style", "color:blue", 2, 0}, {"", "world", 1, 1}, {"class", "b", 1, 0}}));
  EXPECT_TRUE(e.state.changed);
  EXPECT_EQ(e.wd->current_document, id);
  EXPECT_EQ(e.markup(), "<div data-qwid=1 class=\"b\">world</div><p data-qwid=2 style=\"color:blue\">t</p>");
}

TEST(WidgetDocumentPatch, RefusedBatchesLeaveTheDocumentUnchanged) {
  const struct {
    const char* what;
    std::vector<folia::PatchRequest> batch;
  } cases[] = {
      {"hole named twice", {{"class", "b", 1, 0}, {"class", "c", 1, 0}}},
      {"markup in a value", {{"", "<b>x</b>", 1, 1}}},
      {"the hole's quote", {{"class", "a\"b", 1, 0}}},
      {"unknown node id", {{"class", "b", 9, 0}}},
      {"no such hole", {{"lang", "b", 1, 0}}},
      {"good then bad", {{"class", "ok", 1, 0}, {"", "<", 1, 1}}},
  };
  for (const auto& c : cases) {
    Entry e;
    e.sync("<div data-qwid=1 class=\"a\">hello</div>");
    const std::string before = e.markup();
    const std::uint32_t generation = e.wd->document->style_generation;
    EXPECT_FALSE(e.patch(c.batch)) << c.what;
    EXPECT_EQ(e.markup(), before) << c.what;
    EXPECT_NE(e.wd->document->style_generation, generation) << c.what;
    EXPECT_FALSE(e.state.changed) << c.what;
  }
}

TEST(WidgetDocumentPatch, ANameMatchingTwoHolesIsRefused) {
  Entry e;
  // Two holes of one element under one name: the style hole is renamed
  // here, as the parser keeps only the first of two equal attributes.
  e.sync("<div data-qwid=1 class=\"a\" style=\"color:red\">x</div>");
  std::size_t renamed = 0;
  for (folia::TemplateHole& h : e.wd->document->template_holes) {
    if (h.attribute == "style") h.attribute = "class", ++renamed;
  }
  ASSERT_EQ(renamed, 1u);
  EXPECT_FALSE(e.patch({{"class", "u", 1, 0}}));
  EXPECT_TRUE(e.patch({{"", "y", 1, 1}}));
}

TEST(WidgetDocumentPatch, EqualValuesReachApplyPatchEmptyAndNoDocumentRefuses) {
  Entry e;
  EXPECT_FALSE(e.patch({{"", "x", 1, 1}}));  // no document yet
  e.sync("<div data-qwid=1 class=\"a\">hello</div>");
  const std::uint64_t layouts = e.state.layouts, revision = e.wd->document->revision;
  EXPECT_TRUE(e.patch({{"", "hello", 1, 1}, {"class", "a", 1, 0}}));
  EXPECT_EQ(e.state.layouts, layouts);
  EXPECT_EQ(e.markup(), "<div data-qwid=1 class=\"a\">hello</div>");
  EXPECT_GE(e.wd->document->revision, revision);
}

// A style on an element the page wrote without one patches that element
// through a hole of its own; the next markup update compares the element's
// attributes with the page, so a later page without the style drops it.
TEST(WidgetDocumentPatch, AStyleOnAnElementWithoutOneTakesAHoleTheNextMarkupComparesIt) {
  const auto height_of = [](std::string_view html) {
    Entry fresh;
    fresh.sync(html);
    return fresh.wd->document->content_extent[1];
  };
  const auto style_of = [](Entry& e, std::int64_t node) {
    const folia::Element& el = folia::document_element(*e.wd->document, *widget_document_element(*e.wd, node));
    const auto it = el.attributes.find("style");
    return it == el.attributes.end() ? std::string("(none)") : it->second;
  };
  Entry e;
  const std::string plain = "<div data-qwid=1>x</div><p data-qwid=2>t</p>";
  e.sync(plain);
  const std::uint64_t id = e.wd->current_document, holes = e.wd->document->template_holes.size();
  EXPECT_TRUE(e.patch({{"style", "height:40px", 1, 0}}));
  EXPECT_TRUE(e.patch({{"style", "height:50px", 1, 0}}));  // the same hole again
  EXPECT_EQ(e.wd->document->template_holes.size(), holes + 1);
  EXPECT_EQ(e.wd->current_document, id);
  EXPECT_EQ(style_of(e, 1), "height:50px");
  const std::string styled = "<div data-qwid=1 style=\"height:50px\">x</div><p data-qwid=2>t</p>";
  EXPECT_EQ(e.wd->document->content_extent[1], height_of(styled));

  // The page catches up: diffed in place, the template its own again.
  e.sync(styled);
  EXPECT_EQ(e.wd->current_document, id);
  EXPECT_EQ(e.wd->document->template_holes.size(), holes + 1);
  EXPECT_TRUE(e.wd->document->diverged_elements.empty());

  // A style patched on the second, then a page without either style: both go.
  EXPECT_TRUE(e.patch({{"style", "height:30px", 2, 0}}));
  EXPECT_EQ(style_of(e, 2), "height:30px");
  e.sync(plain);
  EXPECT_EQ(e.wd->current_document, id);
  EXPECT_EQ(style_of(e, 1), "(none)");
  EXPECT_EQ(style_of(e, 2), "(none)");
  EXPECT_EQ(e.wd->document->content_extent[1], height_of(plain));

  // A refused batch takes its added hole back.
  EXPECT_FALSE(e.patch({{"style", "height:9px", 2, 0}, {"", "<", 1, 1}}));
  EXPECT_EQ(e.wd->document->template_holes.size(), holes);
  EXPECT_EQ(style_of(e, 2), "(none)");
}

}  // namespace
}  // namespace document
