// The paint walk and what it draws for each box: stacking order, layers,
// clips, culling, tables, box decorations and list markers, as the lines of
// the recording container.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <tuple>
#include <vector>

#include "folia/background/borders.h"
#include "folia/hit/hit_test.h"
#include "folia/render_item/restyle.h"
#include "folia/testing/style_driver.h"
#include "folia/tests/paint_fixture.h"

namespace folia {
namespace {

using Lines = std::vector<std::string>;

Lines painted(std::string_view body, float w = 200, float h = 100, bool clip = true, std::string_view css = {}) {
  PaintFixture f;
  f.lay_out(body, w, h, css);
  return f.paint(clip);
}

std::size_t count_prefix(const Lines& lines, std::string_view head) {
  return static_cast<std::size_t>(
      std::count_if(lines.begin(), lines.end(), [&](const std::string& l) { return l.starts_with(head); }));
}

TEST(PaintWalk, EqualZIndexesPaintInChildOrderAfterInFlowContent) {
  const Lines lines = painted(
      "<div style=\"position:relative\"><div style=\"position:absolute;z-index:1;width:5px;height:5px;"
      "background:#010101\"></div><div style=\"position:absolute;z-index:1;width:5px;height:5px;background:#020202\">"
      "</div><div style=\"height:5px;background:#030303\"></div></div>");
  ASSERT_EQ(lines.size(), 3u);
  EXPECT_TRUE(lines[0].starts_with("fill #030303FF"));
  EXPECT_TRUE(lines[1].starts_with("fill #010101FF"));
  EXPECT_TRUE(lines[2].starts_with("fill #020202FF"));
}

// A flex or grid item with a z-index stacks by it, with the positioned boxes
// (its negative layer under the in-flow content); a block child's z-index
// does nothing.
TEST(PaintWalk, FlexAndGridItemsStackByTheirZIndex) {
  for (const char* display : {"flex", "grid"}) {
    const Lines lines = painted(
        std::string("<div style=\"position:relative\"><div style=\"display:") + display +
        "\"><div style=\"z-index:2;width:5px;height:5px;background:#010101\"></div><div style=\"z-index:-1;"
        "width:5px;height:5px;background:#020202\"></div></div><div style=\"z-index:3;height:5px;"
        "background:#040404\"></div><div style=\"position:absolute;top:0;z-index:1;width:5px;height:5px;"
        "background:#030303\"></div></div>");
    Lines fills;
    for (const std::string& l : lines) {
      if (l.starts_with("fill #0")) fills.push_back(l.substr(0, 14));
    }
    EXPECT_EQ(fills, (Lines{"fill #020202FF", "fill #040404FF", "fill #030303FF", "fill #010101FF"})) << display;
  }
}

// An overflow clip lies on the pixel grid, as the box's background does: a
// box at a fractional offset shows no sliver of what lies under its edge.
TEST(PaintWalk, OverflowClipsAreSnappedToThePixelGrid) {
  const Lines lines = painted("<div style=\"height:0.25px\"></div><div style=\"overflow:hidden;width:10px;"
                              "height:10.5px\"><div style=\"height:20px;background:#010101\"></div></div>");
  const auto clip = std::find_if(lines.begin(), lines.end(), [](const std::string& l) { return l.starts_with("clip "); });
  ASSERT_NE(clip, lines.end());
  EXPECT_TRUE(clip->starts_with("clip 0 0 10 11")) << *clip;
}

// A relatively positioned row group, row or cell paints in the positioned
// layer, over a positioned box before the table, with what it holds.
TEST(PaintWalk, PositionedTablePartsPaintInThePositionedLayer) {
  const char* const parts[] = {"tbody", "tr", "td"};
  for (const char* part : parts) {
    const auto attr = [&](const char* tag) {
      return std::string(tag) + (tag == std::string(part) ? " style=\"position:relative;left:1px\"" : "");
    };
    const Lines lines = painted(
        "<div style=\"position:absolute;width:5px;height:5px;background:#010101\"></div><table><" + attr("tbody") +
        "><" + attr("tr") + "><" + attr("td") + "><div style=\"width:5px;height:5px;background:#020202\"></div>"
        "</td></tr></tbody></table>",
        200, 100, true, " tbody{display:table-row-group}");
    std::vector<std::string> fills;
    for (const std::string& l : lines) {
      if (l.starts_with("fill #0")) fills.push_back(l.substr(0, 14));
    }
    EXPECT_EQ(fills, (Lines{"fill #010101FF", "fill #020202FF"})) << part;
  }
}

// A box inside a positioned box of z-index auto whose z-index turns negative
// after a paint is painted under that box's background at the next paint.
TEST(PaintWalk, AZIndexTurnedNegativeAfterAPaintPaintsUnderTheAutoBox) {
  PaintFixture f;
  f.lay_out("<div style=\"position:relative;height:10px;background:#030303\"><div id=n style=\"position:absolute;"
            "z-index:1;width:5px;height:5px;background:#010101\"></div></div>"
            "<div id=m style=\"display:none;position:absolute;z-index:-1\"></div>");
  auto fills = [&] {
    Lines out;
    for (const std::string& l : f.lines_of("fill")) out.push_back(l.substr(0, 14));
    return out;
  };
  EXPECT_EQ(fills(), (Lines{"fill #030303FF", "fill #010101FF"}));
  const CssLength negative = document_element(f.doc, f.id("m")).computed.read().z_index;
  document_element(f.doc, f.id("n")).computed.write(f.doc.style_writes).z_index = negative;
  EXPECT_EQ(fills(), (Lines{"fill #010101FF", "fill #030303FF"}));
}

TEST(PaintWalk, LayersOnlyForStackingContexts) {
  EXPECT_EQ(count_prefix(painted("<div style=\"opacity:1;width:5px;height:5px;background:red\"></div>"), "layer"),
            0u);
  // Opacity 0.99: the layer covers the visual extent of the subtree, shadow
  // included (10 box + 2, grown by the 8 px shadow reach).
  const Lines lines = painted(
      "<div style=\"opacity:0.99;width:10px;height:10px;box-shadow:0 0 4px #000\"></div>");
  ASSERT_FALSE(lines.empty());
  EXPECT_EQ(lines.front(), "layer element html:0/body:1/div:0 opacity 0.99 bounds -10 -10 30 30");
  EXPECT_EQ(lines.back(), "layer_end");
}

TEST(PaintWalk, TransformedLayerAndFixedChildKeepsItsClips) {
  const Lines lines = painted(
      "<div style=\"transform:translateX(10px);overflow:hidden;width:50px;height:50px\"><div style=\"position:fixed;"
      "left:0;top:0;width:5px;height:5px;background:red\"></div></div>");
  EXPECT_EQ(lines.front(), "layer element html:0/body:1/div:0 opacity 1 bounds 0 0 50 50 transform 1 0 0 1 10 0");
  EXPECT_EQ(count_prefix(lines, "clips_suspend"), 0u);
  EXPECT_EQ(count_prefix(lines, "fill #FF0000FF box 0 0 5 5"), 1u);
}

TEST(PaintWalk, ClipPathAndFilterGroup) {
  const Lines lines = painted(
      "<div style=\"clip-path:inset(1px 2px 3px 4px);filter:blur(2px);width:10px;height:10px;background:red\"></div>");
  const Lines want = {
      "layer element html:0/body:1/div:0 opacity 1 bounds -6 -6 22 22",
      "clip_path path M 4 1 L 8 1 L 8 7 L 4 7 Z",
      "filter element html:0/body:1/div:0 bounds -8 -8 26 26 list blur(2)",
      "fill #FF0000FF box 0 0 10 10 clip 0 0 10 10",
      "filter_end",
      "clip_end",
      "layer_end",
  };
  EXPECT_EQ(lines, want);
}

// The renderer's controls: each one set for #a changes what is drawn.
TEST(PaintWalk, DocumentControls) {
  struct Case {
    const char* what;
    void (*set)(Document&, ElementId);
    Lines want;
  };
  // The layer grows by the blur's reach (6); the group holds the visual
  // extent (the box grown by 2) grown by it too. Passes 1 to 3 each clip.
  const std::string layer = "layer element html:0/body:1/div:0#a opacity 1 bounds -6 -6 32 32";
  const std::string group = "filter element html:0/body:1/div:0#a bounds -8 -8 36 36 list blur(2)";
  const std::string shadow = "shadow 0 0 20 20 offset 0 0 blur 0 spread 0 #000000FF";
  const std::string fill = "fill #010101FF box 0 0 10 10 clip 0 0 10 10";
  const Case cases[] = {
      {"nothing set", [](Document&, ElementId) {},
       {layer, group, shadow, "clip 0 0 20 20", fill, "clip_end", "clip 0 0 20 20", "clip_end", "clip 0 0 20 20",
        "clip_end", "filter_end", "layer_end"}},
      {"layer element skipped", [](Document& d, ElementId a) { d.layer_elements.insert(a); }, {}},
      {"content unpainted", [](Document& d, ElementId a) { d.unpainted_content_elements.insert(a); },
       {layer, group, shadow, "filter_end", "layer_end"}},
      {"unclipped", [](Document& d, ElementId a) { d.unclipped_element = a; },
       {layer, group, shadow, fill, "filter_end", "layer_end"}},
      {"composited, its outer shadows left to the renderer",
       [](Document& d, ElementId a) {
         d.composited_element = a;
         d.outer_shadow_bypass = true;
       },
       {"layer element html:0/body:1/div:0#a opacity 1 bounds 0 0 20 20", "clip 0 0 20 20", fill, "clip_end",
        "clip 0 0 20 20", "clip_end", "clip 0 0 20 20", "clip_end", "layer_end"}},
  };
  for (const Case& c : cases) {
    PaintFixture f;
    f.lay_out("<div id=a style=\"filter:blur(2px);overflow:hidden;width:20px;height:20px;box-shadow:0 0 0 #000\">"
              "<div style=\"width:10px;height:10px;background:#010101\"></div></div>");
    c.set(f.doc, f.id("a"));
    EXPECT_EQ(f.paint(), c.want) << c.what;
  }
}

TEST(PaintWalk, InlineOverflowPushesNoClip) {
  EXPECT_EQ(count_prefix(painted("<span style=\"overflow:hidden\">a</span>"), "clip"), 0u);
}

// The root's overflow belongs to the viewport: the root clips nothing, so a
// box placed against the viewport below a short root shows and is hit, while
// any other element's overflow and the root's paint containment still clip.
TEST(PaintWalk, TheRootsOverflowClipsAtTheViewportNotAtTheRoot) {
  const std::string box = "<div id=a style=\"position:absolute;top:40px;width:30px;height:30px\"></div>";
  for (const char* root : {"html{overflow:hidden;height:20px}", "html{overflow:clip;height:20px}"}) {
    PaintFixture f;
    f.lay_out(box, 200, 100, root);
    EXPECT_EQ(count_prefix(f.paint(), "clip"), 0u) << root;
    const HitContext hc{f.doc, f.container, {}, {}};
    EXPECT_EQ(hit_test_item(hc, *f.doc.root_item, {10, 50, 10, 50}), f.id("a")) << root;
  }
  PaintFixture f;
  f.lay_out(box, 200, 100, "html{contain:paint;height:20px}");
  EXPECT_GT(count_prefix(f.paint(), "clip 0 0 200 20"), 0u);
  const Lines div = painted("<div style=\"overflow:hidden;height:20px\">" + box + "</div>");
  EXPECT_GT(count_prefix(div, "clip 0 0 200 20"), 0u) << ::testing::PrintToString(div);
}

// The body's overflow goes to the viewport while the root's is visible: the
// body then clips nothing, hides nothing from hit testing and from the
// content extent, and keeps its computed value. A restyle that gives the
// root an overflow of its own gives the body its own back.
TEST(PaintWalk, TheBodysOverflowGoesToTheViewportWhileTheRootsIsVisible) {
  PaintFixture f;
  f.lay_out("<div id=a style=\"position:absolute;top:40px;width:30px;height:30px\"></div>", 200, 100,
            "body{overflow:hidden;height:20px} html:hover{overflow:clip}");
  const ElementId body = document_element(f.doc, *f.doc.root).children.back();
  const auto state = [&] {
    std::array<float, 2> extent{};
    EXPECT_TRUE(testing::layout_document(f.doc, f.ctx, 200, 100, std::nullopt, &extent));
    const HitContext hc{f.doc, f.container, {}, {}};
    return std::tuple{count_prefix(f.paint(), "clip 0 0 200 20"), hit_test_item(hc, *f.doc.root_item, {10, 50, 10, 50}),
                      extent[1], f.doc.viewport_overflow[1]};
  };
  EXPECT_EQ(state(), std::tuple(0u, std::optional<ElementId>(f.id("a")), 70.0f, Overflow::kHidden));
  const ComputedStyle& s = document_element(f.doc, body).computed.read();
  EXPECT_EQ(s.overflow, Overflow::kVisible);
  EXPECT_EQ(s.computed_overflow_y, Overflow::kHidden) << "the computed value stays";

  testing::add_pseudo_class_chain(f.doc, *f.doc.root, f.names.intern("hover"));
  ASSERT_TRUE(restyle_subtree(f.doc, f.ctx, *f.doc.root, {}));
  const auto [clips, hit, bottom, viewport] = state();
  EXPECT_GT(clips, 0u);
  EXPECT_NE(hit, std::optional<ElementId>(f.id("a")));
  EXPECT_EQ(bottom, 20.0f);
  EXPECT_EQ(viewport, Overflow::kClip);
  EXPECT_EQ(document_element(f.doc, body).computed.read().overflow, Overflow::kHidden);
}

TEST(PaintWalk, CullingOnlyWhileCullToClipIsSet) {
  PaintFixture f;
  // In a 100 high clip: #t's extent (its box grown by 2) touches the clip's
  // bottom edge, #o's starts a pixel below it.
  f.lay_out("<div style=\"height:102px\"></div><div id=t style=\"height:1px\"></div>"
            "<div id=o style=\"height:10px\"></div>");
  const auto painted_ids = [&](bool cull) {
    f.doc.painted_items.emplace();
    f.paint(true, cull);
    std::vector<ElementId> ids;
    for (RenderItemRef r : *f.doc.painted_items) ids.push_back(f.doc.render_items.get(r)->element);
    return ids;
  };
  const std::vector<ElementId> culled = painted_ids(true);
  EXPECT_NE(std::find(culled.begin(), culled.end(), f.id("t")), culled.end());
  EXPECT_EQ(std::find(culled.begin(), culled.end(), f.id("o")), culled.end());
  const std::vector<ElementId> all = painted_ids(false);
  EXPECT_NE(std::find(all.begin(), all.end(), f.id("o")), all.end());
}

TEST(PaintWalk, CollapsedTableDrawsEveryCellOnceAndItsBordersLast) {
  const Lines lines = painted(
      "<table style=\"border-collapse:collapse;border:1px solid #000\"><tbody>"
      "<tr><td style=\"border:1px solid #f00;background:#010101;width:10px;height:10px\"></td></tr>"
      "<tr><td style=\"border:1px solid #f00;background:#020202;width:10px;height:10px\"></td></tr>"
      "</tbody></table>", 200, 100, true, " tbody{display:table-row-group}");
  // The table's borders, then each side a cell draws as a rectangle of its own.
  ASSERT_GE(lines.size(), 5u);
  EXPECT_TRUE(lines[0].starts_with("fill #010101FF"));
  EXPECT_TRUE(lines[1].starts_with("fill #020202FF"));
  for (std::size_t i = 2; i < lines.size(); ++i) EXPECT_TRUE(lines[i].starts_with("borders")) << lines[i];
  // The lower cell is painted below the upper one.
  EXPECT_LT(lines[0].substr(0, 30), lines[1].substr(0, 30));
  EXPECT_NE(lines[0].substr(15), lines[1].substr(15));
}

TEST(PaintWalk, DeepAndManyBoxesPaintBalanced) {
  std::string deep;
  for (int i = 0; i < 300; ++i) deep += "<div style=\"border:1px solid #000\">";
  for (int i = 0; i < 300; ++i) deep += "</div>";
  // Without a clip every div the tree builder kept (126 below html and
  // body) draws its borders.
  const Lines nested = painted(deep, 200, 100, false);
  EXPECT_EQ(nested.size(), 126u);
  EXPECT_EQ(count_prefix(nested, "borders"), nested.size());
  std::string many;
  for (int i = 0; i < 2000; ++i) many += "<div></div>";
  const Lines boxes =
      painted(many, 200, 100, false,
              " div{height:10px;box-shadow:0 0 16px #000000;background:repeating-linear-gradient(#ff0000 0,#0000ff 1px)}");
  EXPECT_EQ(count_prefix(boxes, "shadow"), 2000u);
  EXPECT_EQ(count_prefix(boxes, "linear"), 2000u);
  for (const std::string& l : boxes) {
    EXPECT_LE(static_cast<std::size_t>(std::count(l.begin(), l.end(), '#')), 4096u);
  }
}

TEST(PaintDecorations, BodyAndRootBackgrounds) {
  PaintFixture f;
  f.lay_out("<div style=\"height:10px\"></div>");
  // The body's background moves to the root, which paints it over the clip.
  f.doc.elements[f.doc.elements[*f.doc.root].children.back()].computed.write(f.doc.style_writes).background_color =
      WebColor::rgba(0, 255, 0);
  Lines lines = f.paint();
  ASSERT_EQ(lines.size(), 1u);
  EXPECT_EQ(lines[0], "fill #00FF00FF box 0 0 200 100 clip 0 0 200 100 root");
  // With a background of its own, the root keeps it and the body paints its own.
  f.doc.elements[*f.doc.root].computed.write(f.doc.style_writes).background_color = WebColor::rgba(0, 0, 255);
  lines = f.paint();
  ASSERT_EQ(lines.size(), 2u);
  EXPECT_EQ(lines[0], "fill #0000FFFF box 0 0 200 100 clip 0 0 200 100 root");
  EXPECT_TRUE(lines[1].starts_with("fill #00FF00FF box 0 0 200 10"));
}

TEST(PaintDecorations, ShadowOrderOutlineAndColourOnly) {
  PaintFixture f;
  f.lay_out(
      "<div id=a style=\"width:100px;height:50px;background:#ffffff;box-shadow:0 0 1px red,inset 0 0 1px blue,"
      "0 0 1px lime;outline:2px solid #000;outline-offset:-1px\"></div>"
      "<div id=b style=\"margin-top:10px;width:10px;height:10px;border-radius:10px;outline:2px solid #000\"></div>");
  const Lines lines = f.paint();
  ASSERT_EQ(lines.size(), 6u);
  EXPECT_TRUE(lines[0].starts_with("shadow 0 0 100 50 offset 0 0 blur 1 spread 0 #00FF00FF"));
  EXPECT_TRUE(lines[1].starts_with("shadow 0 0 100 50 offset 0 0 blur 1 spread 0 #FF0000FF"));
  EXPECT_TRUE(lines[2].starts_with("fill #FFFFFFFF"));
  EXPECT_TRUE(lines[3].starts_with("shadow inset 0 0 100 50"));
  EXPECT_EQ(lines[4], "borders box -1 -1 102 52 left 2 solid #000000FF top 2 solid #000000FF right 2 solid "
                      "#000000FF bottom 2 solid #000000FF");
  // A rounded box's outline radii grow by width plus offset.
  EXPECT_EQ(lines[5], "borders box -2 58 14 14 radii 7 7 7 7 7 7 7 7 left 2 solid #000000FF top 2 solid "
                      "#000000FF right 2 solid #000000FF bottom 2 solid #000000FF");
  // Colour-only elements draw only the colour layer.
  PaintFixture g;
  g.lay_out("<div id=c style=\"height:10px;background:linear-gradient(red,blue) #010101\"></div>");
  EXPECT_EQ(count_prefix(g.paint(), "linear"), 1u);
  g.doc.background_colour_only_elements.insert(g.id("c"));
  const Lines only = g.paint();
  ASSERT_EQ(only.size(), 1u);
  EXPECT_TRUE(only[0].starts_with("fill #010101FF"));
}

TEST(PaintDecorations, InlinePiecesRowCellsCaptionsAndEllipsis) {
  // An inline box over three lines: the left side on the first piece, the
  // right on the last, neither on the middle one.
  Lines lines = painted(
      "<div style=\"width:20px\"><span style=\"background:#010101;border-left:1px solid red;border-right:1px solid "
      "blue\">aa bb cc</span></div>");
  const Lines pieces(lines.begin(), lines.begin() + 5);
  const Lines want = {
      "fill #010101FF box 0 0 21 16 clip 0 0 21 16",
      "borders box 0 0 21 16 left 1 solid #FF0000FF top 0 none #000000FF right 0 none #000000FF bottom 0 none "
      "#000000FF",
      "fill #010101FF box 0 16 20 16 clip 0 16 20 16",
      "fill #010101FF box 0 32 21 16 clip 0 32 21 16",
      "borders box 0 32 21 16 left 0 none #000000FF top 0 none #000000FF right 1 solid #0000FFFF bottom 0 none "
      "#000000FF",
  };
  EXPECT_EQ(pieces, want);
  // A table's background starts below its caption; a row paints its
  // background cell by cell.
  lines = painted(
      "<table style=\"background:#020202\"><caption>c</caption><tbody><tr style=\"background:#030303\"><td>x</td>"
      "<td>y</td></tr></tbody></table>", 200, 100, true, " caption{display:table-caption} tbody{display:table-row-group}");
  ASSERT_GE(lines.size(), 3u);
  EXPECT_EQ(lines[0], "fill #020202FF box 0 16 20 16 clip 0 16 20 16");
  EXPECT_EQ(lines[1], "fill #030303FF box 0 16 10 16 clip 0 16 10 16");
  EXPECT_EQ(lines[2], "fill #030303FF box 10 16 10 16 clip 10 16 10 16");
  // Apart, a row group's and a row's layers are placed in their whole boxes
  // and show only through the cells, not in the spacing between them.
  lines = painted(
      "<table style=\"border-spacing:4px 2px\"><tbody style=\"background:#040404\"><tr><td>x</td><td>y</td></tr>"
      "<tr style=\"background:linear-gradient(red,blue) 0 0/50% 50%\"><td>z</td><td>w</td></tr></tbody></table>",
      200, 100, true, " tbody{display:table-row-group}");
  const Lines want_apart = {
      "fill #040404FF box 4 2 10 16 clip 4 2 10 16",
      "fill #040404FF box 18 2 10 16 clip 18 2 10 16",
      "fill #040404FF box 4 20 10 16 clip 4 20 10 16",
      "fill #040404FF box 18 20 10 16 clip 18 20 10 16",
  };
  ASSERT_GE(lines.size(), 10u);
  EXPECT_EQ(Lines(lines.begin(), lines.begin() + 4), want_apart);
  // The row's second cell shows the tile that starts in its first: the
  // tiles run from the row's left edge at 4 px, 12 px wide.
  EXPECT_EQ(lines[6], "linear box 18 20 10 16 clip 18 20 10 8 tile 16 20 12 8 line 16 20 16 28 stops 0 #FF0000FF 1 "
                      "#0000FFFF");
  // The ellipsis comes in the inline pass, after the block's own content.
  lines = painted("<div style=\"width:30px;overflow:hidden;white-space:nowrap;text-overflow:ellipsis\">aaaaaaaa bbb</div>");
  ASSERT_FALSE(lines.empty());
  EXPECT_EQ(lines.back(), "text \"\xE2\x80\xA6\" font 16 #000000FF 20 0 10 16");
  // Text beside a block child sits in an anonymous block, which is cut as
  // its parent's lines are; the block child's own line is not.
  lines = painted("<div style=\"width:30px;overflow:hidden;white-space:nowrap;text-overflow:ellipsis\">aaaaaaaa bbb"
                  "<div>cccccccc</div></div>");
  EXPECT_EQ(std::count(lines.begin(), lines.end(), "text \"\xE2\x80\xA6\" font 16 #000000FF 20 0 10 16"), 1) << lines.size();
  EXPECT_EQ(count_prefix(lines, "text \"\xE2\x80\xA6\""), 1u);
}

TEST(PaintDecorations, BoxesOutsideTheClipUnlessTheirShadowReachesIn) {
  const Lines lines = painted(
      "<div style=\"height:110px\"></div><div style=\"height:10px;background:#010101;box-shadow:0 0 20px #000\">"
      "</div><div style=\"height:10px;background:#020202\"></div>");
  EXPECT_EQ(count_prefix(lines, "fill #010101FF"), 1u);
  EXPECT_EQ(count_prefix(lines, "fill #020202FF"), 0u);
}

TEST(PaintDecorations, CurrentColorBordersPaintInTheElementsColour) {
  struct Case {
    const char* style;
    const char* want;
  };
  // The colour comes from the wrapper, so the sides follow the inherited one.
  const Case cases[] = {
      {"border:1px solid", "left 1 solid #26C281FF top 1 solid #26C281FF right 1 solid #26C281FF bottom 1 solid "
                           "#26C281FF"},
      {"border:1px solid currentColor", "left 1 solid #26C281FF top 1 solid #26C281FF right 1 solid #26C281FF "
                                        "bottom 1 solid #26C281FF"},
      {"border:1px solid transparent;border-bottom-color:currentColor",
       "left 1 solid #00000000 top 1 solid #00000000 right 1 solid #00000000 bottom 1 solid #26C281FF"},
      {"border:1px solid;color:#0000ff", "left 1 solid #0000FFFF top 1 solid #0000FFFF right 1 solid #0000FFFF "
                                         "bottom 1 solid #0000FFFF"},
      {"border-width:1px;border-style:solid", "left 1 solid #26C281FF top 1 solid #26C281FF right 1 solid "
                                              "#26C281FF bottom 1 solid #26C281FF"},
  };
  for (const Case& c : cases) {
    for (const char* tag : {"div", "span"}) {
      const std::string html = std::string("<div style=\"color:#26c281\"><") + tag + " style=\"" + c.style +
                               "\">x</" + tag + "></div>";
      const Lines lines = painted(html);
      const auto at = std::find_if(lines.begin(), lines.end(), [](const std::string& l) { return l.starts_with("borders"); });
      ASSERT_NE(at, lines.end()) << html;
      EXPECT_TRUE(at->ends_with(c.want)) << html << "\n" << *at;
    }
  }
}

TEST(PaintDecorations, BordersMaskedSidesAndTinyWidths) {
  PaintFixture f;
  f.lay_out("<div id=a style=\"width:10px;height:10px;border:1px solid #000\"></div>");
  const RenderItemRef a = f.item("a");
  f.doc.render_items.get(a)->border_flags = 0xF;
  RenderRect box{0, 0, 12, 12};
  f.container.reset();
  paint_borders(f.doc, f.container, a, nullptr, box);
  ASSERT_EQ(f.container.lines.size(), 1u);
  EXPECT_EQ(f.container.lines[0], "borders box 0 0 12 12 left 1 none #000000FF top 1 none #000000FF right 1 none "
                                  "#000000FF bottom 1 none #000000FF");
  ComputedStyle& s = f.doc.elements[f.id("a")].computed.write(f.doc.style_writes);
  for (BorderSide* side : {&s.border_left, &s.border_top, &s.border_right, &s.border_bottom}) {
    side->width = CssLength::px(0.00005f);
  }
  f.container.reset();
  paint_borders(f.doc, f.container, a, nullptr, box);
  EXPECT_TRUE(f.container.lines.empty());
  s.border_top.width = CssLength::px(0.0001f);
  paint_borders(f.doc, f.container, a, nullptr, box);
  EXPECT_EQ(f.container.lines.size(), 1u);
}

TEST(PaintMarkers, CounterStylesClipsAndMissingOrdinals) {
  PaintFixture f;
  f.lay_out(
      "<ul style=\"margin:0;padding-left:40px\"><li id=a style=\"list-style-type:armenian\">a</li>"
      "<li style=\"list-style-type:upper-roman;list-style-position:inside\">b</li>"
      "<li style=\"overflow:hidden\">c</li></ul>");
  f.doc.elements[f.id("a")].attributes.erase("list_index");
  const Lines lines = f.paint();
  EXPECT_EQ(lines[0], "marker armenian index 0 font 16 #000000FF 20 0 10 16");
  // Inside: the marker starts the line at the content box's left, and the
  // item's text follows it and a space.
  EXPECT_TRUE(lines[1].starts_with("text \"II.\" font 16 #000000FF 40 16 30 16")) << lines[1];
  EXPECT_EQ(count_prefix(lines, "text \"b\" font 16 #000000FF 80 16 "), 1u);
  EXPECT_EQ(lines[2], "clip 40 32 160 16");
  EXPECT_TRUE(lines[3].starts_with("marker disc index -1"));
  EXPECT_EQ(lines[4], "clip_end");
}

// Hit testing with the painted geometry: transforms, sticky offsets and
// clip-path shapes asked of the container.
TEST(PaintHitTest, HitsWherePainted) {
  struct Case {
    const char* style;
    float x, y;
    bool hit;
  };
  const Case cases[] = {
      {"transform:scale(0)", 25, 25, false},
      {"transform:translateX(100px)", 125, 25, true},
      {"transform:translateX(100px)", 25, 25, false},
      {"transform:rotate(45deg)", 2, 2, false},    // inside the box, outside the rotated one
      {"transform:rotate(45deg)", 25, -8, true},   // outside the box, inside the rotated one
      {"clip-path:circle(50%)", 3, 3, false},
      {"clip-path:circle(50%)", 25, 25, true},
  };
  for (const Case& c : cases) {
    PaintFixture f;
    f.lay_out(std::string("<div id=a style=\"width:100px;height:100px\"><div id=b style=\"width:50px;height:50px;") +
              c.style + "\"></div></div>");
    const HitContext hc{f.doc, f.container, {}, {}};
    const std::optional<ElementId> hit = hit_test_item(hc, *f.doc.root_item, {c.x, c.y, c.x, c.y});
    ASSERT_TRUE(hit.has_value()) << c.style;
    EXPECT_EQ(*hit == f.id("b"), c.hit) << c.style << " at " << c.x << "," << c.y;
  }
}

// Overlapping flex items: the one their order paints last is hit, whatever
// the tree order.
TEST(PaintHitTest, FlexItemsAreHitInTheirPaintOrder) {
  PaintFixture f;
  f.lay_out("<div style=\"display:flex;width:100px\"><div id=late style=\"order:2;width:100px;height:50px;"
            "margin-left:-50px\"></div><div id=early style=\"order:1;width:50px;height:50px\"></div></div>");
  const HitContext hc{f.doc, f.container, {}, {}};
  const std::optional<ElementId> hit = hit_test_item(hc, *f.doc.root_item, {25, 25, 25, 25});
  ASSERT_TRUE(hit.has_value());
  EXPECT_EQ(*hit, f.id("late"));
}

TEST(PaintHitTest, StickyBoxIsHitWherePainted) {
  PaintFixture f;
  f.lay_out("<div id=s style=\"overflow:scroll;height:100px;width:100px\"><div style=\"height:20px\"></div>"
            "<div id=k style=\"position:sticky;top:0;height:10px\"></div><div style=\"height:300px\"></div></div>");
  f.doc.render_items.get(f.item("s"))->scroll->values[7] = 50;
  const HitContext hc{f.doc, f.container, {}, {}};
  // Scrolled by 50, the sticky box is painted at the top of the scroller.
  const std::optional<ElementId> hit = hit_test_item(hc, *f.doc.root_item, {5, 5, 5, 5});
  ASSERT_TRUE(hit.has_value());
  EXPECT_EQ(*hit, f.id("k"));
}

}  // namespace
}  // namespace folia
