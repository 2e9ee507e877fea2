#include <gtest/gtest.h>

#include <sstream>
#include <string>
#include <vector>

#include "folia/document/document_from_html.h"
#include "folia/element/style_subtree.h"
#include "folia/patch/patch.h"
#include "folia/patch/updatable.h"
#include "folia/render_item/render_tree.h"
#include "folia/render_item/restyle.h"
#include "folia/testing/style_driver.h"
#include "folia/testing/layout_driver.h"
#include "folia/testing/layout_lines.h"
#include "folia/testing/oracle_container.h"
#include "folia/testing/style_lines.h"
#include "folia/tests/patch_fixture.h"
#include "folia/tests/style_fixture.h"

namespace folia {
namespace {

TEST(ApplyPatch, TheCardsHoles) {
  PatchPage page(kCard);
  ASSERT_TRUE(page.doc.template_ready);
  std::vector<std::string> holes;
  for (const TemplateHole& h : page.doc.template_holes) holes.push_back(h.text.str());
  EXPECT_EQ(holes, (std::vector<std::string>{"card off", "opacity:0.5", "t", "Hello world", "a.png", "big", "x"}));
}

TEST(ApplyPatch, CheckPass) {
  struct Case {
    std::vector<PatchEntry> entries;
    std::int32_t outcome;
    bool changed;
  };
  const std::string many = [] {
    std::string s;
    for (int i = 0; i < 120000; ++i) s += "w ";
    return s;
  }();
  const Case cases[] = {
      {{{9, "x"}}, kPatchApplied, false},
      {{{3, "Hello world"}}, kPatchApplied, false},
      {{{3, "a & b"}}, kPatchUnsuitable, false},
      {{{2, "a\rb"}}, kPatchUnsuitable, false},
      {{{3, std::string("a\0b", 3)}}, kPatchUnsuitable, false},
      {{{3, "\xc0\xaf"}}, kPatchUnsuitable, false},
      {{{3, "\xed\xa0\x80"}}, kPatchUnsuitable, false},
      {{{3, "\x80"}}, kPatchUnsuitable, false},
      {{{3, ""}}, kPatchUnsuitable, false},
      {{{3, "  "}}, kPatchUnsuitable, false},
      {{{3, "<b>x</b>"}}, kPatchUnsuitable, false},
      {{{0, "a\"b"}}, kPatchUnsuitable, false},
      {{{3, many}}, kPatchUnsuitable, false},
      {{{2, "a"}, {1, "opacity:0.6"}}, kPatchUnsuitable, false},
      {{{3, "a"}, {3, "b"}}, kPatchUnsuitable, false},
      {{{3, " x "}}, kPatchApplied, true},
      {{{3, "\xc3\xa9t\xc3\xa9"}}, kPatchApplied, true},
      {{{1, "color:;;{"}}, kPatchApplied, true},
  };
  for (const Case& c : cases) {
    PatchPage page(kCard);
    const std::string before = page.state();
    EXPECT_EQ(page.patch(c.entries), c.outcome) << c.entries.front().text.substr(0, 20);
    EXPECT_EQ(page.changed, c.changed) << c.entries.front().text.substr(0, 20);
    if (c.outcome != kPatchApplied || !c.changed) {
      EXPECT_EQ(page.state(), before) << c.entries.front().text.substr(0, 20);
    } else {
      EXPECT_TRUE(same_as_fresh(page)) << c.entries.front().text.substr(0, 20);
    }
  }
}

TEST(ApplyPatch, RefusalsByTheDocument) {
  std::string styled(kCard);
  styled.insert(styled.find(".card{"), "div[style*=\"opacity\"]{outline:1px solid}\n");
  PatchPage style_selected(styled);
  EXPECT_EQ(style_selected.patch({{1, "opacity:0.7"}}), kPatchRebuild);
  style_selected.doc.author_sheet.selectors.clear();  // the answer is kept, the sheets are not read again
  EXPECT_EQ(style_selected.patch({{1, "opacity:0.8"}}), kPatchRebuild);

  std::string src(kCard);
  src.insert(src.find(".card{"), "img[src$=\".png\"]{border:2px solid}\n");
  PatchPage src_selected(src);
  EXPECT_EQ(src_selected.patch({{4, "b.jpg"}}), kPatchUnsuitable);

  PatchPage select("<!DOCTYPE html><html><head></head><body><select><option>one</option><option selected>two</option>"
              "</select></body></html>");
  ASSERT_FALSE(select.doc.template_holes.empty());
  EXPECT_EQ(select.patch({{1, "three"}}), kPatchUnsuitable);

  PatchPage pre("<!DOCTYPE html><pre>a</pre><div>b</div>");
  EXPECT_EQ(pre.patch({{0, "\nx"}}), kPatchUnsuitable);
  EXPECT_EQ(pre.patch({{1, "\nx"}}), kPatchApplied);

  PatchPage before("<!DOCTYPE html><style>div::before{content:'>'}</style><div style=\"width:10px\">t</div>");
  EXPECT_EQ(before.patch({{0, "width:20px"}}), kPatchRebuild);

  PatchPage classes(kCard);
  classes.ctx.patch.class_patches = 0;
  EXPECT_EQ(classes.patch({{0, "card on"}}), kPatchUnsuitable);
}

TEST(ApplyPatch, TheOpacityRoad) {
  PatchPage page(kCard);
  const std::uint64_t computations = page.doc.style_computations, restyles = page.doc.restyle_count;
  const std::uint64_t builds = page.doc.render_tree_builds;
  EXPECT_EQ(page.patch({{1, "opacity:0.7"}}), kPatchApplied);
  EXPECT_TRUE(page.changed);
  EXPECT_TRUE(page.doc.no_layout_needed);
  EXPECT_EQ(page.doc.layout_clean, 1);
  EXPECT_EQ(page.doc.restyle_count, restyles + 1);
  EXPECT_EQ(page.doc.style_computations, computations);
  EXPECT_EQ(page.doc.render_tree_builds, builds);
  EXPECT_TRUE(same_as_fresh(page));
  // Opaque again: the element stops making a layer.
  EXPECT_EQ(page.patch({{1, "opacity:1"}}), kPatchApplied);
  EXPECT_FALSE(page.doc.no_layout_needed);
  EXPECT_TRUE(same_as_fresh(page));
}

// A style hole whose change declares custom properties is patched in place
// while only the element's own style attribute reads them through var() (its
// subtree inherits what they give); each step gives the document a fresh
// build of the same markup gives.
TEST(ApplyPatch, CustomPropertiesReadByTheElementItself) {
  const std::string reads = "color:var(--c, #000);border-left:var(--w, 0px) solid;margin:var(--m, 0px)";
  PatchPage page("<!DOCTYPE html><html><body><div style=\"--c:#ff0000;" + reads +
                 "\"><p>a <span style=\"padding:1px\">b</span></p></div></body></html>");
  const std::vector<std::string> steps = {
      "--c:#0000ff;",                             // replaced
      "--c:#0000ff;--w:3px;",                     // set: the border appears
      "--w:3px;",                                 // removed: the fallback
      "--c:#00ff00 !important;--c:#ff00ff;--w:5px;",  // !important wins over the later one
      "--c:#00ff00;--w:solid;--m:4px 8px;",       // a value the border cannot take
      "--c:#00ff00;--w:1px;--m:4px;margin-left:9px;",  // a longhand beside the var() shorthand
      "--C:#123456;--c:#00ffff;",                 // names keep their case
  };
  for (const std::string& step : steps) {
    ASSERT_EQ(page.patch({{0, step + reads}}), kPatchApplied) << step;
    EXPECT_TRUE(page.changed) << step;
    EXPECT_TRUE(same_as_fresh(page)) << step;
  }
  // A counter takes the markup path.
  EXPECT_EQ(page.patch({{0, "--c:red;counter-reset:a"}}), kPatchUnsuitable);
}

// Where a descendant or a sheet rule reads a custom property through var(),
// the subtree is matched against the sheets again and restyled: the values
// it resolved before are resolved afresh, as a fresh build resolves them.
// A subtree the refill does not serve (one holding an image) takes the markup path.
TEST(ApplyPatch, CustomPropertiesReadBelowAreResolvedAfresh) {
  const std::string read_below = "<!DOCTYPE html><html><body><div style=\"--w:5px\"><p style=\"padding:var(--w, 0px);"
                                 "border-left:var(--w, 0px) solid\">a <span>b</span></p></div></body></html>";
  const std::string read_by_rules =
      "<!DOCTYPE html><html><head><style>p{border-left-style:solid;border-left-width:var(--w, 0px)}"
      "span::before{content:'x';margin-left:var(--w, 1px)}</style></head><body><div style=\"--w:5px\">"
      "<p>a <span>b</span></p></div></body></html>";
  const std::string with_an_image = "<!DOCTYPE html><html><head><style>p{padding-left:var(--w)}</style></head><body>"
                                    "<div style=\"--w:5px\"><p>a<img src=\"a.png\"></p></div></body></html>";
  for (const std::string& html : {read_below, read_by_rules, with_an_image}) {
    PatchPage page(html);
    for (const std::string value : {"--w:9px", "--w:solid", "--w:2px;color:#00f", ""}) {
      std::string markup = page.markup();
      const std::size_t at = markup.find("style=\"") + 7;
      markup.replace(at, markup.find('"', at) - at, value);
      if (html == with_an_image) {
        EXPECT_EQ(page.patch({{0, value}}), kPatchUnsuitable) << value;
        page.update(markup);
      } else {
        EXPECT_EQ(page.patch({{0, value}}), kPatchApplied) << value << " " << html;
      }
      EXPECT_TRUE(same_as_fresh(page, markup)) << value << " " << html;
    }
  }
}

TEST(ApplyPatch, ClassHolesAndTheirStyleCache) {
  PatchPage page(kCard);
  const ElementId div = page.doc.template_holes[0].element;
  EXPECT_EQ(page.patch({{0, "card on"}}), kPatchApplied);
  EXPECT_TRUE(page.doc.no_layout_needed);
  EXPECT_EQ(page.doc.repaint_list, std::vector<ElementId>{div});
  EXPECT_TRUE(same_as_fresh(page));
  // The div has element children: every change refills.
  const std::uint64_t computations = page.doc.style_computations;
  EXPECT_EQ(page.patch({{0, "card off"}}), kPatchApplied);
  EXPECT_GT(page.doc.style_computations, computations);
  EXPECT_TRUE(same_as_fresh(page));

  // An element with only text children restores a state it had.
  PatchPage toggle("<!DOCTYPE html><html><head><style>.on{background-color:#00aa00}.off{background-color:#aa0000}"
              "</style></head><body><div class=\"off\">go</div></body></html>");
  ASSERT_EQ(toggle.patch({{0, "on"}}), kPatchApplied);
  const std::uint64_t after_first = toggle.doc.style_computations;
  ASSERT_EQ(toggle.patch({{0, "off"}}), kPatchApplied);
  ASSERT_EQ(toggle.patch({{0, "on"}}), kPatchApplied);
  EXPECT_EQ(toggle.doc.style_computations, after_first + 0);  // both restored: no restyle
  EXPECT_TRUE(same_as_fresh(toggle));
  const ElementId div2 = toggle.doc.template_holes[0].element;
  EXPECT_LE(toggle.doc.elements[div2].side.read().class_style_cache.size(), 3u);
  for (const char* value : {"a", "b", "c"}) ASSERT_EQ(toggle.patch({{0, value}}), kPatchApplied);
  EXPECT_EQ(toggle.doc.elements[div2].side.read().class_style_cache.size(), 3u);
  EXPECT_TRUE(same_as_fresh(toggle));
}

TEST(ApplyPatch, TextHoles) {
  PatchPage page(kCard);
  const std::vector<ElementId> before = page.doc.template_holes[3].element_ids;
  EXPECT_EQ(page.patch({{3, "Hello there"}}), kPatchApplied);
  EXPECT_EQ(page.doc.template_holes[3].element_ids, before);  // the same three elements
  EXPECT_TRUE(page.doc.no_layout_needed);                      // words of the same measured width
  EXPECT_EQ(page.doc.text_refresh_list, (std::vector<ElementId>{before[0], before[2]}));
  EXPECT_EQ(page.doc.elements[before[2]].text, "there");
  EXPECT_TRUE(same_as_fresh(page));
  // Another count of words: new text elements, whose items replace the
  // paragraph's text items in place; every other item stays.
  const ElementId p = page.doc.elements[before[0]].parent.value();
  const RenderItemRef root = *page.doc.root_item, paragraph = page.doc.elements[p].render_items.front();
  const std::uint64_t builds = page.doc.render_tree_builds;
  EXPECT_EQ(page.patch({{3, "Hi"}}), kPatchApplied);
  EXPECT_NE(page.doc.template_holes[3].element_ids, before);
  EXPECT_FALSE(page.doc.no_layout_needed);
  EXPECT_EQ(page.doc.render_tree_builds, builds + 1);
  EXPECT_EQ(*page.doc.root_item, root);
  ASSERT_NE(page.doc.render_items.get(paragraph), nullptr);
  ASSERT_EQ(page.doc.render_items.get(paragraph)->children.size(), 1u);
  EXPECT_EQ(page.doc.render_items.get(page.doc.render_items.get(paragraph)->children[0])->element,
            page.doc.template_holes[3].element_ids[0]);
  EXPECT_TRUE(same_as_fresh(page));
  EXPECT_EQ(page.patch({{3, "Hello world"}}), kPatchApplied);
  EXPECT_EQ(*page.doc.root_item, root);
  EXPECT_TRUE(same_as_fresh(page));
  // Laid out twice more, the geometry stays that of a fresh build.
  testing::layout_document(page.doc, page.ctx, 360, 640);
  EXPECT_TRUE(same_as_fresh(page));
}

// The widget document's element-to-holes index files a text hole under its
// text's parent: it holds while a patch puts the new text where the old one
// was, and is dropped when the text was no longer in its place.
TEST(ApplyPatch, TheHolesIndexHoldsWhileTheTextStaysInPlace) {
  PatchPage page(kCard);
  page.doc.holes_by_element_ready = true;
  EXPECT_EQ(page.patch({{3, "Hello there"}}), kPatchApplied);
  EXPECT_EQ(page.patch({{3, "Hi"}}), kPatchApplied);
  EXPECT_TRUE(page.doc.holes_by_element_ready);
  const ElementId text = page.doc.template_holes[3].element_ids.front();
  ChildList& children = document_element(page.doc, *document_element(page.doc, text).parent).children;
  children.erase(std::find(children.begin(), children.end(), text));
  EXPECT_EQ(page.patch({{3, "Hello world"}}), kPatchApplied);
  EXPECT_FALSE(page.doc.holes_by_element_ready);
  // New markup of another shape builds the template index again, which drops it too.
  page.doc.holes_by_element_ready = true;
  std::string markup(kCard);
  markup.insert(markup.find("<img"), "<hr>");
  page.update(markup);
  EXPECT_FALSE(page.doc.holes_by_element_ready);
}

TEST(ApplyPatch, TextItemsRebuiltInPlaceOnlyWhenTheTextIsAlone) {
  // The text shares its paragraph with an element: the tree is rebuilt.
  PatchPage shared("<!DOCTYPE html><html><body><p>Hello world<b>x</b></p><p style=\"white-space:pre\">a  b</p>"
              "<div style=\"display:flex\">one two</div></body></html>");
  for (const auto& [key, text] : std::vector<std::pair<std::uint64_t, std::string>>{
           {0, "Hi"}, {2, "c d e"}, {3, "three"}, {2, "a  b"}}) {
    const RenderItemRef root = *shared.doc.root_item;
    EXPECT_EQ(shared.patch({{key, text}}), kPatchApplied) << key << " " << text;
    if (key == 0) {
      EXPECT_NE(*shared.doc.root_item, root) << "a rebuilt tree";
    }
    EXPECT_TRUE(same_as_fresh(shared)) << key << " " << text;
  }
}

// A consumer that keys what it computed on the document generation sees
// every patch, whatever its outcome, and the generation never becomes 0.
TEST(ApplyPatch, EveryPatchMovesTheGeneration) {
  PatchPage page(kCard);
  PatchPage styled("<!DOCTYPE html><html><head><style>div[style]{color:red}</style></head><body>"
              "<div style=\"opacity:0.5\">a</div></body></html>");
  struct Case {
    PatchPage* page;
    std::vector<PatchEntry> entries;
    std::int32_t outcome;
  };
  const std::vector<Case> cases = {{&page, {}, kPatchApplied},
                                   {&page, {{9, "x"}}, kPatchApplied},
                                   {&page, {{1, "opacity:0.7"}}, kPatchApplied},
                                   {&page, {{3, "a & b"}}, kPatchUnsuitable},
                                   {&styled, {{0, "opacity:0.6"}}, kPatchRebuild}};
  for (const Case& c : cases) {
    struct Consumer {
      std::uint64_t seen = 0;
      int computed = 0;
      void read(const Document& doc) {
        if (doc.layout_serial == seen) return;
        seen = doc.layout_serial;
        ++computed;
      }
    } consumer;
    consumer.read(c.page->doc);
    EXPECT_EQ(c.page->patch(c.entries), c.outcome);
    consumer.read(c.page->doc);
    EXPECT_EQ(consumer.computed, 2) << c.outcome;
  }
  page.doc.layout_serial = 0xFFFFFFFFu;
  EXPECT_EQ(page.patch({{1, "opacity:0.8"}}), kPatchApplied);
  EXPECT_NE(page.doc.layout_serial, 0u);
  EXPECT_LE(page.doc.layout_serial, 0xFFFFFFFFu);
}

TEST(ApplyPatch, DetachedElementsAreBounded) {
  PatchPage page(kCard);
  std::int32_t outcome = kPatchApplied;
  int patches = 0;
  std::uint64_t most = 0;
  while (outcome == kPatchApplied && patches < 20000) {
    outcome = page.patch({{3, patches % 2 ? "one two three four five" : "six seven"}});
    const std::uint64_t reachable = page.doc.elements.size() - page.doc.unreachable_elements;
    most = std::max(most, page.doc.unreachable_elements);
    EXPECT_LE(page.doc.unreachable_elements, 4096 + reachable + 9);
    ++patches;
  }
  EXPECT_EQ(outcome, kPatchUnsuitable);
  EXPECT_GT(most, 4096u);
}

TEST(ApplyPatch, SrcHoleRequestsTheNewImage) {
  PatchPage page(kCard);
  const ElementId img = page.doc.template_holes[4].element;
  EXPECT_EQ(page.patch({{4, "b.png"}}), kPatchApplied);
  EXPECT_FALSE(page.doc.no_layout_needed);
  const auto& image = page.doc.elements[img].content_state.get<ImageSource>();
  EXPECT_EQ(element_image_source(page.doc, img), "b.png");
  EXPECT_TRUE(image.image_requested);  // asked for again by the restyle
  EXPECT_TRUE(same_as_fresh(page));
}

TEST(ApplyPatch, ARestoredStateKeepsThePointerState) {
  PatchPage page("<!DOCTYPE html><html><head><style>.on{background-color:#00aa00}.off{background-color:#aa0000}"
            ".on:hover{color:#0000ff}</style></head><body><div class=\"off\">go</div></body></html>");
  const ElementId div = page.doc.template_holes[0].element;
  ASSERT_EQ(page.patch({{0, "on"}}), kPatchApplied);
  ASSERT_EQ(page.patch({{0, "off"}}), kPatchApplied);
  testing::add_pseudo_class_chain(page.doc, div, page.names.intern("hover"));
  restyle_subtree(page.doc, page.ctx, *page.doc.root, {});
  testing::layout_document(page.doc, page.ctx, 360, 640);
  ASSERT_EQ(page.patch({{0, "on"}}), kPatchApplied);
  EXPECT_EQ(page.doc.elements[div].computed.read().color, WebColor::rgba(0, 0, 255, 255));
}

TEST(ApplyPatch, RenderBoxSnapshot) {
  PatchPage page(kCard);
  EXPECT_EQ(page.patch({{1, "opacity:0.7"}}), kPatchApplied);
  ASSERT_FALSE(page.doc.box_snapshot.empty());
  EXPECT_EQ(page.doc.box_snapshot.front().index, page.doc.root_item->index);
  std::size_t live = 0;
  for (const RenderItem& item : page.doc.render_items.slots) live += item.live;
  EXPECT_EQ(page.doc.box_snapshot.size(), live);
  // Without the layout cache no snapshot is taken: the last one stays and
  // the snapshot does not describe the layout.
  const std::size_t kept = page.doc.box_snapshot.size();
  page.ctx.release_option = 0;
  EXPECT_EQ(page.patch({{1, "opacity:0.6"}}), kPatchApplied);
  EXPECT_EQ(page.doc.box_snapshot.size(), kept);
  EXPECT_EQ(page.doc.layout_clean, 0);
  EXPECT_TRUE(same_as_fresh(page));
}

TEST(ApplyPatch, FinishTwiceChangesNothing) {
  PatchPage page("<!DOCTYPE html><style>p::before{content:'x'}</style><p>a b</p>");
  const ElementId p = page.doc.elements[page.doc.template_holes[0].element_ids.front()].parent.value();
  // Detach the paragraph: its generated box's share comes back once.
  ChildList& body = page.doc.elements[page.doc.elements[p].parent.value()].children;
  body.erase(std::find(body.begin(), body.end(), p));
  page.doc.template_holes.clear();
  page.doc.node_elements.clear();
  release_render_tree(page.doc);
  const std::int32_t pieces = page.doc.generated_pieces;
  ASSERT_GT(pieces, 0);
  patch_finish(page.doc);
  EXPECT_LT(page.doc.generated_pieces, pieces);
  const std::int32_t once = page.doc.generated_pieces;
  patch_finish(page.doc);
  EXPECT_EQ(page.doc.generated_pieces, once);
  // Reachable through the hover target alone, it keeps its share.
  PatchPage hovered("<!DOCTYPE html><style>p::before{content:'x'}</style><p>a b</p>");
  const ElementId q = hovered.doc.elements[hovered.doc.template_holes[0].element_ids.front()].parent.value();
  ChildList& body2 = hovered.doc.elements[hovered.doc.elements[q].parent.value()].children;
  body2.erase(std::find(body2.begin(), body2.end(), q));
  hovered.doc.template_holes.clear();
  hovered.doc.node_elements.clear();
  release_render_tree(hovered.doc);
  hovered.doc.hover_target = q;
  const std::int32_t kept = hovered.doc.generated_pieces;
  patch_finish(hovered.doc);
  EXPECT_EQ(hovered.doc.generated_pieces, kept);
}

}  // namespace
}  // namespace folia
