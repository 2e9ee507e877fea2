// An operation context and a canvas side that log every call as one line.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "cstd/cstd.h"

#include "shadow/operation_context.h"
#include "shadow/shadow_tree.h"

namespace shadow::testing {

inline std::string quote_text(std::string_view text) { return cstd::cstd_quote_text(text); }

// Sizes follow the interpreter's rule (sides clamped to 0..8,192, a size taken
// only within the pixel budget); one frame for each creation, resize and run
// of a non-empty command list.
class PlainCanvasSide : public CanvasSide {
 public:
  explicit PlainCanvasSide(std::vector<std::string>& calls) : calls_(calls) {}
  CanvasState create(std::uint32_t id, std::int32_t width, std::int32_t height, CanvasContext&) override;
  CanvasFrames initial_frames(const CanvasState&) override;
  void resize(CanvasState&, CanvasContext&, std::int32_t width, std::int32_t height, CanvasFrames& out) override;
  void run(CanvasState&, CanvasContext&, const JsonValue* commands, CanvasFrames& out) override;

 private:
  std::vector<std::string>& calls_;
};

class PlainOperationContext : public OperationContext {
 public:
  std::vector<std::string> calls;

  CanvasSide& canvas_side() override { return side_; }
  void send_canvas_frames(std::uint32_t canvas, std::int32_t width, std::int32_t height,
                          const CanvasFrames& frames) override;
  void forget_canvas(std::int64_t canvas) override;
  void canvas_changed(std::int64_t canvas) override;
  void trim_canvas_font_cache() override {}
  std::uint32_t canvas_font(std::string_view font, css::FontMetrics& out) override;
  float canvas_text_width(std::uint32_t font, std::string_view text) override;
  std::vector<std::string> take_interpreter_diagnostics() override { return {}; }
  ImageSourceState image_state(std::string_view source) override;
  void forget_resize_observation(std::int64_t id) override;
  void set_focused_value(std::int64_t id, std::string_view text) override;
  void call_element_method(ShadowDocument&, std::int64_t id, std::string_view method, const JsonValue& args,
                           std::vector<JsonValue>& violations) override;
  void clear_pointer_states() override;
  void report_limit_violation(ShadowDocument&, std::string_view detail, std::string_view summary) override;

 private:
  PlainCanvasSide side_{calls};
};

}  // namespace shadow::testing
