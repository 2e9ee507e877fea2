/*
 * Checks four small parts of the renderer: the default style sheet text, the extraction that
 * produces it, the JSON form of a geometry record, and the renderer's clock. The sheet test
 * reduces the real sheet to its list of selectors and compares that with a full expected list, so
 * a rule that is added, dropped or moved fails it. The extraction test feeds short made-up sources
 * instead, to pin down what happens when a marker is absent. The clock test takes its first
 * readings from two threads at once.
 */
#include <atomic>
#include <fstream>
#include <sstream>
#include <thread>

#include <gtest/gtest.h>

#include "renderer/clock.h"
#include "renderer/default_sheet.h"
#include "renderer/geometry_record.h"
#include "widget-sandbox/json/json.h"

namespace renderer {
namespace {

// The selector texts of the sheet's rule blocks, in order (comments skipped).
std::vector<std::string> selectors(const std::string& sheet) {
  // Each pass takes the text between the last '}' and the next '{' as one selector, then jumps
  // past that block's '}'. This relies on a flat sheet with closed blocks: a nested block would be
  // cut at its inner '}'.
  std::vector<std::string> out;
  std::size_t at = 0;
  while (true) {
    const std::size_t brace = sheet.find('{', at);
    if (brace == std::string::npos) break;
    std::string head = sheet.substr(at, brace - at);
    for (std::size_t c; (c = head.find("/*")) != std::string::npos;) head.erase(c, head.find("*/", c) + 2 - c);
    // Trims spaces and newlines but no '\r', which the test rules out before it calls this.
    const std::size_t b = head.find_first_not_of(" \n"), e = head.find_last_not_of(" \n");
    out.push_back(head.substr(b, e - b + 1));
    at = sheet.find('}', brace) + 1;
  }
  return out;
}

TEST(DefaultSheet, ExtractsTheRawStringContent) {
  const std::string& sheet = default_style_sheet_text();
  ASSERT_FALSE(sheet.empty());
  EXPECT_EQ(sheet.find('\r'), std::string::npos);
  EXPECT_EQ(sheet.find("R\"##("), std::string::npos);
  EXPECT_EQ(sheet.find(")##\""), std::string::npos);
  // The newline right after the opening marker belongs to the content, so the sheet starts with an
  // empty line.
  EXPECT_TRUE(sheet.starts_with("\nhtml {\n"));
  // The stored text keeps its CR LF line ends.
  EXPECT_NE(embedded_master_text().find("\r\n"), std::string_view::npos);

  const std::vector<std::string> sel = selectors(sheet);
  // Stops here on a wrong count, before the long list comparison.
  ASSERT_EQ(sel.size(), 78u);
  const std::vector<std::string> want = {
      R"(html)",
      R"(head)",
      R"(meta)",
      R"(title)",
      R"(link)",
      R"(style)",
      R"(script)",
      R"(body)",
      R"(p)",
      R"(b, strong)",
      R"(i, em, cite)",
      R"(ins, u)",
      R"(del, s, strike)",
      R"(center)",
      R"(a:link)",
      R"(h1, h2, h3, h4, h5, h6, div)",
      R"(h1)",
      R"(h2)",
      R"(h3)",
      R"(h4)",
      R"(h5)",
      R"(h6)",
      R"(br)",
      R"(br[clear="all"])",
      R"(br[clear="left"])",
      R"(br[clear="right"])",
      R"(span)",
      R"(img)",
      R"(img[align="right"])",
      R"(img[align="left"])",
      R"(hr)",
      R"(table)",
      R"(tbody, tfoot, thead)",
      R"(thead)",
      R"(tfoot)",
      R"(tr)",
      R"(td, th)",
      R"(th)",
      R"(table[border])",
      R"(table[border^="0"])",
      R"(table[border] td, table[border] th)",
      R"(table[border^="0"] td, table[border^="0"] th)",
      R"(table[align=left])",
      R"(table[align=right])",
      R"(table[align=center])",
      R"(caption)",
      R"(colgroup)",
      R"(col)",
      R"(td[nowrap], th[nowrap])",
      R"(tt, code, kbd, samp)",
      R"(pre, xmp, plaintext, listing)",
      R"(ul, menu, dir)",
      R"(ol)",
      R"(li)",
      R"(ul ul, ol ul)",
      R"(ol ol ul, ol ul ul, ul ol ul, ul ul ul)",
      R"(dd)",
      R"(dl)",
      R"(dt)",
      R"(ol ul, ul ol, ul ul, ol ol)",
      R"(blockquote)",
      R"(form)",
      R"(option)",
      R"(textarea)",
      R"(fo-placeholder)",
      R"(input, textarea, keygen, select, button, isindex)",
      R"(input[type="hidden"])",
      R"(article, aside, footer, header, hgroup, main, nav, search, section)",
      R"(small)",
      R"(big)",
      R"(mark)",
      R"(address, var, dfn)",
      R"(address)",
      R"(abbr[title], acronym[title])",
      R"(sub)",
      R"(sup)",
      R"(figure)",
      R"(figcaption)"};
  // Order counts in this comparison, as it does in CSS, where the later of two equally specific
  // rules wins.
  EXPECT_EQ(sel, want);
  for (const char* value : {"margin: 8px", "font-size: 2em", "color: #00f", "text-align: -internal-th-center",
                            "list-style-type: square", "white-space: pre", "resize: both", "color: #a9a9a9",
                            "vertical-align: super", "border-spacing: 2px", "display: table-column",
                            "display: table-header-group", "display: table-footer-group"})
    EXPECT_NE(sheet.find(value), std::string::npos) << value;
}

TEST(DefaultSheet, MissingMarkersGiveTheEmptyText) {
  // The raw string's delimiter is read from the text, here "x". CR LF becomes LF, while a CR on
  // its own stays.
  EXPECT_EQ(extract_default_sheet("master_css = R\"x(a\r\nb\rc)x\";"), "a\nb\rc");
  // In turn: no name before the raw string, no closing marker, and no opening parenthesis.
  EXPECT_EQ(extract_default_sheet("no name R\"##(a)##\""), "");
  EXPECT_EQ(extract_default_sheet("master_css R\"##(a"), "");
  EXPECT_EQ(extract_default_sheet("master_css R\"##"), "");
  EXPECT_EQ(concat3("a", "", "bc"), "abc");
}

TEST(GeometryRecord, MembersInOrder) {
  // Right is 10 + 30 = 40 and bottom is 20 + 40 = 60. Comparing the text also fixes the member
  // order.
  EXPECT_EQ(sandbox::json_to_string(geometry_record(10, 20, 30, 40)),
            R"({"x":10,"y":20,"width":30,"height":40,"top":20,"left":10,"right":40,"bottom":60})");
}

TEST(RendererClock, FirstReadingNearZeroFromTwoThreads) {
  // Starting at -1 makes a thread that stored nothing fail the checks against 0.
  std::atomic<double> a{-1}, b{-1};
  std::thread t1([&] { a = renderer_now_ms(); });
  std::thread t2([&] { b = renderer_now_ms(); });
  t1.join();
  t2.join();
  EXPECT_GE(a.load(), 0);
  EXPECT_GE(b.load(), 0);
  // Holds if both readings fall within one second of the clock's zero point.
  EXPECT_LT(std::max(a.load(), b.load()), 1000);
  EXPECT_GE(renderer_now_ms(), std::max(a.load(), b.load()));
}

}  // namespace
}  // namespace renderer
