// What the rendering glue needs of a widget's renderer: the layout, painting,
// pointer handling and colour scheme of one widget document. The renderer
// implements it; tests and the fakebed fake it.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "folia/widget/cursor_document.h"
#include "helper/size_events.h"
#include "remote/flush.h"
#include "remote/renderer_end.h"
#include "widget-sandbox/json/json.h"
#include "wire/paint.h"

namespace folia {
struct CssSelector;
}

namespace helper {

// The most operations one "ops" batch may hold.
inline constexpr std::size_t kOpsLimit = 200000;
// The member of an operation whose list (a canvas's commands) weighs its
// items against kOpsLimit.
inline constexpr std::string_view kCommandListMember = "cmds";

using sandbox::JsonValue;
using remote::GestureClaim;

// One decoded pointer event as the widget document's pointer handler takes it.
struct PointerMessage {
  std::int32_t phase = 0;  // 0 down, 1 move, 2 up, 3 cancel
  std::int32_t pointer_id = 0;
  std::uint8_t flag = 0;  // handed on
  bool mouse = false;
  std::uint32_t value = 0;  // handed on
  std::uint32_t button = 0;
  double x = 0;
  double y = 0;
};

enum class CursorAnswer : std::uint8_t { Pointer, Auto, None };

// The cursor evaluation document (the layout engine's styled-only copy of
// the widget's document); the renderer answers evaluate_cursor with
// folia::cursor_document_query, the pressed and active ids being the hover
// and active states.
using CursorDocument = folia::CursorDocument;

class CanvasTextService;

// The renderer's fields the glue reads and sets.
struct RenderingFields {
  double width = 0;
  double device_pixel_ratio = 1;
  double max_inner_height = 600;
  bool frame_requested = false;  // set by the host's "requestFrame"
  std::array<bool, 2> dirty{};   // paint mode 1 reads the first
  std::uint8_t rect_mark = 0;    // 1: the rectangle list goes with the paint
  std::vector<wire::Rect16> rects;
  std::int32_t layout_count = 0;
  std::int32_t pass_count = 0;
  std::array<std::optional<std::int64_t>, 2> hover_targets;
  std::int32_t hover_index = -1;
  bool frozen_page = false;
  // Set by the host side for the "ops" message it hands over: a batch of
  // this many operations, refused before it was built (0: none).
  std::size_t refused_ops = 0;
};

struct RenderingInit {
  double width = 0;
  double dpr = 1;
  double height = 0;
  double max_inner_height = 600;
  std::shared_ptr<remote::RendererEnd> end;
  std::function<double()> clock_ms;
};

class RenderingState {
 public:
  virtual ~RenderingState() = default;
  virtual std::vector<JsonValue> handle_message(const JsonValue& message) = 0;
  virtual void measured_update(bool flag) = 0;
  virtual std::vector<JsonValue> frame_tick() = 0;
  virtual wire::PaintOutput compose_layers() = 0;
  virtual GestureClaim gesture_probe(double x, double y) = 0;
  virtual std::vector<JsonValue> pointer_input(const PointerMessage& m) = 0;
  virtual std::vector<JsonValue> hover_input(std::int32_t state, std::int32_t id, double x, double y) = 0;
  virtual std::string cursor_at_pointer(bool frozen_page) = 0;
  // Answers whether the applied scheme changed.
  virtual bool set_color_scheme(bool dark) = 0;
  virtual bool applied_dark() const = 0;
  virtual void build_base_style_sheet() = 0;
  virtual void set_canvas_service(std::shared_ptr<CanvasTextService> service) = 0;
  // The ids waiting to go out as one-id messages; the list is emptied.
  virtual std::vector<std::uint32_t> take_pending_ids() = 0;
  virtual std::vector<std::uint32_t> collect_matching_elements(const folia::CssSelector& selector) = 0;
  virtual CursorAnswer evaluate_cursor(CursorDocument& document, std::int64_t hovered, std::int64_t pressed,
                                       std::int64_t active) = 0;
  virtual RenderingFields& fields() = 0;
  virtual remote::RendererFlushState& flush_state() = 0;
  virtual SizeInputs& size_inputs() = 0;
  virtual SizeTracker& size_tracker() = 0;
  // Brings the frame-state inputs up to date; every flush of the glue calls it first.
  virtual void refresh_flush_inputs() = 0;
};

using RenderingStateFactory = std::function<std::unique_ptr<RenderingState>(RenderingInit)>;

}  // namespace helper
