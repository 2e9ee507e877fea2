/*
 * These tests check restyle_after_patch and element_set_text by the marks they leave on a
 * document: computed styles, work counters and the render runs given back to the container. Most
 * tests lay out a small page, read the counters, patch, and compare the counters with the values
 * read before. An unchanged count of style computations shows that the fast path ran; where the
 * cascade must run, the result is compared with a page built from scratch with the new style.
 */
#include <gtest/gtest.h>

#include <string>

#include "folia/element/restyle_after_patch.h"
#include "folia/element/text_refill.h"
#include "folia/layout/text_element.h"
#include "folia/testing/style_lines.h"
#include "folia/tests/laid_out_fixture.h"

namespace folia {
namespace {

// Adds two helpers to the laid-out page: one patches a style attribute, the other dumps an
// element's computed style as text, so two pages can be compared as strings.
struct Patched : LaidOutFixture {
  // Sets the element's style attribute and restyles it with its change
  // record, as a style hole patch does.
  void patch_style(std::string_view element, std::string_view style, std::vector<StringId> properties,
                   std::string change_text, bool light = true) {
    // The attribute is written before the restyle, so a path that goes back to the cascade finds
    // the new value there. The change record is keyed by the same element that is listed for
    // restyling.
    const ElementId e = id(element);
    element_set_attribute(doc, names, e, "style", style);
    std::map<ElementId, StyleHoleChange> changes;
    changes[e] = StyleHoleChange{std::move(properties), std::move(change_text), true};
    restyle_after_patch(doc, ctx, {e}, {}, light, {}, {}, changes, {});
  }
  std::string style_lines(std::string_view element) {
    return testing::computed_style_dump(cs(element), names);
  }
};

TEST(PatchRestyle, OpacityRefillRecomputesOnlyOpacity) {
  Patched f;
  f.lay_out("<div id=a style=\"opacity:0.5\"><p id=p>x</p></div>");
  // Read after lay_out, which itself computes styles and builds the tree, so that later
  // differences come from the patch alone.
  const std::uint64_t computations = f.doc.style_computations, restyles = f.doc.restyle_count;
  const std::uint64_t builds = f.doc.render_tree_builds, serial = f.doc.layout_serial;
  f.patch_style("a", "opacity:0.7", {names::kOpacity}, "opacity:0.7;");
  EXPECT_FLOAT_EQ(f.cs("a").opacity, 0.7f);
  EXPECT_EQ(f.doc.style_computations, computations);  // no cascade
  EXPECT_EQ(f.doc.restyle_count, restyles + 1);
  // The restyle count has just risen by one, so equality here means that the last-layout mark
  // moved along with it.
  EXPECT_EQ(f.doc.restyles_at_last_layout, f.doc.restyle_count);  // no layout due
  EXPECT_EQ(f.doc.render_tree_builds, builds);                  // light: the tree stays
  EXPECT_NE(f.doc.layout_serial, serial);
  // The declared style holds the new value over the base declarations.
  EXPECT_FLOAT_EQ(document_element(f.doc, f.id("a")).declarations.find(names::kOpacity)->get<float>(), 0.7f);
}

TEST(PatchRestyle, ChangesTheFastRefillCannotTake) {
  struct Case {
    const char* page;
    const char* style;
    std::vector<StringId> properties;
    const char* change;
  };
  // Each case breaks one condition of the fast refill, though the change record itself has the
  // same form as in the opacity test that passes without a cascade.
  const Case cases[] = {
      // From opaque to translucent the element becomes a layer.
      {"<div id=a style=\"opacity:1\"><p id=p>x</p></div>", "opacity:0.5", {names::kOpacity}, "opacity:0.5;"},
      // The text declares a property the record does not list.
      {"<div id=a style=\"opacity:0.5\"><p id=p>x</p></div>", "opacity:0.7;color:red", {names::kOpacity},
       "opacity:0.7;color:red;"},
      // A child inherits the changed property.
      {"<div id=a style=\"opacity:0.5\"><p id=p style=\"opacity:inherit\">x</p></div>", "opacity:0.7",
       {names::kOpacity}, "opacity:0.7;"},
  };
  for (const Case& c : cases) {
    Patched fresh;
    fresh.lay_out(c.page);
    const std::uint64_t computations = fresh.doc.style_computations;
    fresh.patch_style("a", c.style, c.properties, c.change);
    EXPECT_GE(fresh.doc.style_computations, computations + 2) << c.page;  // the element and its subtree
    // The same as the page built with the new style attribute.
    Patched built;
    std::string page = c.page;
    // Cuts out the first style value. For the first page the attribute starts at 10 and its value
    // at 17, the closing quote is at 26, and 26 - 10 - 7 = 9 is the length of "opacity:1".
    const std::string old_style = page.substr(page.find("style=\"") + 7, page.find('"', page.find("style=\"") + 7) -
                                                                              page.find("style=\"") - 7);
    // Only the first occurrence is replaced, which is a's value; in the last page p keeps its
    // "opacity:inherit".
    page.replace(page.find(old_style), old_style.size(), c.style);
    built.lay_out(page);
    EXPECT_EQ(fresh.style_lines("a"), built.style_lines("a")) << c.page;
    EXPECT_EQ(fresh.style_lines("p"), built.style_lines("p")) << c.page;
  }
}

TEST(PatchRestyle, TransformShortcutAndGeneralParseAgree) {
  // Three pages reach the same transform by different ways: plain lengths, a calc() whose 5px +
  // 5px also gives 10px, and an ordinary build. Equal dumps show that neither patched result
  // depends on the way its value was parsed.
  Patched shortcut, general, fresh;
  const char* page = "<div id=a style=\"transform:translate(1px, 1px)\">x</div>";
  shortcut.lay_out(page);
  const std::uint64_t computations = shortcut.doc.style_computations;
  shortcut.patch_style("a", "transform:translate(10px, 20px)", {names::kTransform}, "transform:translate(10px, 20px);");
  general.lay_out(page);
  general.patch_style("a", "transform:translate(calc(5px + 5px), 20px)", {names::kTransform},
                      "transform:translate(calc(5px + 5px), 20px);");
  fresh.lay_out("<div id=a style=\"transform:translate(10px, 20px)\">x</div>");
  EXPECT_EQ(shortcut.doc.style_computations, computations);  // both fast: no cascade
  EXPECT_EQ(general.doc.style_computations, computations);
  EXPECT_EQ(shortcut.style_lines("a"), fresh.style_lines("a"));
  EXPECT_EQ(general.style_lines("a"), fresh.style_lines("a"));
}

TEST(PatchRestyle, ListsDuplicatesAndCoveredElements) {
  Patched f;
  f.lay_out("<div id=a><p id=p>x</p></div>");
  const ElementId a = f.id("a"), p = f.id("p");
  // Returns how many style computations one call costs. The calls run one after another on the
  // same document, so each measures from its own starting count.
  auto computations = [&](const std::vector<ElementId>& restyled, const std::vector<ElementId>& texted,
                          const std::set<ElementId>& shallow = {}) {
    const std::uint64_t before = f.doc.style_computations;
    restyle_after_patch(f.doc, f.ctx, restyled, {}, true, texted, {}, {}, shallow);
    return f.doc.style_computations - before;
  };
  const std::uint64_t once = computations({p}, {});
  EXPECT_GT(once, 0u);
  EXPECT_EQ(computations({p}, {p}), 2 * once);  // listed twice: restyled twice
  const std::uint64_t subtree = computations({a}, {});
  EXPECT_EQ(computations({a}, {p}), subtree);  // p is covered by a
  // A shallow element is styled alone and covers nothing.
  const std::uint64_t alone = computations({a}, {}, {a});
  EXPECT_LT(alone, subtree);
  // With a in the shallow set, p is no longer covered, so the cost is a's own style plus one
  // restyle of p.
  EXPECT_EQ(computations({a}, {p}, {a}), alone + once);
}

TEST(PatchRestyle, EmptyListsStillAdvanceAndReleaseOrRebuild) {
  Patched f;
  f.lay_out("<div id=a>x</div>");
  // An entry is planted so that the check for an empty cache below proves that the call cleared
  // it, even with nothing to restyle.
  f.doc.style_cache["k"] = StyleShareEntry{};
  const std::uint64_t serial = f.doc.layout_serial, builds = f.doc.render_tree_builds;
  restyle_after_patch(f.doc, f.ctx, {}, {}, true, {}, {}, {}, {});
  EXPECT_NE(f.doc.layout_serial, serial);
  EXPECT_TRUE(f.doc.style_cache.empty());
  EXPECT_EQ(f.doc.render_tree_builds, builds);
  EXPECT_EQ(f.doc.restyles_at_last_layout, f.doc.restyle_count);
  // The same empty lists without the light flag: now the render tree is built once more and
  // layout_clean drops to 0.
  restyle_after_patch(f.doc, f.ctx, {}, {}, false, {}, {}, {}, {});
  EXPECT_EQ(f.doc.render_tree_builds, builds + 1);
  EXPECT_EQ(f.doc.layout_clean, 0);
}

TEST(PatchRestyle, BackgroundRefill) {
  Patched f;
  f.lay_out("<div id=a style=\"background-color:red\">x</div>");
  const ElementId a = f.id("a");
  element_set_attribute(f.doc, f.names, a, "style", "background-color:blue");
  // No change record is passed in this test, so the declarations are put back to their base by
  // hand before the restyle. The element is named both in the restyle list and in the later list,
  // and blue arrives without a cascade.
  element_restore_base_declarations(f.doc, a);
  const std::uint64_t computations = f.doc.style_computations, restyles = f.doc.restyle_count;
  restyle_after_patch(f.doc, f.ctx, {a}, {}, true, {}, {a}, {}, {});
  EXPECT_EQ(f.cs("a").background_color, WebColor::rgba(0, 0, 255, 255));
  EXPECT_EQ(f.doc.style_computations, computations);
  EXPECT_EQ(f.doc.restyle_count, restyles + 1);
}

// Notes each released run in order, then passes the call on so that the base container still does
// its own part.
struct CountingRuns : testing::OracleContainer {
  void release_text_run(std::uint64_t run) override {
    released.push_back(run);
    testing::OracleContainer::release_text_run(run);
  }
  std::vector<std::uint64_t> released;
};

TEST(TextRefill, NewTextDropsTheRunOnce) {
  StringIdTable names;
  seed_name_table(names);
  CountingRuns container;
  DocumentContainerHandle ctx{names, container};
  Document doc;
  const ElementId text = document_create_text_element(doc, "old", false);
  element_set_text(doc, ctx, text, "new");
  EXPECT_TRUE(container.released.empty());  // it never had a run
  // Gives the element a run handle by hand, so the next text change has something to release.
  document_element(doc, text).text_cache_handle = 42;
  element_set_text(doc, ctx, text, "");
  EXPECT_EQ(container.released, std::vector<std::uint64_t>{42});
  // The handle was dropped by the previous change, so this one releases nothing and the count
  // stays at 1. Emptying the text had released the run just as a non-empty text would.
  element_set_text(doc, ctx, text, "again");
  EXPECT_EQ(container.released.size(), 1u);
  const Element& e = document_element(doc, text);
  EXPECT_EQ(e.text, "again");
  EXPECT_EQ(e.computed.read().display, Display::kInlineText);
  EXPECT_TRUE(doc.changed_elements.count(text));
}

}  // namespace
}  // namespace folia
