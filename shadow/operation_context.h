// What node operations reach beyond the tree; the renderer implements it.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "css/font_metrics.h"
#include "shadow/canvas_side.h"
#include "widget-sandbox/json/json.h"

namespace shadow {

// The image store's answer for a source.
struct ImageSourceState {
  bool known = false;
  std::uint32_t key = 0;
  float width = 0, height = 0;
};

class OperationContext {
 public:
  virtual ~OperationContext() = default;
  virtual CanvasSide& canvas_side() = 0;
  virtual void send_canvas_frames(std::uint32_t canvas, std::int32_t width, std::int32_t height,
                                  const CanvasFrames& frames) = 0;
  virtual void forget_canvas(std::int64_t canvas) = 0;
  virtual void canvas_changed(std::int64_t canvas) = 0;
  // Resets the canvas font cache when it holds more than 64 entries.
  virtual void trim_canvas_font_cache() = 0;
  // 0: no font.
  virtual std::uint32_t canvas_font(std::string_view font, css::FontMetrics& out) = 0;
  virtual float canvas_text_width(std::uint32_t font, std::string_view text) = 0;
  virtual std::vector<std::string> take_interpreter_diagnostics() = 0;
  virtual ImageSourceState image_state(std::string_view source) = 0;
  virtual void forget_resize_observation(std::int64_t id) = 0;
  virtual void set_focused_value(std::int64_t id, std::string_view text) = 0;
  virtual void call_element_method(ShadowDocument&, std::int64_t id, std::string_view method,
                                   const sandbox::JsonValue& args, std::vector<sandbox::JsonValue>& violations) = 0;
  virtual void clear_pointer_states() = 0;
  // Stops the document for good with the detail and the fatal summary.
  virtual void report_limit_violation(ShadowDocument&, std::string_view detail, std::string_view summary) = 0;
};

}  // namespace shadow
