/*
 * Checks what a document made from HTML keeps so that it can be updated later, and the scopes that
 * guard an update. The creation tests look at the holes, the kept style sheets and the updatable
 * flag. The scope tests set the counters by hand to show when the match budget restarts and which
 * broken states end in a fatal stop.
 */
#include <gtest/gtest.h>

#include <functional>
#include <limits>
#include <string>
#include <vector>

#include "folia/document/document_from_html.h"
#include "folia/patch/updatable.h"
#include "folia/render_item/restyle.h"
#include "folia/testing/recording_container.h"
#include "kelvo-safe/kelvo_meter/fatal.h"

namespace folia {
namespace {

struct Created {
  Created() { seed_name_table(names); }
  Document make(std::string_view html, std::string_view sheet = "") {
    return document_from_html(html, sheet, names, ctx);
  }
  StringIdTable names;
  testing::RecordingContainer container;
  // Built from names and container, so it must be declared after both.
  DocumentContainerHandle ctx{names, container};
};

std::string fatal_message(const std::function<void()>& run) {
  // The boundary is in force while run executes, and a FatalError that comes out is turned into
  // its message. The fallback text equals no message expected below, so a missing stop fails the
  // test.
  kelvo::FatalBoundary boundary;
  try {
    run();
  } catch (const kelvo::FatalError& e) {
    return e.message;
  }
  return "no fatal stop";
}

TEST(UpdatableDocument, HolesHoldTheSourceBytesOfTheirValues) {
  Created c;
  const Document doc = c.make("<p class=\"a&amp;b\" style=\"color:red\">x &lt; y</p>");
  ASSERT_TRUE(doc.template_ready);
  ASSERT_EQ(doc.template_holes.size(), 3u);
  EXPECT_EQ(doc.template_holes[0].text, "a&amp;b");
  EXPECT_EQ(doc.template_holes[1].text, "color:red");
  EXPECT_EQ(doc.template_holes[2].text, "x &lt; y");
  // The element still carries the decoded value.
  EXPECT_EQ(doc.elements[doc.template_holes[0].element].attributes.at("class"), "a&b");
}

TEST(UpdatableDocument, WhichValuesMakeHoles) {
  struct Case {
    const char* html;
    bool ready;
    std::vector<std::string> holes;  // attribute name (empty for text) and text
  };
  const Case cases[] = {
      // An unquoted style value abandons the template; the document stays
      // updatable through the diff path.
      {"<p style=top:0>x</p>", false, {}},
      // An unquoted class only loses its own hole.
      {"<p class=a style=\"top:0\">x</p>", true, {"style=top:0", "=x"}},
      // Raw text elements make no text holes.
      {"<title>T</title><style>p{}</style><script>s</script><body><noscript>n</noscript><p>x</p>",
       true,
       {"=x"}},
  };
  for (const Case& k : cases) {
    Created c;
    const Document doc = c.make(k.html);
    EXPECT_EQ(doc.template_ready, k.ready) << k.html;
    EXPECT_TRUE(doc.updatable) << k.html;
    std::vector<std::string> holes;
    // An attribute hole reads as "style=top:0"; a text hole has no attribute name and reads as
    // "=x".
    for (const TemplateHole& h : doc.template_holes) holes.push_back(h.attribute + "=" + h.text.str());
    EXPECT_EQ(holes, k.holes) << k.html;
    if (!k.ready) {
      EXPECT_TRUE(doc.template_literals.empty()) << k.html;
    }
  }
}

TEST(UpdatableDocument, ACutDocumentIsNotUpdatable) {
  Created c;
  std::string html = "<p>x</p>";
  // The open b elements nest far past the depth limit, so the tree is cut short.
  for (int i = 0; i < 500; ++i) html += "<b>";
  const Document doc = c.make(html);
  EXPECT_TRUE(doc.limit_hit);
  EXPECT_FALSE(doc.updatable);
  EXPECT_TRUE(c.make("<p>x</p>").updatable);
}

TEST(UpdatableDocument, SheetSourcesAreKeptAfterParsing) {
  Created c;
  const Document doc = c.make("<style media=print>li{counter-increment:n}</style><style>p{}</style><p>x</p>");
  ASSERT_EQ(doc.sheet_sources.size(), 2u);
  EXPECT_EQ(doc.sheet_sources[0].text, "li{counter-increment:n}");
  EXPECT_EQ(doc.sheet_sources[0].media, "print");
  EXPECT_EQ(doc.sheet_sources[1].text, "p{}");
  // Parsing empties css_sources, so sheet_sources is where the text and media can still be found.
  EXPECT_TRUE(doc.css_sources.empty());
}

TEST(UpdatableDocument, OneUpdateSharesOneMatchBudget) {
  Created c;
  Document doc = c.make("<p>x</p>");
  doc.match_steps = 7;
  {
    UpdateScope outer(doc);
    EXPECT_EQ(doc.match_steps, 0u);
    EXPECT_EQ(doc.patch_depth, 1);
    doc.match_steps = 5;
    {
      UpdateScope inner(doc);
      // Only update scopes count in patch_depth: with the outer and inner ones open it is 2, and
      // the restyle adds nothing.
      RestyleScope restyle(doc);
      EXPECT_EQ(doc.match_steps, 5u);  // neither resets inside an update
      EXPECT_EQ(doc.patch_depth, 2);
    }
  }
  EXPECT_EQ(doc.patch_depth, 0);
  // Stands in for a restyle already under way. An update opened inside it is not the outermost
  // work, so the 3 steps used so far stay counted.
  doc.restyle_depth = 1;
  doc.match_steps = 3;
  {
    UpdateScope inside_restyle(doc);
    EXPECT_EQ(doc.match_steps, 3u);
  }
  doc.restyle_depth = 0;
}

TEST(UpdatableDocument, BrokenInvariantsAreFatal) {
  Created c;
  Document doc = c.make("<p>x</p>");
  const tansy::HtmlParseOutput tree = document_take_parse_tree(doc);
  EXPECT_FALSE(doc.parse_tree.has_value());
  EXPECT_FALSE(tree.nodes.empty());
  EXPECT_EQ(fatal_message([&] { document_take_parse_tree(doc); }), "an updatable document keeps its tree");

  doc.patch_depth = std::numeric_limits<std::int32_t>::max();
  EXPECT_EQ(fatal_message([&] { UpdateScope scope(doc); }), "update depth overflow");
  // One more step would wrap the counter to zero and bring back generation numbers already used.
  doc.rule_cache_generation = std::numeric_limits<std::uint64_t>::max();
  EXPECT_EQ(fatal_message([&] { advance_rule_cache_generation(doc); }), "rule cache generation overflow");
  // The scope that overflowed never finished its constructor, so no destructor ran and the depth
  // is still at its maximum. It is reset here to let the next scope open.
  doc.patch_depth = 0;
  EXPECT_EQ(fatal_message([&] {
              UpdateScope scope(doc);
              // The scope has raised the depth to 1; putting it back to 0 leaves its destructor
              // nothing to take away. The stop therefore comes out of a destructor, which has to
              // allow exceptions for the message to reach the catch.
              doc.patch_depth = 0;
            }),
            "update depth underflow");
}

}  // namespace
}  // namespace folia
