// A frame composed from layers draws the same picture as the document
// painted again with its animated values applied.
#include <gtest/gtest.h>

#include "renderer/tests/renderer_fixture.h"
#include "tools/paint_png/paint_png.h"

namespace {

using renderer::test_support::Fixture;

const char* const kShimmerPage =
    R"([{"op":"el","id":3,"tag":"body","adopt":"body"},{"op":"el","id":4,"tag":"style"},)"
    R"({"op":"css","id":4,"text":"@keyframes shimmer { from { background-position: 0% 0% } )"
    R"(to { background-position: 100% 0% } }"},{"op":"ins","id":4,"parent":3},)"
    R"({"op":"el","id":5,"tag":"div","attrs":[["style","width:100px;height:40px;)"
    R"(background:linear-gradient(90deg, red, yellow 40%, blue) no-repeat;background-size:200% 100%;)"
    R"(animation: shimmer 2s linear infinite"]]},{"op":"ins","id":5,"parent":3}])";

paint_png::Surface draw(Fixture& f) {
  const wire::PaintOutput out = f.r->compose_layers();
  paint_png::Surface s = paint_png::make_surface(320, 60, 1);
  const paint_png::DrawReport report = paint_png::draw_units(s.get(), out.units, paint_png::DrawOptions{});
  EXPECT_EQ(report.text(), "all drawn");
  return s;
}

TEST(LayerPixels, AMovedBackgroundLayerDrawsWhatTheDocumentWouldPaint) {
  Fixture layered(1), painted(1);
  painted.r->core().layers_enabled = false;
  for (Fixture* f : {&layered, &painted}) {
    f->clock = 100;
    f->ops(kShimmerPage);
    f->r->frame_tick();
  }
  ASSERT_EQ(layered.r->core().layer_map.size(), 1u);
  ASSERT_TRUE(layered.r->core().layer_map.begin()->second.background_position);
  ASSERT_TRUE(painted.r->core().layer_map.empty());
  const double start = layered.r->core().layer_map.begin()->second.window_start * 1000;
  for (const double at : {300.0, 900.0, 1700.0}) {
    for (Fixture* f : {&layered, &painted}) {
      f->clock = start + at;
      f->r->frame_tick();
    }
    const paint_png::Surface a = draw(layered), b = draw(painted);
    const paint_png::Comparison c = paint_png::compare(b.get(), a.get(), 3);
    ASSERT_TRUE(c.same_size);
    EXPECT_EQ(c.within, c.pixels) << at;

  }
}

}  // namespace
