// Renderer fixtures drawn to pictures: the composed frame on a surface and
// a page of ops with one style sheet, for the picture tests of the renderer.
#pragma once

#include <string>

#include <gtest/gtest.h>

#include "renderer/tests/renderer_fixture.h"
#include "tools/paint_png/paint_png.h"

namespace paint_png::test_support {

// The composed frame drawn onto a 320 px wide surface.
inline Surface draw(renderer::test_support::Fixture& f, int height = 60) {
  const wire::PaintOutput out = f.r->compose_layers();
  Surface s = make_surface(320, height, 1);
  DrawOptions options;
  // Every canvas shows one blank bitmap: its box, border and layer are what is compared.
  static const Surface blank = make_surface(1, 1, 1);
  options.canvas = [](std::uint32_t) { return blank.get(); };
  // Text is drawn as the test font's boxes at the sizes the client opened.
  options.font_size = [&f](std::uint32_t font) { return f.client.font_size(font); };
  const DrawReport report = draw_units(s.get(), out.units, options);
  EXPECT_EQ(report.text(), "all drawn");
  return s;
}

// Ops of a body (node 3) with a style sheet (node 4), then `elements`.
inline std::string sheet_page(const std::string& sheet, const std::string& elements) {
  return R"([{"op":"el","id":3,"tag":"body","adopt":"body"},{"op":"el","id":4,"tag":"style"},)"
         R"({"op":"css","id":4,"text":")" +
         renderer::test_support::quoted(sheet) + R"("},{"op":"ins","id":4,"parent":3},)" + elements + "]";
}

}  // namespace paint_png::test_support
