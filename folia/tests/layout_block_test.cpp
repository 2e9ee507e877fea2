#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <string>

#include "folia/tests/corpus_pages.h"
#include "folia/tests/layout_fixture.h"
#include "folia/testing/layout_driver.h"

namespace folia {
namespace {

using BlockFixture = LayoutFixture;

TEST(BlockLayout, SiblingMarginsCollapseToTheLarger) {
  struct Case {
    const char* a_bottom;
    const char* b_top;
    float gap;
  };
  for (const Case& c : {Case{"20px", "30px", 30}, Case{"30px", "20px", 30}, Case{"20px", "-5px", 15}}) {
    BlockFixture f;
    ASSERT_TRUE(f.lay_out(std::string("<div id=a style='height:10px;margin-bottom:") + c.a_bottom +
                          "'></div><div id=b style='height:10px;margin-top:" + c.b_top + "'></div>"));
    EXPECT_EQ(f.top("b") - f.bottom("a"), c.gap) << c.a_bottom << " then " << c.b_top;
  }
}

// Every margin that adjoins another collapses into one set, through empty
// blocks and parents alike: its largest positive margin plus its most
// negative one, however the set was reached.
TEST(BlockLayout, AdjoiningMarginsCollapseAsOneSet) {
  struct Case {
    const char* between;  // markup between #a (10px tall) and #b
    float gap;            // #b's top below #a's bottom
  };
  const Case cases[] = {
      {"<div><div style='margin-bottom:96px'></div><div id=b style='margin-top:-96px;height:10px'></div></div>", 0},
      {"<div style='margin:10px 0 -10px'><div style='margin:20px 0'></div></div>"
       "<div id=b style='height:10px'></div>",
       10},
      {"<div style='margin-top:-5px'><div id=b style='margin-top:-8px;height:10px'></div></div>", 8},
      {"<div><div style='height:10px;margin-bottom:-6px'></div></div><div id=b style='margin-top:4px;height:10px'>"
       "</div>",
       24},
      {"<div style='margin:-4px 0 12px'></div><div style='margin:-9px 0 3px'></div>"
       "<div id=b style='height:10px'></div>",
       7},
  };
  for (const Case& c : cases) {
    BlockFixture f;
    ASSERT_TRUE(f.lay_out(std::string("<div id=a style='height:10px;margin-bottom:16px'></div>") + c.between));
    EXPECT_EQ(f.top("b") - f.bottom("a"), c.gap) << c.between;
  }
}

TEST(BlockLayout, FirstChildMarginMovesThroughItsParents) {
  BlockFixture f;
  ASSERT_TRUE(f.lay_out("<div id=p style='margin-top:5px'><div id=q><div id=c style='margin-top:10px;height:10px'>"
                        "</div></div></div><div id=bordered style='border-top:1px solid'>"
                        "<div id=d style='margin-top:10px;height:10px'></div></div>"));
  EXPECT_EQ(f.top("c"), 10) << "the child's border box starts at its parents' content top";
  EXPECT_EQ(f.top("p"), 10);
  EXPECT_EQ(f.box("p")[3], 10);
  EXPECT_EQ(f.top("d") - f.top("bordered"), 11) << "a top border stops the collapse";
}

// A block of no height lets its margins collapse through it only when its
// lines hold nothing: a line of text at line-height 0 keeps them apart (the
// gaps are Chromium's).
TEST(BlockLayout, ZeroHeightLinesWithContentKeepMarginsApart) {
  const struct {
    const char* content;
    float gap;
  } cases[] = {
      {"XX", 40},
      {" ", 20},
      {"<span></span>", 20},
      {"<span style='padding-left:3px'></span>", 40},
      {"<span style='white-space:pre-wrap'> </span>", 40},
      {"<span><span>XX</span></span>", 40},
      {"<span style='position:absolute'>XX</span>", 20},
  };
  for (const auto& c : cases) {
    BlockFixture f;
    ASSERT_TRUE(f.lay_out(std::string("<div id=z style='height:10px'></div><div style='margin:20px 0;line-height:0'>") +
                          c.content + "</div><div id=b style='height:10px'></div>"));
    EXPECT_EQ(f.top("b") - f.bottom("z"), c.gap) << c.content;
  }
}

// A last child's bottom margin collapses through its parent's into one
// margin, negative parts included, which ends the bordered grandparent's
// content (the heights are Chromium's, with its 10 px bottom border).
TEST(BlockLayout, BottomMarginsCollapseThroughTheParentWithTheirSigns) {
  const struct {
    const char* parent_margin;
    const char* child_margin;
    float height;  // the grandparent's border box height
  } cases[] = {{"0", "-20px", 30}, {"0", "20px", 70}, {"10px", "-20px", 40}, {"-5px", "20px", 65}};
  for (const auto& c : cases) {
    BlockFixture f;
    ASSERT_TRUE(f.lay_out(std::string("<div id=g style='border-bottom:10px solid'><div style='margin-bottom:") +
                          c.parent_margin + "'><p style='margin:0 0 " + c.child_margin +
                          ";height:40px'></p></div></div>"));
    EXPECT_EQ(f.box("g")[3], c.height) << c.parent_margin << " and " << c.child_margin;
  }
}

TEST(BlockLayout, AutoMarginsAndRightToLeft) {
  BlockFixture f;
  ASSERT_TRUE(f.lay_out(
      "<div style='width:300px'><div id=mid style='width:100px;margin:0 auto;height:1px'></div>"
      "<div id=wide style='width:400px;margin:0 auto;height:1px'></div>"
      "<div id=left-auto style='width:100px;margin-left:auto;margin-right:50px;height:1px'></div></div>"
      "<div style='width:300px;direction:rtl'><div id=rtl style='width:100px;height:1px'></div></div>"));
  EXPECT_EQ(f.box("mid")[0], 100);
  EXPECT_EQ(f.box("wide")[0], 0);
  EXPECT_EQ(f.box("left-auto")[0], 150);
  EXPECT_EQ(f.box("rtl")[0], 200);
}

// Relative offsets: a percentage inset against a height the content
// decides counts as auto (the other inset then applies), and a block inside
// a relatively positioned inline box moves with it.
TEST(BlockLayout, RelativeOffsets) {
  BlockFixture f;
  ASSERT_TRUE(f.lay_out(
      "<div style='width:100px'><div id=auto-height style='position:relative;top:-50%;height:10px'></div>"
      "<div id=to-bottom style='position:relative;top:calc(10% + 1px);bottom:4px;height:10px'></div></div>"
      "<div style='width:100px;height:100px'><div id=definite style='position:relative;top:-50%;height:10px'>"
      "</div></div>"
      "<div id=host style='width:100px'><span style='position:relative;left:7px;top:3px'>"
      "<div id=inside style='height:10px'></div></span></div>"));
  EXPECT_EQ(f.top("auto-height"), 0);
  EXPECT_EQ(f.top("to-bottom"), 10 - 4);
  EXPECT_EQ(f.top("definite"), 20 - 50);
  EXPECT_EQ(f.box("inside")[0], f.box("host")[0] + 7);
  EXPECT_EQ(f.top("inside"), f.top("host") + 3);
}

// An inline-block's baseline is its last line box's; without one (its block
// children empty, a table of empty cells) its bottom margin edge.
TEST(BlockLayout, InlineBlockBaselinePassesOverChildrenWithoutLines) {
  BlockFixture f;
  ASSERT_TRUE(f.lay_out(
      "<div style='line-height:20px'><span id=empty style='display:inline-block;width:5px;height:50px'></span>"
      "<span id=blocks style='display:inline-block;width:5px;height:50px'><div style='height:10px'></div><div>"
      "</div></span><span id=table style='display:inline-block;width:5px;height:50px'><table><tr><td>"
      "<div style='height:10px'></div></td></tr></table></span><span id=text style='display:inline-block;"
      "width:5px;height:50px'><div>x</div><div></div></span></div>",
      std::nullopt));
  EXPECT_EQ(f.top("blocks"), f.top("empty"));
  EXPECT_EQ(f.top("table"), f.top("empty"));
  EXPECT_GT(f.top("text"), f.top("empty")) << "the text's line gives the baseline near the top";
}

// A top-aligned box taller than the rest of the line grows the line below
// its baseline: an inline-block's baseline stays that of the line's text.
TEST(BlockLayout, InlineBlockBaselineUnderATallTopAlignedBox) {
  BlockFixture f;
  ASSERT_TRUE(f.lay_out(
      "<div style='line-height:10px'><span id=plain style='display:inline-block;width:5px'>x</span>"
      "<span id=top style='display:inline-block'>x<span style='vertical-align:top;line-height:30px'>y</span>"
      "</span><span id=bottom style='display:inline-block'>x<span style='vertical-align:bottom;"
      "line-height:30px'>y</span></span></div>",
      std::nullopt));
  EXPECT_EQ(f.top("top"), f.top("plain"));
  EXPECT_EQ(f.top("bottom"), f.top("plain") - 20) << "a bottom-aligned box pushes the text down";
}

TEST(BlockLayout, WidthsAndHeightsWithLimits) {
  BlockFixture f;
  ASSERT_TRUE(f.lay_out(
      "<div style='width:300px'>"
      "<div id=pct style='width:50%;min-width:200px;box-sizing:border-box;padding:10px;height:1px'></div>"
      "<div id=cap style='width:50%;max-width:100px;height:1px'></div>"
      "<div id=ratio style='width:200px;aspect-ratio:2'></div>"
      "<div id=fixed style='height:30px'><div style='height:50px;margin-bottom:10px'></div></div>"
      "<div id=after style='height:1px'></div>"
      "<ol><li id=empty style='line-height:20px'></li></ol>"
      "<div style='height:100px'><div></div><span id=anon style='display:inline-block;width:5px;height:1000px;"
      "max-height:50%'></span></div></div>"));
  EXPECT_EQ(f.box("pct")[2], 200) << "min-width counts the border box";
  EXPECT_EQ(f.box("cap")[2], 100);
  EXPECT_EQ(f.box("ratio")[3], 100);
  EXPECT_EQ(f.box("fixed")[3], 30);
  EXPECT_EQ(f.top("after") - f.top("fixed"), 30) << "the child's margin stays inside a fixed height";
  EXPECT_EQ(f.box("empty")[3], 20) << "an empty list item takes its line height";
  EXPECT_EQ(f.box("anon")[3], 50) << "the anonymous block around it is passed over by its percentage";
}

TEST(BlockLayout, TextareaRows) {
  for (const auto& [rows, lines] : std::initializer_list<std::pair<const char*, int>>{
           {nullptr, 2}, {"0", 2}, {"-3", 2}, {"abc", 2}, {"5x", 5}, {"2147483647", -1}}) {
    BlockFixture f;
    std::string attr = rows ? std::string(" rows='") + rows + "'" : "";
    ASSERT_TRUE(f.lay_out("<textarea id=t style='line-height:20px'" + attr + "></textarea>"));
    if (lines > 0) {
      EXPECT_EQ(f.box("t")[3], 20.0f * lines) << (rows ? rows : "none");
    } else {
      EXPECT_EQ(f.box("t")[3], 33554432.0f) << "clamped";
    }
  }
}

TEST(BlockLayout, BoxLimit) {
  BlockFixture f;
  EXPECT_FALSE(f.lay_out("<div><div></div><div></div></div>", 3));
  EXPECT_EQ(f.doc.render_items.layout.box_count, 4u) << "the fourth box trips the limit";
  EXPECT_EQ(f.doc.render_items.layout.box_limit_exceeded, 1);

  BlockFixture unlimited;
  EXPECT_TRUE(unlimited.lay_out("<div><div></div><div></div></div>", 0));
}

// A chain of wrappers whose first child's margin collapses through all of
// them is laid out once per box, not twice per level.
TEST(BlockLayout, MarginChainsCostOneLayoutPerBox) {
  BlockFixture f;
  std::string page;
  for (int i = 0; i < 100; ++i) page += "<div>";
  page += "<div id=inner style='margin-top:16px;height:16px'></div>";
  for (int i = 0; i < 100; ++i) page += "</div>";
  ASSERT_TRUE(f.lay_out(page));
  EXPECT_EQ(f.top("inner"), 16);
  EXPECT_LT(f.doc.render_items.layout.box_count, 110u);
}

}  // namespace
}  // namespace folia

