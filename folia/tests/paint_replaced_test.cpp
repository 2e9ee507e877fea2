// What replaced elements draw: images placed by object-fit, object-position
// and the container's fit hint, the dispatch by element kind, and the
// intrinsic sizes replaced boxes report to layout.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "folia/element/replaced_content.h"
#include "folia/paint/replaced_size.h"
#include "folia/tests/paint_fixture.h"

namespace folia {
namespace {

using Lines = std::vector<std::string>;

// Tests that need the real 200 x 100 size of a.png set page_dir to this directory before lay_out,
// since layout already reads image sizes.
const std::string kCorpus = std::string(QM_SOURCE_DIR) + "/folia/tests/paint-corpus";

// The part of an image line after "tile ", or "none" without an image line.
std::string image_tile(const Lines& lines) {
  // Only the first image line counts, so a page with several images needs another way to check the
  // later ones.
  for (const std::string& l : lines) {
    if (!l.starts_with("image ")) continue;
    const std::size_t at = l.find(" tile ");
    // The 6 is the length of " tile ". A line ending in "tile 2 2 40 30 repeat 3" gives "2 2 40
    // 30"; without " repeat" the count becomes huge and substr stops at the end of the line. An
    // image line without a tile comes back whole, which makes a failed comparison readable.
    return at == std::string::npos ? l : l.substr(at + 6, l.find(" repeat") - at - 6);
  }
  return "none";
}

// a.png is 200 x 100.
TEST(ReplacedImage, FitPositionAndHintPlaceTheImage) {
  // An empty fit, hint or position means that it is not set at all, which is a different case from
  // setting it to a default value.
  struct Case {
    const char* fit;
    const char* hint;
    const char* position;
    float w, h;
    const char* tile;
  };
  // Contain in 100 x 100 scales by min(100/200, 100/100) = 0.5 to 100 x 50, and centring leaves
  // (100 - 50) / 2 = 25 above. For "xMinYMin slice" the scale is 1 and the free width 100 - 200 =
  // -100; the mixed-case word is not recognised, so the image is centred at -50, and the
  // object-position is not used either.
  const Case cases[] = {
      {"Contain", "", "", 100, 100, "0 25 100 50"},
      {"cover", "", "left top", 100, 100, "0 0 200 100"},
      // Fill with no hint stretches and ignores the position.
      {"fill", "", "right bottom", 100, 100, "0 0 100 100"},
      {"", "", "right bottom", 100, 100, "0 0 100 100"},
      // A hint decides between cover and contain; its align words are
      // searched in lower case only.
      {"", "xMinYMin slice", "right bottom", 100, 100, "-50 0 200 100"},
      {"fill", "xminymin slice", "", 100, 100, "0 0 200 100"},
      {"", "xmaxymax meet", "", 100, 200, "0 150 100 50"},
      {"", "none", "", 100, 100, "0 25 100 50"},
      // Positions with free space 100 across and 200 down.
      {"none", "", "", 300, 300, "50 100 200 100"},
      {"none", "", "top", 300, 300, "0 0 200 100"},
      {"none", "", "bottom", 300, 300, "100 200 200 100"},
      {"none", "", "left", 300, 300, "0 100 200 100"},
      {"none", "", "top right", 300, 300, "100 0 200 100"},
      {"none", "", "25% 10px", 300, 300, "25 10 200 100"},
      {"none", "", "10px 20px 30px", 300, 300, "10 20 200 100"},
      {"SCALE-DOWN", "", "", 300, 300, "50 100 200 100"},
      {"scale-down", "", "", 100, 100, "0 25 100 50"},
      // Tokens that are no number, or no finite one, give 0.
      {"none", "", "nan inf", 300, 300, "0 0 200 100"},
      {"none", "", "foo 1e999", 300, 300, "0 0 200 100"},
  };
  // A new fixture for each case keeps hints and recorded lines from leaking into the next one.
  for (const Case& c : cases) {
    PaintFixture f;
    f.container.page_dir = kCorpus;
    if (*c.hint) f.container.fit_hints["a.png"] = c.hint;
    // The cast keeps to_string from printing decimals, so w and h must be whole numbers: a
    // fraction would be cut off.
    std::string style = "display:block;width:" + std::to_string(static_cast<int>(c.w)) +
                        "px;height:" + std::to_string(static_cast<int>(c.h)) + "px";
    if (*c.fit) style += ";object-fit:" + std::string(c.fit);
    if (*c.position) style += ";object-position:" + std::string(c.position);
    f.lay_out("<img src=\"a.png\" style=\"" + style + "\">", 400, 400);
    EXPECT_EQ(image_tile(f.paint()), c.tile) << c.fit << " / " << c.hint << " / " << c.position;
  }
}

TEST(ReplacedImage, FitHintAskedOnlyForAnUnsetOrFillFit) {
  for (const char* fit : {"", "fill", "contain", "none"}) {
    PaintFixture f;
    f.container.page_dir = kCorpus;
    f.lay_out(std::string("<img src=\"a.png\" style=\"display:block;width:10px;height:10px") +
              (*fit ? ";object-fit:" + std::string(fit) : std::string()) + "\">");
    f.paint();
    const bool asked = !*fit || std::string(fit) == "fill";
    // Comparing the whole list also checks the count: layout and paint together ask exactly once,
    // even though no hint is registered for a.png.
    EXPECT_EQ(f.container.fit_hint_requests, asked ? Lines{"a.png"} : Lines{}) << fit;
  }
}

TEST(ReplacedImage, UnloadedImageIsStretchedAndAnEmptyBoxDrawsOnlyDecorations) {
  PaintFixture f;
  f.container.page_dir = kCorpus;
  // The first image has no size of its own, so object-fit:none has nothing to keep and the tile is
  // the whole 40 x 30 content box at 2,2. The second is 0.00005px wide, which counts as empty for
  // the image but still lets its background through.
  f.lay_out(
      "<img src=\"missing.png\" style=\"display:block;width:40px;height:30px;padding:2px;object-fit:none;"
      "border-radius:50%\">"
      "<img src=\"a.png\" style=\"display:block;width:0.00005px;height:30px;background:#010203\">");
  const Lines lines = f.paint();
  // Two lines mean one for each element; an image line for the nearly empty box would make a
  // third. The assertion also guards the indexing below.
  ASSERT_EQ(lines.size(), 2u);
  // The record's box is the content box grown by the padding, its radii
  // resolved against that box.
  EXPECT_EQ(lines[0],
            "image \"missing.png\" box 0 0 44 34 radii 22 17 22 17 22 17 22 17 clip 2 2 40 30 tile 2 2 40 30 "
            "repeat 3");
  EXPECT_TRUE(lines[1].starts_with("fill #010203FF")) << lines[1];
}

TEST(ReplacedContent, EachKindDrawsItsOwnPart) {
  PaintFixture f;
  f.lay_out(
      "<div id=d style=\"height:5px;background:#010101\"></div><span id=s>w</span>"
      "<textarea id=t style=\"display:block;width:20px;height:10px;background:#020202;appearance:auto\">"
      "</textarea>");
  // The flags the form-control set-up would give a textarea keeping its look.
  document_element(f.doc, f.id("t")).side.write().control_native = true;
  const RenderItemRef div = f.item("d");
  // Resetting first leaves only the lines of this one call, without those of earlier draws. The
  // lambda returns a copy, so a result survives the next reset.
  const auto draw = [&](ElementId element, RenderItemRef item) {
    f.container.reset();
    draw_replaced_content(f.doc, f.ctx, element, nullptr, std::nullopt, item, 0, 0);
    return f.container.lines;
  };
  EXPECT_EQ(draw(f.id("d"), div), Lines{"fill #010101FF box 0 0 200 5 clip 0 0 200 5"});
  // The text is an element of its own, the span's first child, and must be drawn with its own
  // render item and not the span's.
  const ElementId word = document_element(f.doc, f.id("s")).children.at(0);
  const Lines text = draw(word, document_element(f.doc, word).render_items.at(0));
  ASSERT_EQ(text.size(), 1u);
  EXPECT_TRUE(text[0].starts_with("text \"w\"")) << text[0];
  // A textarea's frame lies under its own background.
  const Lines area = draw(f.id("t"), f.item("t"));
  ASSERT_EQ(area.size(), 3u);
  EXPECT_TRUE(area[0].starts_with("fill #FFFFFFFF box ")) << area[0];
  // The spaces at both ends make the match exact: without them a width of 120 or a last radius of
  // 5.5 would pass too.
  EXPECT_NE(area[0].find(" 20 10 radii 5 5 5 5 5 5 5 5 "), std::string::npos) << area[0];
  EXPECT_TRUE(area[1].starts_with("shape stroke #C5C5C5FF width 0.5")) << area[1];
  EXPECT_TRUE(area[2].starts_with("fill #020202FF")) << area[2];
}

TEST(ReplacedContent, ScriptAndStyleElementsAreSkipped) {
  PaintFixture f;
  f.lay_out("<div id=d style=\"height:5px\"></div><script>x</script><style>p{}</style>");
  bool any = false;
  // The script and style elements carry no id to look up, so the whole element list is searched by
  // kind.
  for (ElementId e = 0; e < f.doc.elements.size(); ++e) {
    const ElementKind k = f.doc.elements[e].kind;
    if (k != ElementKind::kScript && k != ElementKind::kStyle) continue;
    any = true;
    f.container.reset();
    // The div's live item is passed so that an empty result comes from the element's kind and not
    // from a bad item.
    draw_replaced_content(f.doc, f.ctx, e, nullptr, std::nullopt, f.item("d"), 0, 0);
    EXPECT_TRUE(f.container.lines.empty());
  }
  // Without this the test would pass with nothing checked if the parser kept neither element.
  EXPECT_TRUE(any);
}

TEST(ReplacedContentDeath, StaleItemIsFatal) {
  for (const char* markup : {"<img id=x src=a.png style=\"display:block\">", "<meter id=x></meter>",
                             "<input id=x type=checkbox>", "<textarea id=x></textarea>"}) {
    PaintFixture f;
    f.lay_out(markup);
    RenderItemRef stale = f.item("x");
    // Only the copy is changed: its generation no longer matches the item that layout made, while
    // the document stays intact.
    stale.generation += 1;
    // The call runs in a child process, so the loop goes on to the next kind after each death; the
    // text must match what the child writes to stderr.
    EXPECT_DEATH(draw_replaced_content(f.doc, f.ctx, f.id("x"), nullptr, std::nullopt, stale, 0, 0),
                 "a live render item")
        << markup;
  }
}

// Answers image sizes and text widths, counting the calls.
struct CountingContainer : DocumentContainer {
  // Mutable because image_size is const yet has to log its calls.
  mutable std::vector<std::string> images;
  int widths = 0;
  std::array<float, 2> image_size(std::string_view name, std::string_view) const override {
    images.emplace_back(name);
    return name == "a.png" ? std::array<float, 2>{20, 10} : std::array<float, 2>{0, 0};
  }
  float text_width(std::string_view text, std::uint64_t) override {
    ++widths;
    // Seven per byte, whatever the font, so "word" measures 4 * 7 = 28.
    return static_cast<float>(text.size()) * 7;
  }
};

TEST(ReplacedSize, EachKindReportsItsNaturalSize) {
  struct Case {
    const char* markup;
    std::array<float, 2> size;
  };
  // The available width is 80. An svg with a 100 x 50 viewBox keeps the ratio 2: width 200 gives
  // height 100, height 20 gives width 40, and with neither it takes the 80 and gets 40. A viewBox
  // with a zero or negative side, or without exactly four numbers, is ignored, leaving 300 x 150
  // for what is not given. The width "100%" gives 100, not a share of the 80.
  const Case cases[] = {
      {"<svg id=x></svg>", {300, 150}},
      {"<svg id=x width=200></svg>", {200, 150}},
      {"<svg id=x width=100% height=40px></svg>", {100, 40}},
      {"<svg id=x viewBox=\"0 0 100 50\" width=200></svg>", {200, 100}},
      {"<svg id=x viewBox=\"0,0,100,50\" height=20></svg>", {40, 20}},
      {"<svg id=x viewBox=\"0 0 100 50\"></svg>", {80, 40}},
      {"<svg id=x viewBox=\"0 0 0 50\"></svg>", {300, 150}},
      {"<svg id=x viewBox=\"0 0 100 -50\" width=10></svg>", {10, 150}},
      {"<svg id=x viewBox=\"0 0 100\"></svg>", {300, 150}},
      {"<svg id=x viewBox=\"0 0 100 50 7\"></svg>", {300, 150}},
      {"<img id=x src=\"a.png\">", {20, 10}},
      {"<img id=x src=\"b.png\">", {0, 0}},
      {"<img id=x>", {0, 0}},
      {"<div id=x></div>", {80, 0}},
      {"<span id=x></span>", {0, 0}},
  };
  for (const Case& c : cases) {
    PaintFixture f;
    f.lay_out(c.markup);
    CountingContainer counting;
    EXPECT_EQ(replaced_intrinsic_size(f.doc, counting, f.id("x"), 80), c.size) << c.markup;
  }
  PaintFixture f;
  f.lay_out("<img id=x>");
  CountingContainer counting;
  replaced_intrinsic_size(f.doc, counting, f.id("x"), 80);
  // An image without a src still asks the container once, with an empty name.
  EXPECT_EQ(counting.images, std::vector<std::string>{""});
}

TEST(ReplacedSize, SvgRootsAreLaidOutAtTheirNaturalSize) {
  PaintFixture f;
  f.container.page_dir = kCorpus;
  f.lay_out(
      "<img id=a src=\"a.png\" style=\"display:block\"><svg id=b style=\"display:block\"></svg>"
      "<svg id=c width=\"200\" style=\"display:block\"></svg>"
      "<svg id=d viewBox=\"0 0 100 50\" width=\"200\" style=\"display:block\"></svg>"
      "<svg id=e width=\"120\" height=\"60\" style=\"display:block\"></svg>",
      360, 400);
  // The blocks stack without gaps, so each y is the sum of the heights above: 100, then 100 + 150
  // = 250, 250 + 150 = 400 and 400 + 100 = 500. One wrong height therefore shows in every later
  // box too.
  const std::pair<const char*, RenderRect> want[] = {
      {"a", {0, 0, 200, 100}}, {"b", {0, 100, 300, 150}}, {"c", {0, 250, 200, 150}},
      {"d", {0, 400, 200, 100}}, {"e", {0, 500, 120, 60}},
  };
  for (const auto& [name, box] : want) {
    const RenderItem& it = *f.doc.render_items.get(f.item(name));
    EXPECT_EQ((std::array<float, 4>{it.x, it.y, it.width, it.height}),
              (std::array<float, 4>{box.x, box.y, box.width, box.height}))
        << name;
  }
}

TEST(ReplacedSize, TextIsMeasuredOncePerChange) {
  PaintFixture f;
  f.lay_out("<span id=s>word</span>");
  const ElementId word = document_element(f.doc, f.id("s")).children.at(0);
  CountingContainer counting;
  // Marked by hand so that the counting container is asked, whatever layout has already measured
  // with the fixture's own container. Measuring clears the mark, so the second call answers 28
  // from the stored width and the count stays at 1.
  document_element(f.doc, word).text_width_stale = true;
  EXPECT_EQ(replaced_intrinsic_size(f.doc, counting, word, 80)[0], 28);
  EXPECT_EQ(replaced_intrinsic_size(f.doc, counting, word, 80)[0], 28);
  EXPECT_EQ(counting.widths, 1);
  document_element(f.doc, word).text_width_stale = true;
  replaced_intrinsic_size(f.doc, counting, word, 80);
  EXPECT_EQ(counting.widths, 2);
}

}  // namespace
}  // namespace folia
