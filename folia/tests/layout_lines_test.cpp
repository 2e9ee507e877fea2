/*
 * Lays out small styled pages at 360x640 and checks the text dump of the result line by line. Each
 * test builds the render tree first, then lays out, then dumps, since each step reads what the one
 * before left in the fixture's document. Expected lines are written out in full, so both the
 * element path and its numbers are pinned.
 */
#include <gtest/gtest.h>

#include "folia/render_item/render_tree.h"
#include "folia/testing/layout_driver.h"
#include "folia/testing/layout_lines.h"
#include "folia/tests/style_fixture.h"

namespace folia {
namespace {

// Matches the whole key: it must be followed by a space or fill the line, so "word1" does not
// match "word10". The first match wins, and "" means no such line, which the tests use to assert
// absence.
std::string line_of(const std::string& dump, std::string_view key_and_kind) {
  std::size_t at = 0;
  while (at < dump.size()) {
    const std::size_t end = dump.find('\n', at);
    // On a last line without a newline `end` is npos; the count is then huge and substr clamps it
    // to the text's end.
    const std::string line = dump.substr(at, end - at);
    if (line.starts_with(std::string(key_and_kind) + " ") || line == key_and_kind) return line;
    at = end == std::string::npos ? dump.size() : end + 1;
  }
  return "";
}

TEST(LayoutLines, BoxesInlineFragmentsAndElementsWithoutBoxes) {
  StyleFixture f;
  f.style("<div id=gone style='display:none'><div id=inner></div></div>"
          "<div id=card style='margin:4px 6px;padding:2px 3px;border:1px solid;height:10.25px'></div>"
          "<span id=s><div id=blk style='height:5px'></div></span>"
          "<p id=p style='margin:0;padding-left:7px'><span id=f style='margin:1px 3px;padding:1px'></span></p>");
  build_render_tree(f.doc, f.ctx);
  ASSERT_TRUE(testing::layout_document(f.doc, f.ctx, 360, 640));
  // Two line fragments of the inline box as line layout leaves them: margin
  // boxes in the content coordinates of the paragraph.
  RenderItem& inline_box = layout_item(f.doc, *element_first_render_item(f.doc, f.id("f")));
  ASSERT_EQ(inline_box.kind, RenderItemKind::kInline);
  inline_box.fragments = {{10, 0, 40, 20}, {0, 20, 30, 20}};

  const std::string dump = testing::layout_lines(f.doc, f.names, f.container, 360, 640);
  EXPECT_TRUE(dump.starts_with("# viewport 360x640\n")) << dump;
  EXPECT_EQ(line_of(dump, "html:0/body:1/div:0#gone"), "html:0/body:1/div:0#gone none");
  EXPECT_EQ(line_of(dump, "html:0/body:1/div:0/div:0#inner"), "") << "nothing below an element without a box";
  // Width is 360 - 2*6 = 348; height is 10.25 + 2*2 padding + 2*1 border = 16.25. With its lower
  // margin the card ends at 4 + 16.25 + 4 = 24.25, where #blk starts.
  EXPECT_EQ(line_of(dump, "html:0/body:1/div:1#card"), "html:0/body:1/div:1#card box 6 4 348 16.25");
  EXPECT_EQ(line_of(dump, "html:0/body:1/span:2#s"), "html:0/body:1/span:2#s split");
  EXPECT_EQ(line_of(dump, "html:0/body:1/span:2/div:0#blk"), "html:0/body:1/span:2/div:0#blk box 0 24.25 360 5");
  // Border boxes: the top and bottom margins come off every fragment, the
  // left margin off the first and the right margin off the last.
  // The paragraph's content box starts at (7, 29.25).
  EXPECT_EQ(line_of(dump, "html:0/body:1/p:3/span:0#f frag0"), "html:0/body:1/p:3/span:0#f frag0 20 30.25 37 18");
  // From {0, 20, 30, 20}: x is 7 + 0, y is 29.25 + 20 + 1, width is 30 - 3 and height 20 - 2.
  EXPECT_EQ(line_of(dump, "html:0/body:1/p:3/span:0#f frag1"), "html:0/body:1/p:3/span:0#f frag1 7 50.25 27 18");
}

TEST(LayoutLines, WordsOfTheElementsOwnTextUnlessCutByAnEllipsis) {
  StyleFixture f;
  // The capital and the spaces around the value are deliberate input: the keyword has to be
  // recognised in this form too.
  f.style("<div id=plain>one two</div><div id=cut style='overflow:hidden;text-overflow: Ellipsis '>one</div>");
  build_render_tree(f.doc, f.ctx);
  ASSERT_TRUE(testing::layout_document(f.doc, f.ctx, 360, 640));
  const std::string dump = testing::layout_lines(f.doc, f.names, f.container, 360, 640);
  EXPECT_NE(line_of(dump, "html:0/body:1/div:0#plain word0"), "") << dump;
  EXPECT_NE(line_of(dump, "html:0/body:1/div:0#plain word1"), "") << dump;
  EXPECT_EQ(line_of(dump, "html:0/body:1/div:0#plain word2"), "") << dump;
  EXPECT_EQ(line_of(dump, "html:0/body:1/div:1#cut word0"), "") << dump;
}

}  // namespace
}  // namespace folia