namespace folia {
namespace {

struct ImageContainer : testing::OracleContainer {
  std::array<float, 2> image_size(std::string_view name, std::string_view) const override {
    return name == "wide.png" ? std::array<float, 2>{200, 100} : std::array<float, 2>{0, 0};
  }
};

TEST(ReplacedLayout, SizesKeepTheIntrinsicRatioWhereADimensionIsFree) {
  struct Case {
    const char* style;
    float width, height;
  };
  const Case cases[] = {
      {"", 200, 100},
      {"width:50px", 50, 25},
      {"max-width:100px", 100, 50},
      {"max-width:100px;max-height:20px", 40, 20},
      {"height:40px;max-width:10px", 80, 40},
      {"width:120px;height:30px;max-width:100px", 100, 30},
  };
  for (const Case& c : cases) {
    ImageContainer images;
    StringIdTable names;
    seed_name_table(names);
    DocumentContainerHandle ctx{names, images};
    DeclarationCache cache;
    Document doc;
    const std::string ua(kTestUa);
    testing::style_document(doc, ctx, cache,
                            std::string("<html><body><img id=i src=wide.png style='display:block;") + c.style +
                                "'><div style='position:absolute;width:300px'>"
                                "<img id=p src=wide.png style='display:block;width:50%;height:10%'></div>"
                                "<img id=none style='display:block;padding:5px'></body></html>",
                            &ua);
    build_render_tree(doc, ctx);
    ASSERT_TRUE(testing::layout_document(doc, ctx, 360, 640));
    const auto box_of = [&](ElementId e) { return testing::document_border_box(doc, *element_first_render_item(doc, e)); };
    ElementId img = 0, pct = 0, none = 0;
    for (ElementId e = 0; e < doc.elements.size(); ++e) {
      auto it = doc.elements[e].attributes.find("id");
      if (it == doc.elements[e].attributes.end()) continue;
      (it->second == "i" ? img : it->second == "p" ? pct : none) = e;
    }
    EXPECT_EQ(box_of(img)[2], c.width) << c.style;
    EXPECT_EQ(box_of(img)[3], c.height) << c.style;
    EXPECT_EQ(box_of(pct)[2], 150) << "50% of 300";
    EXPECT_EQ(box_of(pct)[3], 75) << "a percentage height over a containing height of 0 follows the width";
    EXPECT_EQ(box_of(none)[2], 10) << "no intrinsic size: only the paddings";
    EXPECT_EQ(document_element(doc, none).computed.read().line_height_px, 10);
  }
}

}  // namespace
}  // namespace folia

