// The canvases of a widget as the client keeps them: each canvas is a bitmap
// of its own size, and every item batch (message 0x47) the renderer sends for
// it draws its records onto that bitmap in order (reset, fill, stroke, clear,
// text, image, put image data), so that a paint's canvas picture unit can
// show it. Test tool only.
//
// Record fields by item field: bit 0 the text; bit 1 evenodd; bit 2 the paint
// (kind solid, linear, radial or conic; colour bytes r, g, b, a; gradient
// geometry; stops); bit 3 the transform; bits 4 to 9 line width, cap, join,
// miter limit, dash list and dash offset; bit 10 global alpha; bit 11 the
// composite operation; bits 12 to 15 the shadow; bit 16 the clip (paths and
// evenodd bytes); bit 17 the font; bit 18 the path (device space); bits 19 to
// 22 text x, y, scale x and offset x; bit 23 stroked text; bits 24 to 33 the
// image source and rectangles; bit 34 image smoothing (clear when set); bit 35
// the put pixels (RGBA); bits 36 and 37 their width and height.
#pragma once

#include <array>
#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "tools/paint_png/paint_png.h"
#include "wire/items.h"

namespace paint_png {

class CanvasPictures {
 public:
  // Applies one 0x47 message; false with the reason when it does not read
  // (nothing is drawn then). Records the tool cannot draw are counted in report.
  bool apply(std::string_view message, const DrawOptions& options, std::string& error);
  // The bitmap of a canvas id, null for a canvas never sent.
  cairo_surface_t* picture(std::uint32_t canvas) const;
  DrawReport report;

 private:
  std::map<std::uint32_t, Surface> canvases_;
};

}  // namespace paint_png
