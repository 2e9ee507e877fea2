// The widget document's services that the canvas drawing calls.
#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <string_view>

#include "css/font_metrics.h"

namespace canvas {

struct CanvasContext;

// ascent (x 0.8: hanging), descent (ideographic), three more, em-box ascent
// (top, middle), em-box descent (middle, bottom).
using CanvasFontMetrics = css::FontMetrics;

struct CanvasImageSource {
  std::uint32_t image_handle = 0, canvas_id = 0;
  float width = 0, height = 0;
};

class CanvasHost {
 public:
  virtual ~CanvasHost() = default;
  // Every other canvas of the widget (the one being run is out of the table),
  // read for the pixel and path budgets; never changed.
  virtual void for_each_other_canvas(const std::function<void(std::int64_t node, const CanvasContext&)>& visit) const = 0;
  // 16,777,216 minus the other canvases' pixels.
  virtual std::int64_t pixel_budget(std::uint32_t canvas_id) = 0;
  // 0: no font.
  virtual std::uint32_t font_create(std::string_view font, CanvasFontMetrics& metrics) = 0;
  virtual float text_width(std::uint32_t font, std::string_view utf8) = 0;
  // A canvas answers (0, its id, its size).
  virtual std::optional<CanvasImageSource> image_lookup(std::int64_t node) = 0;
};

}  // namespace canvas
