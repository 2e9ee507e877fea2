/*
 * Implements the operation context and its canvas side without drawing: sizes are worked out for
 * real, frames are empty items that can only be counted, and calls become lines of text. The
 * canvas side holds a reference to the context's own calls vector, so both write into one log and
 * a test can check the order between them. Fonts, text widths and image states return zero or
 * default answers.
 */
#include "shadow/testing/plain_context.h"

#include <algorithm>

#include "shadow/node_ops.h"
#include "shadow/testing/renderer_standins.h"

namespace shadow::testing {

namespace {

std::string size_text(std::int32_t width, std::int32_t height) {
  return std::to_string(width) + 'x' + std::to_string(height);
}

// Clamps both sides, then takes the new size as a pair or not at all. A request for 10000x150
// becomes 8192x150, while 4096x2048 with no budget left keeps the old size, which for a new canvas
// is 0x0.
void apply_size(CanvasState& state, CanvasContext& context, std::int32_t width, std::int32_t height) {
  width = std::clamp(width, 0, kCanvasSideLimit);
  height = std::clamp(height, 0, kCanvasSideLimit);
  std::int64_t limit = std::min(kCanvasPixelTotal, context.canvas_pixel_budget(state.number));
  if (std::int64_t{width} * height <= limit) {
    state.width = width;
    state.height = height;
  }
}

}  // namespace

CanvasState PlainCanvasSide::create(std::uint32_t id, std::int32_t width, std::int32_t height,
                                    CanvasContext& context) {
  CanvasState state;
  // Must come before apply_size, which asks for the budget under this number.
  state.number = id;
  apply_size(state, context, width, height);
  calls_.push_back("canvas-create " + std::to_string(id) + ' ' + size_text(state.width, state.height));
  return state;
}

// Not logged here; the frame shows up in the count that send_canvas_frames writes.
CanvasFrames PlainCanvasSide::initial_frames(const CanvasState&) {
  CanvasFrames out;
  out.push_back(wire::BatchItem{});
  return out;
}

void PlainCanvasSide::resize(CanvasState& state, CanvasContext& context, std::int32_t width, std::int32_t height,
                             CanvasFrames& out) {
  apply_size(state, context, width, height);
  // Logs the size the state ends up with, not the one asked for, so a refused resize repeats the
  // old size. The frame below is added in that case too.
  calls_.push_back("canvas-resize " + std::to_string(state.number) + ' ' + size_text(state.width, state.height));
  out.push_back(wire::BatchItem{});
}

void PlainCanvasSide::run(CanvasState& state, CanvasContext& context, const JsonValue* commands, CanvasFrames& out) {
  calls_.push_back("canvas-run " + std::to_string(state.number));
  const JsonValue::Array* list = commands ? commands->if_array() : nullptr;
  // The run is already logged, but an empty or absent list adds no frame.
  if (!list || list->empty()) return;
  for (const JsonValue& command : *list) {
    const JsonValue::Array* c = command.if_array();
    // Only commands of the form [x, "drawImage", {"n": id}] are looked at; the first element is
    // not read. Others are passed over, yet a list made up of them still gives the one frame at
    // the end.
    if (!c || c->size() < 3 || (*c)[1] != JsonValue("drawImage") || !(*c)[2].is_object()) continue;
    const JsonValue* n = sandbox::json_object_get((*c)[2], "n");
    if (!n || !n->is_number()) continue;
    std::int64_t source = node_id_from_json(n);
    // Resolving may call back into the context, so an image-state line can appear in the log just
    // before the draw-image line.
    ImageSource image = context.resolve_image_source(source);
    if (image.found) {
      calls_.push_back("draw-image " + std::to_string(source) + " found " + sandbox::json_write_number(image.width) +
                       'x' + sandbox::json_write_number(image.height));
    } else {
      calls_.push_back("draw-image " + std::to_string(source) + " missing");
    }
  }
  out.push_back(wire::BatchItem{});
}

void PlainOperationContext::send_canvas_frames(std::uint32_t canvas, std::int32_t width, std::int32_t height,
                                               const CanvasFrames& frames) {
  calls.push_back("canvas-frames " + std::to_string(canvas) + ' ' + size_text(width, height) + ' ' +
                  std::to_string(frames.size()));
}

void PlainOperationContext::forget_canvas(std::int64_t canvas) {
  calls.push_back("forget-canvas " + std::to_string(canvas));
}

void PlainOperationContext::canvas_changed(std::int64_t canvas) {
  calls.push_back("canvas-changed " + std::to_string(canvas));
}

// The metrics are left as the caller passed them, and 0 is the font number that later text-width
// lines show.
std::uint32_t PlainOperationContext::canvas_font(std::string_view font, css::FontMetrics&) {
  calls.push_back("canvas-font " + quote_text(font));
  return 0;
}

float PlainOperationContext::canvas_text_width(std::uint32_t font, std::string_view text) {
  calls.push_back("text-width " + std::to_string(font) + ' ' + quote_text(text));
  return 0;
}

ImageSourceState PlainOperationContext::image_state(std::string_view source) {
  calls.push_back("image-state " + quote_text(source));
  return {};
}

void PlainOperationContext::forget_resize_observation(std::int64_t id) {
  calls.push_back("forget-resize " + std::to_string(id));
}

void PlainOperationContext::set_focused_value(std::int64_t id, std::string_view text) {
  calls.push_back("focused-value " + std::to_string(id) + ' ' + quote_text(text));
}

void PlainOperationContext::call_element_method(ShadowDocument&, std::int64_t id, std::string_view method,
                                                const JsonValue& args, std::vector<JsonValue>&) {
  calls.push_back("method " + std::to_string(id) + ' ' + std::string(method) + ' ' + sandbox::json_to_string(args));
}

void PlainOperationContext::clear_pointer_states() { calls.push_back("clear-pointers"); }

void PlainOperationContext::report_limit_violation(ShadowDocument& document, std::string_view detail,
                                                   std::string_view summary) {
  calls.push_back("limit " + quote_text(detail) + ' ' + quote_text(summary));
  // The qualified name is needed, since the member of the same name would hide the free function.
  // Logging first puts the limit line before the clear-pointers line that the callback adds.
  testing::report_limit_violation(document, detail, summary, [this] { clear_pointer_states(); });
}

}  // namespace shadow::testing
