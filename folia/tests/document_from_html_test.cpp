#include "folia/document/document_from_html.h"

#include <gtest/gtest.h>

#include <algorithm>

#include "folia/tests/style_fixture.h"

namespace folia {
namespace {

struct CountingContainer : testing::OracleContainer {
  MediaFeatures get_media_features() const override {
    ++feature_reads;
    return testing::OracleContainer::get_media_features();
  }
  void set_default_sheet_mode(bool on) override { modes.push_back(on); }
  mutable int feature_reads = 0;
  std::vector<bool> modes;
};

struct Created {
  Created() { seed_name_table(names); }
  Document make(std::string_view html, std::string_view sheet) { return document_from_html(html, sheet, names, ctx); }
  StringIdTable names;
  CountingContainer container;
  DocumentContainerHandle ctx{names, container};
};

TEST(DocumentFromHtml, QuirksModeAddsTheTableRuleToANonEmptyDefaultSheet) {
  struct Case {
    const char* html;
    const char* sheet;
    std::size_t rules;
  };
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
  EXPECT_EQ(std::count(root.pseudo_classes.begin(), root.pseudo_classes.end(), names::kRoot), 1);
  EXPECT_EQ(t.container.feature_reads, 1);
  EXPECT_EQ(root.computed.read().color, WebColor::rgba(255, 0, 0));
  EXPECT_GT(doc.share_hits, 0u);
  EXPECT_TRUE(doc.template_ready);
}

}  // namespace
}  // namespace folia
