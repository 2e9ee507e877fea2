#include <string>
#include <tuple>
#include <vector>

#include <gtest/gtest.h>

#include "renderer/layers/background_samples.h"
#include "renderer/layers/layers.h"
#include "renderer/tests/renderer_fixture.h"

namespace renderer {
namespace {

using namespace test_support;

// A body holding a shimmer: a 100 x 40 div (node 5) whose twice-as-wide
// gradient slides across it, once every 2 s.
const char* const kShimmerSheet =
    "@keyframes shimmer { from { background-position: 0% 0% } to { background-position: 100% 0% } }";
const char* const kShimmer =
    "width:100px;height:40px;background:linear-gradient(90deg, red, blue) no-repeat;"
    "background-size:200% 100%;animation: shimmer 2s linear infinite";

struct Shimmer {
  Fixture f{1};
  // Elements (id, parent, tag, inline style) under the body (node 3).
  explicit Shimmer(const std::vector<std::tuple<int, int, std::string, std::string>>& elements,
                   const std::string& sheet = kShimmerSheet) {
    f.clock = 100;
    f.ops(page_with_sheet(sheet, elements));
    f.r->frame_tick();
  }
  const LayerMap& layers() { return f.r->core().layer_map; }
  std::size_t layouts() { return static_cast<std::size_t>(f.r->fields().layout_count); }
};

std::size_t count_kind(const std::vector<wire::PaintUnit>& units, folia::PaintKind kind, std::size_t from,
                       std::size_t to) {
  std::size_t n = 0;
  for (std::size_t i = from; i < to && i < units.size(); ++i) n += units[i].kind == static_cast<std::uint8_t>(kind);
  return n;
}

TEST(BackgroundLayers, ASlidingGradientIsRecordedOnceAndMovedByTheCompositor) {
  Shimmer s({{5, 3, "div", kShimmer}});
  ASSERT_EQ(s.layers().size(), 1u);
  const Layer& l = s.layers().at(5);
  EXPECT_TRUE(l.background_position);
  EXPECT_TRUE(l.periodic);
  EXPECT_EQ(l.window_length, 2);
  // The 200 px image moves from the left edge to 100 px left of it, linearly.
  ASSERT_GE(l.samples.size(), 2u);
  EXPECT_FLOAT_EQ(l.samples.front().tx, 0);
  EXPECT_NEAR(l.samples.back().tx, -100, 0.001);
  for (const LayerSample& x : l.samples) EXPECT_EQ(x.ty, 0);
  // The picture is the gradient alone; the layer's clip is its painting area.
  ASSERT_EQ(l.display_list.size(), 1u);
  EXPECT_EQ(l.display_list[0].kind, folia::PaintKind::kLinearGradient);
  EXPECT_TRUE(l.clipped);
  EXPECT_EQ(l.clip_origin, (std::array<float, 2>{12, 8}));  // where the document paints the box
  EXPECT_EQ(l.clip_size, (std::array<float, 2>{100, 40}));
  EXPECT_EQ(l.bounds_size, (std::array<float, 2>{100, 40}));
  const std::uint64_t generation = l.generation;

  const std::size_t layouts = s.layouts();
  s.f.clock = l.window_start * 1000 + 500;  // a quarter: the image 25 px to the left
  s.f.r->frame_tick();
  const wire::PaintOutput p = s.f.r->compose_layers();
  // The root list holds no gradient; the layer's group holds the recorded one.
  std::size_t begin = p.units.size();
  for (std::size_t i = 0; i < p.units.size(); ++i) {
    if (p.units[i].kind == static_cast<std::uint8_t>(folia::PaintKind::kLayerBegin)) begin = i;
  }
  ASSERT_LT(begin, p.units.size());
  ASSERT_GE(begin, 1u);
  EXPECT_EQ(p.units[begin - 1].kind, static_cast<std::uint8_t>(folia::PaintKind::kClipBegin));
  EXPECT_EQ(count_kind(p.units, folia::PaintKind::kLinearGradient, 0, begin), 0u);
  EXPECT_EQ(count_kind(p.units, folia::PaintKind::kLinearGradient, begin, p.units.size()), 1u);
  EXPECT_NEAR(p.units[begin].transform[4], -25, 0.01);

  // Later frames move the same picture: no layout, no new generation, only
  // the group's transform changes.
  s.f.clock += 250;
  s.f.r->frame_tick();
  const wire::PaintOutput q = s.f.r->compose_layers();
  EXPECT_EQ(s.layouts(), layouts);
  EXPECT_EQ(s.layers().at(5).generation, generation);
  ASSERT_EQ(q.units.size(), p.units.size());
  EXPECT_NEAR(q.units[begin].transform[4], -37.5, 0.01);
  EXPECT_TRUE(s.f.r->core().damage_incremental);
  ASSERT_EQ(s.f.r->core().damage_rects.size(), 1u);
  EXPECT_EQ(s.f.r->core().damage_rects[0], (std::array<float, 4>{12, 8, 100, 40}));

  // A rebuild for another reason keeps the samples and their generation.
  s.f.r->core().layer_signature = 0;
  s.f.r->frame_tick();
  ASSERT_TRUE(s.layers().contains(5));
  EXPECT_EQ(s.layers().at(5).generation, generation);
}

TEST(BackgroundLayers, WhatGetsNoBackgroundLayer) {
  struct Case {
    const char* name;
    std::vector<std::tuple<int, int, std::string, std::string>> elements;
    std::string sheet;
  };
  const std::string spin = std::string(kShimmerSheet) + " @keyframes spin { to { transform: rotate(90deg) } }"
                                                        " @keyframes down { to { background-position-y: 10px } }"
                                                        " @keyframes both { to { background-position: 100% 0%;"
                                                        " transform: translateX(5px) } }";
  const std::string shimmer = kShimmer;
  const Case cases[] = {
      {"a child element", {{5, 3, "div", shimmer}, {6, 5, "div", "height:4px"}}, kShimmerSheet},
      {"a border", {{5, 3, "div", shimmer + ";border:1px solid black"}}, kShimmerSheet},
      {"an inline span", {{5, 3, "span", shimmer}}, kShimmerSheet},
      {"a fixed attachment", {{5, 3, "div", shimmer + ";background-attachment:fixed"}}, kShimmerSheet},
      {"the content box as origin", {{5, 3, "div", shimmer + ";background-origin:content-box"}}, kShimmerSheet},
      {"a repeated gradient", {{5, 3, "div", shimmer + ";background-repeat:repeat"}}, kShimmerSheet},
      {"an opacity below 1", {{5, 3, "div", shimmer + ";opacity:0.5"}}, kShimmerSheet},
      {"an ancestor with an effect", {{4, 3, "div", "opacity:0.5"}, {5, 4, "div", shimmer}}, kShimmerSheet},
      {"an ancestor animating its transform",
       {{4, 3, "div", "animation: spin 1s infinite"}, {5, 4, "div", shimmer}},
       spin},
      {"a vertical movement", {{5, 3, "div", "width:100px;height:40px;background:linear-gradient(red, blue) "
                                             "no-repeat;animation: down 1s infinite"}},
       spin},
      {"a transform moving with it", {{5, 3, "div", shimmer + ";animation: both 1s infinite"}}, spin},
  };
  for (const Case& c : cases) {
    Shimmer s(c.elements, c.sheet);
    for (const auto& [node, layer] : s.layers()) EXPECT_FALSE(layer.background_position) << c.name;
    EXPECT_FALSE(s.layers().contains(5)) << c.name;
  }
}

TEST(BackgroundLayers, PositionValuesGiveTheImagesLeftEdge) {
  // A positioning area of 100 x 40 at (8, 8); an image of 200 x 40 drawn at its left edge.
  const BackgroundPlace place{{8, 8, 100, 40}, {8, 8, 200, 40}, ""};
  struct Case {
    const char* text;
    std::optional<float> x;
  };
  const Case cases[] = {
      {"0% 0%", 8},       {"left", 8},           {"  center  top", -42}, {"right 0px", -92}, {"50%", -42},
      {"10px 0", 18},     {"0", 8},              {"7", std::nullopt},     {"10em", std::nullopt},
      {"1% 2% 3%", std::nullopt}, {"", std::nullopt}, {"0% 0.4px", 8}, {"0% 1px", std::nullopt},
  };
  for (const Case& c : cases) EXPECT_EQ(background_position_x(c.text, place), c.x) << c.text;
  EXPECT_EQ(background_position_component("center", 100), 50);
  EXPECT_EQ(background_position_component("50%", 100), 50);
  // No animated value: the base text, and "0% 0%" without one.
  EXPECT_EQ(background_offset_sample(place, {})->tx, 0);
  EXPECT_EQ(background_offset_sample({{8, 8, 100, 40}, {8, 8, 200, 40}, "right"}, {})->tx, -100);
  EXPECT_EQ(background_offset_sample(place, {{"background-position", "0% 0%"}, {"background-position-x", "25%"}})
                ->tx,
            -25);
}

}  // namespace
}  // namespace renderer
