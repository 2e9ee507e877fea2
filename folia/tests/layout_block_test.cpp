#include <gtest/gtest.h>

#include <algorithm>

#include "folia/tests/layout_fixture.h"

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

TEST(BlockLayout, WidthsAndHeightsWithLimits) {
  BlockFixture f;
  ASSERT_TRUE(f.lay_out(
      "<div style='width:300px'>"
      "<div id=pct style='width:50%;min-width:200px;box-sizing:border-box;padding:10px;height:1px'></div>"
      "<div id=cap style='width:50%;max-width:100px;height:1px'></div>"
      "<div id=ratio style='width:200px;aspect-ratio:2'></div>"
      "<div id=fixed style='height:30px'><div style='height:50px;margin-bottom:10px'></div></div>"
      "<div id=after style='height:1px'></div>"
      "<ol><li id=empty style='line-height:20px'></li></ol></div>"));
  EXPECT_EQ(f.box("pct")[2], 200) << "min-width counts the border box";
  EXPECT_EQ(f.box("cap")[2], 100);
  EXPECT_EQ(f.box("ratio")[3], 100);
  EXPECT_EQ(f.box("fixed")[3], 30);
  EXPECT_EQ(f.top("after") - f.top("fixed"), 30) << "the child's margin stays inside a fixed height";
  EXPECT_EQ(f.box("empty")[3], 20) << "an empty list item takes its line height";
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

}  // namespace
}  // namespace folia