namespace folia {
namespace {

// A tree near the builder's depth limit, every level its own formatting
// context, lays out within the stack of an ordinary thread.
TEST(BlockLayout, DeepestTreeLaysOut) {
  BlockFixture f;
  std::string page;
  for (int i = 0; i < 120; ++i) page += "<div style='border:1px solid;overflow:hidden'>";
  page += "<div id=leaf style='height:3px'></div>";
  for (int i = 0; i < 120; ++i) page += "</div>";
  ASSERT_TRUE(f.lay_out(page));
  EXPECT_EQ(f.top("leaf"), 120);
  EXPECT_EQ(f.box("leaf")[2], 360 - 2 * 120);
}

}  // namespace
}  // namespace folia

namespace folia {
namespace {

using Box = std::array<float, 4>;

TEST(FloatLayout, LeftAndRightFloatsStackAndWrapDown) {
  BlockFixture f;
  ASSERT_TRUE(f.lay_out("<div style='width:300px'>"
                        "<div id=a style='float:left;width:100px;height:50px'></div>"
                        "<div id=b style='float:left;width:150px;height:30px'></div>"
                        "<div id=c style='float:left;width:100px;height:20px'></div>"
                        "<div id=r style='float:right;width:40px;height:10px'></div>"
                        "<div id=r2 style='float:right;width:100px;height:10px'></div>"
                        "<div id=wide style='float:right;width:400px;height:5px;clear:both'></div>"
                        "<div id=flow style='height:7px'></div></div>"));
  EXPECT_EQ(f.box("a"), (Box{0, 0, 100, 50}));
  EXPECT_EQ(f.box("b"), (Box{100, 0, 150, 30})) << "beside the first";
  EXPECT_EQ(f.box("c"), (Box{100, 30, 100, 20})) << "below the float that pushed it, beside the taller one";
  EXPECT_EQ(f.box("r"), (Box{260, 30, 40, 10})) << "flush right, not above the float before it";
  EXPECT_EQ(f.box("r2"), (Box{200, 40, 100, 10})) << "down past the first right float";
  EXPECT_EQ(f.box("wide"), (Box{-100, 50, 400, 5})) << "wider than the room: flush right, negative x";
  EXPECT_EQ(f.top("flow"), 0) << "floats do not move the flow";
}

// A float met after a forced break starts the next line: below the line
// the break ends, with the content after it beside it.
TEST(FloatLayout, AFloatAfterAForcedBreakGoesBelowTheBrokenLine) {
  BlockFixture f;
  ASSERT_TRUE(f.lay_out("<div style='width:100px;line-height:20px'><span id=a style='display:inline-block;"
                        "width:10px;height:10px'></span><br><div id=f style='float:left;width:30px;height:5px'>"
                        "</div><span id=b style='display:inline-block;width:10px;height:10px'></span><br>"
                        "<div id=last style='float:left;width:30px;height:5px'></div></div>"));
  EXPECT_EQ(f.box("a")[0], 0);
  EXPECT_EQ(f.box("f"), (Box{0, 20, 30, 5}));
  EXPECT_EQ(f.box("b")[0], 30) << "beside the float, on the line after the break";
  EXPECT_EQ(f.top("last"), 40) << "after the last line";
}

TEST(FloatLayout, ClearanceBelowFloats) {
  struct Case {
    const char* style;
    float top;
  };
  const Case cases[] = {{"clear:left", 50}, {"clear:right", 80}, {"clear:both", 80}, {"clear:none", 0}};
  for (const Case& c : cases) {
    BlockFixture f;
    ASSERT_TRUE(f.lay_out(std::string("<div style='width:300px'><div style='float:left;width:50px;height:50px'>"
                                      "</div><div style='float:right;width:50px;height:80px'></div>"
                                      "<div id=c style='height:5px;") +
                          c.style + "'></div></div>"));
    EXPECT_EQ(f.top("c"), c.top) << c.style;
  }
  BlockFixture low;
  ASSERT_TRUE(low.lay_out("<div style='float:left;width:50px;height:50px'></div><div style='height:60px'></div>"
                          "<div id=c style='clear:both;height:5px'></div>"));
  EXPECT_EQ(low.top("c"), 60) << "a box already below the floats keeps its top";
}

TEST(FloatLayout, BoxesThatStartAContextAvoidFloats) {
  BlockFixture f;
  ASSERT_TRUE(f.lay_out("<div style='width:300px'><div style='float:left;width:50px;height:40px'></div>"
                        "<div id=plain style='height:5px'></div>"
                        "<div id=beside style='overflow:hidden;height:10px'></div>"
                        "<div id=below style='overflow:hidden;width:280px;height:10px'></div>"
                        "<div id=table style='display:table;width:100px;height:10px'></div></div>"));
  EXPECT_EQ(f.box("plain"), (Box{0, 0, 300, 5})) << "a plain block runs under the float";
  EXPECT_EQ(f.box("beside"), (Box{50, 5, 250, 10})) << "placed beside the float and narrowed";
  EXPECT_EQ(f.box("below"), (Box{0, 40, 280, 10})) << "too wide beside it: below the float";
  EXPECT_EQ(f.box("table")[1], 50);
  // A width given as a percentage is the width the box needs beside the
  // floats, as a length is; only an automatic width narrows.
  BlockFixture g;
  ASSERT_TRUE(g.lay_out("<div style='width:300px'><div style='float:left;width:50px;height:40px'></div>"
                        "<div id=fits style='overflow:hidden;width:50%;height:10px'></div>"
                        "<div id=flex style='display:flex;width:90%;height:10px'></div>"
                        "<div id=table style='display:table;width:90%;height:10px'></div></div>"));
  EXPECT_EQ(g.box("fits"), (Box{50, 0, 150, 10}));
  EXPECT_EQ(g.box("flex"), (Box{0, 40, 270, 10}));
  EXPECT_EQ(g.box("table")[1], 50);
}

TEST(FloatLayout, FloatTallerThanItsParent) {
  BlockFixture f;
  ASSERT_TRUE(f.lay_out("<div id=p><div style='float:left;width:50px;height:100px'></div>"
                        "<div style='height:20px'></div></div>"
                        "<div id=next style='overflow:hidden;height:10px'></div>"
                        "<div id=root style='overflow:hidden'><div style='float:right;width:50px;height:100px'></div>"
                        "<div style='height:20px'></div></div>"));
  EXPECT_EQ(f.box("p")[3], 20) << "a plain parent does not grow around its float";
  EXPECT_EQ(f.box("next"), (Box{50, 20, 310, 10})) << "the float reaches past its parent";
  EXPECT_EQ(f.box("root")[3], 100) << "a formatting-context root contains its floats";
}

// Margins with a percentage add nothing to a shrink-to-fit width (their
// base is the width being found); they then resolve against it.
TEST(FloatLayout, PercentageMarginsAddNothingToShrinkToFitWidths) {
  struct Case {
    const char* content;
    float width;
  };
  const Case cases[] = {
      {"<div style='width:100px;height:5px;margin-left:50%'></div>", 100},
      {"<div style='width:100px;height:5px;margin-right:calc(10% + 6px)'></div>", 106},
      {"<div style='float:left;width:80px;height:5px;margin-left:25%'></div>", 80},
      {"<span style='display:inline-block;width:60px;height:5px;margin-right:-100%'></span>", 60},
  };
  for (const Case& c : cases) {
    BlockFixture f;
    ASSERT_TRUE(f.lay_out(std::string("<div id=f style='float:left'>") + c.content + "</div>"));
    EXPECT_EQ(f.box("f")[2], c.width) << c.content;
  }
}

// A collapsible space before the line break that ends a line takes no room:
// it neither widens a shrink-to-fit box nor, at the box's width, pushes the
// break onto a line of its own.
TEST(FloatLayout, SpaceBeforeALineBreakTakesNoRoom) {
  BlockFixture f;
  ASSERT_TRUE(f.lay_out("<div id=a style='float:left'><span style='display:inline-block;width:60px;height:30px'>"
                        "</span> <br></div><div id=b style='float:left;clear:left'>"
                        "<span style='display:inline-block;width:60px;height:30px'></span><br></div>"));
  EXPECT_EQ(f.box("a")[2], 60);
  EXPECT_EQ(f.box("a")[3], f.box("b")[3]);
}

TEST(FloatLayout, FloatsInNestedBlocksAndShrinkToFit) {
  BlockFixture f;
  ASSERT_TRUE(f.lay_out("<div style='width:300px;overflow:hidden'><div style='height:20px'></div>"
                        "<div style='margin-left:10px'><div id=n style='float:left;width:30px;height:30px'></div>"
                        "<div></div></div><div id=o style='overflow:hidden;height:5px'></div></div>"
                        "<div id=outer style='float:left'><div style='float:left;width:50px;height:5px'></div>"
                        "<div style='float:left;width:60px;height:5px'></div><div></div></div>"
                        "<div id=wrap style='float:right;position:relative;left:-10px'>"
                        "<div style='width:120px;height:5px'></div></div>"));
  EXPECT_EQ(f.box("n"), (Box{10, 20, 30, 30}));
  EXPECT_EQ(f.box("o"), (Box{40, 20, 260, 5})) << "the nested float is stored in the context's coordinates";
  EXPECT_EQ(f.box("outer")[2], 110) << "the second float's width counts the first beside it";
  EXPECT_EQ(f.box("wrap"), (Box{230, 50, 120, 5})) << "shrunk to its content, flush right, then offset";
}

// A child whose top margin grows through its first child is laid out again
// lower; the floats of its first layout do not stay behind.
TEST(FloatLayout, LayingAChildOutAgainDropsItsOldFloats) {
  BlockFixture f;
  ASSERT_TRUE(f.lay_out("<div style='overflow:hidden;width:300px'><div style='height:5px;margin-bottom:10px'></div>"
                        "<div><div style='margin-top:20px'><div id=inner style='float:left;width:30px;height:30px'>"
                        "</div><div></div></div></div><div id=o style='overflow:hidden;height:5px'></div></div>"));
  EXPECT_EQ(f.box("inner"), (Box{0, 25, 30, 30}));
  EXPECT_EQ(f.box("o")[0], 30) << "the float of the second layout is kept";

  BlockFixture cousin;
  ASSERT_TRUE(cousin.lay_out("<div style='overflow:hidden;width:300px'><div><div style='float:left;width:30px;"
                             "height:30px'></div><div></div></div><div style='width:100px;min-width:200px'><div>"
                             "</div></div><div id=o style='overflow:hidden;height:5px'></div></div>"));
  EXPECT_EQ(cousin.box("o")[0], 30) << "a sibling laid out again keeps the floats it did not place";
}

// A first child's top margin collapses through its parent after the floats
// inside were placed; they are kept where they are shown.
TEST(FloatLayout, FloatsMoveWithACollapsedMargin) {
  BlockFixture f;
  ASSERT_TRUE(f.lay_out("<div style='overflow:hidden;width:300px'><div><div style='margin-top:20px'>"
                        "<div id=fl style='float:left;width:30px;height:30px'></div><div></div></div></div>"
                        "<div style='height:20px'></div><div id=o style='overflow:hidden;height:5px'></div></div>"));
  EXPECT_EQ(f.box("fl"), (Box{0, 20, 30, 30}));
  EXPECT_EQ(f.box("o"), (Box{30, 40, 270, 5})) << "beside the float where it is shown";
}

// Containers below hold an empty block so that their floats are block
// children rather than inline content.

// Many floats in one context: placement stops searching once the visit
// budget is spent and still never overlaps.
TEST(FloatLayout, PlacementBudgetKeepsFloatsApart) {
  // Float tops never rise, so each search starts at the last float's top:
  // enough floats still spend the budget.
  constexpr int kFloats = 6000;
  std::string page = "<div style='width:360px'>";
  for (int i = 0; i < kFloats; ++i) {
    page += "<div id=f" + std::to_string(i) + " style='float:left;width:10px;height:" + (i % 2 ? "10px" : "7px") +
            "'></div>";
  }
  page += "<div></div></div>";
  BlockFixture f;
  ASSERT_TRUE(f.lay_out(page));
  const std::uint64_t visits = f.doc.render_items.layout.float_visits;
  EXPECT_GE(visits, kFloatVisitBudget);
  EXPECT_LE(visits, kFloatVisitBudget + 2 * kFloats) << "no pass runs past the budget";
  std::vector<Box> boxes;
  for (int i = 0; i < kFloats; ++i) boxes.push_back(f.box("f" + std::to_string(i)));
  EXPECT_EQ(boxes[35], (Box{350, 0, 10, 10})) << "early floats are searched";
  EXPECT_EQ(boxes[36], (Box{0, 10, 10, 7})) << "below the float that pushed it";
  // By top edge, a box can only overlap the boxes that start above its bottom.
  std::vector<int> order(kFloats);
  for (int i = 0; i < kFloats; ++i) order[i] = i;
  std::sort(order.begin(), order.end(), [&](int a, int b) { return boxes[a][1] < boxes[b][1]; });
  for (std::size_t i = 0; i < order.size(); ++i) {
    const Box& a = boxes[order[i]];
    for (std::size_t j = i + 1; j < order.size() && boxes[order[j]][1] < a[1] + a[3]; ++j) {
      const Box& b = boxes[order[j]];
      ASSERT_FALSE(rect_overlaps(LayoutRect{a[0], a[1], a[2], a[3]}, LayoutRect{b[0], b[1], b[2], b[3]}, true))
          << order[i] << " and " << order[j];
    }
  }
}

TEST(FloatLayout, OverlapAndLineSpan) {
  const LayoutRect a{0, 0, 10, 10}, touching{10, 0, 10, 10};
  EXPECT_FALSE(rect_overlaps(a, touching, true));
  EXPECT_TRUE(rect_overlaps(a, touching, false));
  EXPECT_TRUE(rect_overlaps(a, std::nullopt, true));

  FormattingContext fc;
  const LineSpan none = float_line_span(fc, 5, 300);
  EXPECT_EQ((std::array<float, 3>{none.left, none.right, none.left_unfloored}), (std::array<float, 3>{0, 300, 0}));
  fc.left_floats.push_back({0, 0, 40, 20, {}, 1, 0, 0, 40});
  fc.right_floats.push_back({250, 10, 50, 20, {}, 2, 0, 0, 50});
  fc.offset_x = 60;
  const LineSpan nested = float_line_span(fc, 15, 240);
  EXPECT_EQ((std::array<float, 3>{nested.left, nested.right, nested.left_unfloored}),
            (std::array<float, 3>{0, 190, -20}));
  fc.offset_x = 0;
  fc.right_floats.clear();
  fc.right_cache_valid = 0;
  const LineSpan above = float_line_span(fc, 25, 300);
  EXPECT_EQ((std::array<float, 3>{above.left, above.right, above.left_unfloored}), (std::array<float, 3>{0, 300, 0}));
}

// A page whose contexts hold more floats than one run: left and right floats
// of mixed heights with text beside and below them, floats that clear, that
// do not fit and go down, that sit among inline content, that move with a
// collapsed top margin, and a block laid out again at a narrower width.
std::string many_floats_page() {
  std::string page =
      "<!DOCTYPE html><style>.l{float:left;width:30px}.r{float:right;width:25px}.c{clear:both}"
      ".m{margin-top:-6px}p{margin:0}</style><div id=root style='width:300px'>";
  for (int i = 0; i < 40; ++i) {
    const std::string h = std::to_string(4 + (i * 7) % 23);
    page += std::string("<div class=") + (i % 3 == 0 ? "r" : "l") + " style='height:" + h + "px" +
            (i % 11 == 5 ? ";clear:left" : "") + (i % 13 == 7 ? ";width:200px" : "") + "'></div>";
    if (i % 4 == 1) page += "<p>words beside the floats, long enough to wrap over lines " + std::to_string(i) + "</p>";
    if (i % 9 == 2) page += "<p>inline <span class=l style='height:9px'></span> then more text</p>";
    if (i % 10 == 6) {
      page += "<div style='margin-top:12px'><div class=m><div class=r style='height:15px'></div>"
              "<div class=l style='height:5px'></div>text after</div></div>";
    }
  }
  // Floats placed inside a box that a collapsing top margin moves down once
  // they are placed, with lines inside and after it.
  for (const char* margin : {"30px", "12px", "-8px"}) {
    page += std::string("<div><div style='margin-top:") + margin +
            "'><div class=l style='height:12px;width:200px'></div><div class=r style='height:20px'></div>"
            "inner words beside</div></div><p>text after the moved floats, wrapping on</p>";
  }
  page += "<p>a last line</p><div class=c>cleared</div>";
  page += "<div style='width:120px'>";
  for (int i = 0; i < 20; ++i) page += std::string("<span class=") + (i % 2 ? "l" : "r") + " style='height:" +
                                       std::to_string(3 + i % 5) + "px;width:" + std::to_string(10 + i) +
                                       "px'></span>narrow text " + std::to_string(i) + ' ';
  return page + "</div></div>";
}

// Searches over lists of many floats give the plain searches' answers after
// the lists change: floats added, moved down and sideways, and removed.
TEST(FloatLayout, SkippedFloatRunsFollowChangesOfTheLists) {
  FormattingContext runs, plain;
  LayoutCounters with_runs, without;
  without.float_runs = 0;
  const auto add = [&](float x, float y, float w, float h, bool left) {
    for (FormattingContext* fc : {&runs, &plain}) {
      FloatBox f;
      f.x = x, f.y = y, f.width = w, f.height = h;
      f.side = left ? 1 : 2;
      f.serial = fc->next_serial++;
      (left ? fc->left_floats : fc->right_floats).push_back(f);
      fc->left_cache_valid = fc->left_runs_valid = 0;
      fc->right_cache_valid = fc->right_runs_valid = 0;
    }
  };
  for (int i = 0; i < 24; ++i) add(0, static_cast<float>(i * 10), static_cast<float>(60 - i), 10, true);
  for (int i = 0; i < 24; ++i) add(static_cast<float>(260 + i), static_cast<float>(i * 10 + 5), 20, 10, false);
  int step = 0;
  const auto compare = [&] {
    ++step;
    for (float top = -5; top < 420; top += 7) {
      PlacementRequest req;
      req.y = top;
      req.width = 150;
      req.height = 12;
      req.available_width = 300;
      const PlacementResult a = find_float_position_left(runs, with_runs, req);
      const PlacementResult b = find_float_position_left(plain, without, req);
      ASSERT_EQ((std::array<float, 3>{a.x, a.y, a.available_width}),
                (std::array<float, 3>{b.x, b.y, b.available_width}))
          << "step " << step << " at " << top;
      ASSERT_EQ(a.moved, b.moved);
      ASSERT_EQ(a.moved_down, b.moved_down);
    }
    EXPECT_EQ(with_runs.float_visits, without.float_visits);
  };
  compare();
  for (FormattingContext* fc : {&runs, &plain}) shift_floats_placed_since(*fc, 10, 0, 130);
  compare();
  for (FormattingContext* fc : {&runs, &plain}) shift_floats_placed_since(*fc, 30, 15, -60);
  compare();
  for (FormattingContext* fc : {&runs, &plain}) remove_floats_placed_since(*fc, 40);
  compare();
  add(0, 400, 200, 30, true);
  compare();
}

// Every live item's box, and the float visits of the last layout.
std::string float_layout_dump(testing::StyledPage& s, float width) {
  std::array<float, 2> extent{-1, -1};
  s.doc.render_items.layout.float_visits = 0;
  if (!testing::layout_document(s.doc, s.ctx, width, 640, std::nullopt, &extent)) return "limit";
  std::string out = std::to_string(extent[0]) + ' ' + std::to_string(extent[1]) + ' ' +
                    std::to_string(s.doc.render_items.layout.float_visits) + '\n';
  for (std::uint32_t i = 0; i < s.doc.render_items.slots.size(); ++i) {
    const RenderItem& item = s.doc.render_items.slots[i];
    if (!item.live) continue;
    out += std::to_string(i);
    for (const float v : {item.x, item.y, item.width, item.height}) out += ' ' + std::to_string(v);
    out += '\n';
  }
  return out;
}

// The placement searches that pass over runs of floats above their band
// against the ones that read every float: over every page of the layout
// corpora and a page of many floats, at three widths and laid out again,
// every box, the extent and the float visits are the same.
TEST(FloatLayout, SkippedFloatRunsGiveThePlainSearchesOverTheCorpora) {
  const std::filesystem::path dir = std::filesystem::path(QM_SOURCE_DIR) / "folia" / "tests";
  if (!std::filesystem::exists(dir / "layout-corpus")) GTEST_SKIP() << "no corpus under " << dir;
  const std::string ua = corpus_read_file(dir / "layout-corpus" / "ua.css");
  std::vector<std::pair<std::string, std::string>> pages{{"many floats", many_floats_page()}};
  for (const std::filesystem::path& page : corpus_layout_pages(dir)) {
    pages.emplace_back(page.filename().string(), corpus_read_file(page));
  }
  ASSERT_GT(pages.size(), 50u);
  std::size_t with_runs = 0;
  for (const auto& [name, html] : pages) {
    CorpusStyledPage runs, plain;
    for (CorpusStyledPage* p : {&runs, &plain}) {
      p->styled.container.viewport_width = 360;
      p->styled.container.viewport_height = 640;
      p->styled.style(p->cache, html, &ua);
      build_render_tree(p->styled.doc, p->styled.ctx);
    }
    plain.styled.doc.render_items.layout.float_runs = 0;
    for (const float width : {360.0f, 200.0f, 90.0f, 360.0f}) {
      const std::string a = float_layout_dump(runs.styled, width), b = float_layout_dump(plain.styled, width);
      ASSERT_EQ(a, b) << name << " at " << width;
      if (runs.styled.doc.render_items.layout.float_visits > 20 * kFloatRun) ++with_runs;
    }
  }
  EXPECT_GT(with_runs, 3u);
}

}  // namespace
}  // namespace folia
