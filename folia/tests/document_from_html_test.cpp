/*
 * Builds whole documents with document_from_html from a markup string and a default sheet string,
 * then checks rule counts, registered media lists, computed styles and the calls made on the
 * container. Two harnesses own the name table, the container and the handle that joins them: one
 * counts feature reads and mode switches, the other uses the recording container with its
 * declaration filter. A harness is always created before its document, so the document is
 * destroyed first. Several tests then change the container or add sheets and call
 * document_media_changed, which compares the new state with what the build left behind.
 */
#include "folia/document/document_from_html.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <memory>

#include "folia/render_item/restyle.h"
#include "folia/testing/recording_container.h"
#include "folia/tests/style_fixture.h"

namespace folia {
namespace {

// Forwards to the oracle container and keeps a tally beside it. The counter is mutable because
// get_media_features is const. Setting refused to a tag name makes element_allowed reject that
// tag, which is how a document without a root is produced.
struct CountingContainer : testing::OracleContainer {
  MediaFeatures get_media_features() const override {
    ++feature_reads;
    return testing::OracleContainer::get_media_features();
  }
  // Records the switches in order instead of a final state, so a test can tell "on, then off" from
  // a mode that was never touched.
  void set_default_sheet_mode(bool on) override { modes.push_back(on); }
  bool element_allowed(std::string_view tag, bool svg, const std::map<std::string, std::string>& attrs) override {
    return tag != refused && testing::OracleContainer::element_allowed(tag, svg, attrs);
  }
  mutable int feature_reads = 0;
  std::vector<bool> modes;
  std::string refused;
};

struct Created {
  Created() { seed_name_table(names); }
  Document make(std::string_view html, std::string_view sheet) { return document_from_html(html, sheet, names, ctx); }
  StringIdTable names;
  CountingContainer container;
  // Members are initialised in declaration order and the handle is built from names and container,
  // so it has to stay below both.
  DocumentContainerHandle ctx{names, container};
};

TEST(DocumentFromHtml, QuirksModeAddsTheTableRuleToANonEmptyDefaultSheet) {
  struct Case {
    const char* html;
    const char* sheet;
    std::size_t rules;
  };
  // Without a doctype the one-rule sheet ends with 1 + 1 = 2 rules. Limited quirks counts as no
  // quirks here and stays at 1. An empty sheet stays at 0 even in quirks mode, so the extra rule
  // depends on there being a sheet to add it to.
  const Case cases[] = {
      {"<p>x", "p{color:red}", 2},                                      // quirks
      {"<!DOCTYPE html><p>x", "p{color:red}", 1},                       // no quirks
      {"<!DOCTYPE html PUBLIC \"-//W3C//DTD XHTML 1.0 Transitional//EN\"><p>x", "p{color:red}", 1},  // limited
      {"<p>x", "", 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.html);
    Created t;
    Document doc = t.make(c.html, c.sheet);
    EXPECT_EQ(doc.master_sheet.selectors.size(), c.rules);
    if (c.rules) {
      // The default-sheet mode goes on once and off once, and with an empty sheet it is not
      // switched at all.
      EXPECT_EQ(t.container.modes, (std::vector<bool>{true, false}));
    } else {
      EXPECT_TRUE(t.container.modes.empty());
    }
    EXPECT_TRUE(doc.styled);
  }
}

TEST(DocumentFromHtml, TheRootIsStyledOnceWithItsRootClassAndTheFeaturesAskedOnce) {
  Created t;
  Document doc = t.make("<!DOCTYPE html><html><body><p class=a>x</p><p class=a>y</p></body></html>",
                        "html,body,p{display:block} :root{color:red}");
  ASSERT_TRUE(doc.root);
  const Element& root = document_element(doc, *doc.root);
  // Counting instead of searching catches a root that is initialised twice and carries the class
  // twice.
  EXPECT_EQ(std::count(root.pseudo_classes.begin(), root.pseudo_classes.end(), names::kRoot), 1);
  EXPECT_EQ(t.container.feature_reads, 1);
  EXPECT_EQ(root.computed.read().color, WebColor::rgba(255, 0, 0));
  // The two paragraphs have the same tag, class and parent, so the second can take over the style
  // worked out for the first.
  EXPECT_GT(doc.share_hits, 0u);
  EXPECT_TRUE(doc.template_ready);
}

TEST(DocumentFromHtml, WithoutARootOnlyTheDefaultSheetAndTheTemplateIndexAreMade) {
  Created t;
  // Refusing html leaves the tree without a root, so the steps that need one have nothing to work
  // on.
  t.container.refused = "html";
  Document doc = t.make("<!DOCTYPE html><style>p{color:red}</style><p>x", "p{color:blue} @media print{p{color:red}}");
  EXPECT_FALSE(doc.root);
  EXPECT_EQ(t.container.feature_reads, 0);
  // The default sheet is still parsed in full: p{color:blue} plus the rule inside @media print
  // make two selectors, and the print query accounts for the one media list.
  EXPECT_EQ(doc.master_sheet.selectors.size(), 2u);
  EXPECT_EQ(doc.media_lists.size(), 1u);
  EXPECT_TRUE(doc.author_sheet.selectors.empty());
  EXPECT_TRUE(doc.css_sources.empty());
  for (std::size_t i = 0; i < doc.elements.size(); ++i) EXPECT_TRUE(doc.elements[i].matched_rules.empty());
  EXPECT_TRUE(doc.template_ready);
  EXPECT_FALSE(document_media_changed(doc, t.ctx));  // nothing to restyle
}

TEST(DocumentFromHtml, MediaListsAreHeldOnceAndAFlipNeedsAQuery) {
  Created t;
  Document doc = t.make("<!DOCTYPE html><p>x", "p{color:blue}");
  // No media queries: the features are read once more and nothing is restyled.
  const int reads = t.container.feature_reads;
  const std::uint32_t generation = doc.media_generation;
  EXPECT_FALSE(document_media_changed(doc, t.ctx));
  EXPECT_EQ(t.container.feature_reads, reads + 1);
  // The generation moves by two in a call even when nothing flips, so it must not be read as a
  // count of real changes.
  EXPECT_EQ(doc.media_generation, generation + 2);
  // Two sheets added with one shared list register it once.
  auto shared = std::make_shared<MediaList>();
  // The same pointer is passed twice and must be registered once. The second sheet brings its own
  // print list, hence 1 + 1 = 2 lists in total.
  document_add_sheet(doc, t.ctx, doc.author_sheet, "p{color:red}", "", shared);
  document_add_sheet(doc, t.ctx, doc.author_sheet, "b{color:red} @media print{i{color:red}}", "", shared);
  EXPECT_EQ(std::count(doc.media_lists.begin(), doc.media_lists.end(), shared), 1);
  EXPECT_EQ(doc.media_lists.size(), 2u);
}

// A document made over the recording container, with its declaration filter.
struct Recorded {
  Recorded() { seed_name_table(names); }
  Document make(std::string_view html, std::string_view sheet) { return document_from_html(html, sheet, names, ctx); }
  // Scans the elements for a matching id attribute. A missing id records a test failure and falls
  // back to element 0, because a reference has to be returned; the document must therefore hold at
  // least one element.
  const ComputedStyle& cs(const Document& doc, std::string_view id) {
    for (ElementId i = 0; i < doc.elements.size(); ++i) {
      auto it = doc.elements[i].attributes.find("id");
      if (it != doc.elements[i].attributes.end() && it->second == id) return doc.elements[i].computed.read();
    }
    ADD_FAILURE() << "no #" << id;
    return doc.elements[0].computed.read();
  }
  StringIdTable names;
  testing::RecordingContainer container;
  DocumentContainerHandle ctx{names, container};
};

TEST(DocumentFromHtml, TheDeclarationFilterSparesOnlyTheDefaultSheet) {
  Recorded t;
  Document doc = t.make(
      "<!DOCTYPE html><style>p{display:list-item;position:sticky}</style>"
      "<li id=l>x</li><p id=p>y</p><p id=a style='display:inline-text;position:sticky'>z</p>",
      "html,body,p{display:block} li{display:list-item;position:sticky}");
  // The mode has to be off again when the build returns, or later author declarations would escape
  // the filter as well.
  EXPECT_FALSE(t.container.default_sheet_mode);
  EXPECT_EQ(t.cs(doc, "l").display, Display::kListItem);
  EXPECT_EQ(t.cs(doc, "l").position, Position::kSticky);
  // One paragraph is styled by a style element and the other by its style attribute. Both lose the
  // refused values and keep the default sheet's block and the initial static position, while the
  // li above keeps its own.
  for (const char* id : {"p", "a"}) {
    SCOPED_TRACE(id);
    EXPECT_EQ(t.cs(doc, id).display, Display::kBlock);
    EXPECT_EQ(t.cs(doc, id).position, Position::kStatic);
  }
  t.container.width = 320;
  EXPECT_EQ(t.container.get_viewport(), (std::array<float, 4>{0, 0, 320, 600}));
}

TEST(DocumentFromHtml, AStyleElementsMediaAttributeReachesItsSheet) {
  struct Case {
    const char* root_style;
    const char* media;
    bool red;
  };
  // 30rem against an 800px viewport, the root's declared font-size read as a
  // bare number.
  const Case cases[] = {
      {"", "print", false},
      {"", "screen", true},
      {"font-size:20px", "(min-width: 30rem)", true},   // 600
      {"font-size:30px", "(min-width: 30rem)", false},  // 900
      {"font-size:2em", "(min-width: 30rem)", true},    // 60, not 32px
      {"font-size:50%", "(min-width: 30rem)", false},   // 1500
      {"font-size:large", "(min-width: 30rem)", true},  // a keyword gives 0
  };
  // The 2em row tells the two readings apart: as a bare number it gives 30 * 2 = 60, which fits in
  // 800, while 32px would give 960 and fail.
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.root_style) + " " + c.media);
    Recorded t;
    Document doc = t.make(std::string("<!DOCTYPE html><style media='") + c.media + "'>p{color:red}</style><p id=p>x</p>",
                          std::string("html,body,p{display:block} html{") + c.root_style + "}");
    EXPECT_EQ(t.cs(doc, "p").color == WebColor::rgba(255, 0, 0), c.red);
    // The list is registered whether or not it matches, since a later viewport change may turn it
    // on.
    EXPECT_EQ(doc.media_lists.size(), 1u);
  }
  // The list flips with the viewport like any other.
  Recorded t;
  Document doc = t.make("<!DOCTYPE html><style media='(min-width: 500px)'>p{color:red}</style><p id=p>x</p>", "");
  EXPECT_EQ(t.cs(doc, "p").color, WebColor::rgba(255, 0, 0));
  // At 800px the query holds; at 400px it falls below 500, so the paragraph is restyled in place
  // and returns to the initial black.
  t.container.width = 400;
  EXPECT_TRUE(document_media_changed(doc, t.ctx));
  EXPECT_EQ(t.cs(doc, "p").color, WebColor::rgba(0, 0, 0));
}

TEST(DocumentFromHtml, AStoppedParseReportsElementsOnceAndIsStillStyled) {
  Recorded t;
  std::string html = "<!DOCTYPE html><p id=p>x</p>";
  // The unclosed tags push the document past its element limit. The paragraph comes before them,
  // so it is in the tree and must still get its colour, and the limit is reported once, not per
  // refused element.
  for (int i = 0; i < 500; ++i) html += "<b>";
  Document doc = t.make(html, "html,body,p{display:block} p{color:red}");
  EXPECT_TRUE(doc.limit_hit);
  EXPECT_EQ(std::count(t.container.calls.begin(), t.container.calls.end(), "report_limit elements"), 1);
  EXPECT_EQ(t.cs(doc, "p").color, WebColor::rgba(255, 0, 0));
}

}  // namespace
}  // namespace folia
