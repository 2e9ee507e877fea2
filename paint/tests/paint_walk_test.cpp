#include <gtest/gtest.h>

#include <bit>
#include <cmath>
#include <string>

#include "folia/document/document_from_html.h"
#include "folia/testing/oracle_container.h"
#include "paint/paint_check.h"

namespace paint {
namespace {

constexpr std::string_view kSheet = "html,body,div,button{display:block} head,style{display:none}";

struct Page {
  Page() { folia::seed_name_table(names); }
  folia::StringIdTable names;
  folia::testing::OracleContainer container;
  folia::DocumentContainerHandle ctx{names, container};

  // The boxes of a page as "key:heavy,backdrop" in walk order.
  std::string boxes(const std::string& body, const std::string& style = "") {
    const folia::Document doc = folia::document_from_html(
        "<!DOCTYPE html><html><head><style>" + style + "</style></head><body data-qwid=\"3\">" + body + "</body></html>",
        kSheet, names, ctx);
    std::vector<PaintBox> list;
    collect_paint_boxes(doc, list);
    std::string out;
    for (const PaintBox& b : list) {
      const PaintFlags f = paint_flags(b.traits, std::nullopt);
      out += (out.empty() ? "" : " ") + std::to_string(b.key) + ":" + std::to_string(f.heavy) + "," +
             std::to_string(f.backdrop);
    }
    return out;
  }
};

TEST(PaintWalk, ClassifiesBoxesByTheirComputedEffects) {
  struct Case {
    std::string body, style, boxes;
  };
  const Case cases[] = {
      {R"(<div data-qwid="20" style="opacity:0.5"></div><div data-qwid="21"></div>)", "", "12:0,0 80:1,0 84:0,0"},
      {R"(<div data-qwid="20" style="box-shadow:0 2px 0 red"></div>)", "", "12:0,0 80:0,0"},
      {R"(<div data-qwid="20" style="box-shadow:0 2px 4px red"></div>)", "", "12:0,0 80:1,0"},
      {R"(<div data-qwid="20" style="box-shadow:0 0 calc(2px - 2px) red"></div>)", "", "12:0,0 80:0,0"},
      {R"~(<div data-qwid="20" style="backdrop-filter:blur(2px)"></div>)~", "", "12:0,0 80:1,1"},
      // The button exemption removes the transparency test only.
      {R"(<button data-qwid="20" disabled style="opacity:0.5"></button>)", "", "12:0,0 80:0,0"},
      {R"~(<button data-qwid="20" disabled style="opacity:0.5;filter:blur(1px)"></button>)~", "", "12:0,0 80:1,0"},
      // Pseudo boxes count under their element's id; the root carries no id.
      {R"(<div data-qwid="20" id="a"></div>)", "#a::after{content:'x';opacity:.5} html::before{content:'y';opacity:.5}",
       "12:0,0 80:0,0 82:1,0"},
      // A display:none subtree is left out; an id that does not read as a number counts nothing, its children do.
      {R"(<div data-qwid="20" style="display:none"><div data-qwid="21" style="opacity:.5"></div></div>)"
       R"(<div data-qwid="x1"><div data-qwid="22" style="opacity:.5"></div></div>)",
       "", "12:0,0 88:1,0"},
  };
  for (const Case& c : cases) {
    Page p;
    EXPECT_EQ(p.boxes(c.body, c.style), c.boxes) << c.body;
  }
}

TEST(PaintFlags, TransparencyNeedsAnOpacityBelowOne) {
  auto traits = [](float opacity) { return static_cast<PaintTraits>(std::bit_cast<std::uint32_t>(opacity)); };
  EXPECT_TRUE(paint_flags(traits(0.5f), std::nullopt).heavy);
  EXPECT_FALSE(paint_flags(traits(1), std::nullopt).heavy);
  EXPECT_FALSE(paint_flags(traits(std::nanf("")), std::nullopt).heavy);
  // A promoted layer's single sample stands for the element's opacity.
  EXPECT_FALSE(paint_flags(traits(0.5f), 1.0f).heavy);
  EXPECT_TRUE(paint_flags(traits(1), 0.25f).heavy);
  EXPECT_FALSE(paint_flags(traits(0.5f) | kTraitTransparencyExempt, std::nullopt).heavy);
}

}  // namespace
}  // namespace paint
