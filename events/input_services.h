// What the input side asks of the renderer that holds it: the clock, the
// measured frames and update passes, the laid-out document and hit testing,
// the pointer dispatch, and the container's cursor, fonts and images.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "document/widget_document.h"
#include "events/input_state.h"
#include "folia/hit/hit_test.h"
#include "shadow/operation_context.h"

namespace events {

class InputServices {
 public:
  virtual ~InputServices() = default;
  virtual double now_ms() = 0;               // the injected clock, else monotonic
  virtual void open_input_frame() = 0;       // nesting depth and name snapshot
  virtual void close_input_frame() = 0;      // the name check with that snapshot
  virtual document::WidgetDocument* layout() = 0;  // null: no document laid out
  // The topmost node at the point (0 for none), with the origin of its target.
  virtual std::int64_t element_at_point(double x, double y, EventOrigin* origin) = 0;
  // The wanted check first, then the record from the pointer record, queued with its gate.
  virtual void dispatch_pointer_event(std::string_view type, std::int64_t target, const PointerRecord&, int phase,
                                      std::vector<JsonValue>& out, EventOrigin origin) = 0;
  virtual void update_pass() = 0;          // the renderer's update pass, patching allowed
  virtual void close_update_frame() = 0;   // innermost measured frame: names, then time
  virtual void restyle_after_input() = 0;
  virtual void set_redraw() = 0;           // the two redraw flags
  virtual void set_edited_node(std::int64_t id) = 0;  // the node the markup treats as edited in place
  virtual std::optional<folia::Matrix2D> layer_transform_at(std::uint64_t layer, double seconds) = 0;
  virtual void flush_observations(std::vector<JsonValue>& out) = 0;  // resize and violation records
  virtual void emit_size_events(std::vector<JsonValue>& out) = 0;
  virtual void note_press(std::int64_t node, double y, double seconds) = 0;  // the size events' last press
  virtual std::string cursor_text() = 0;   // the container's cursor text
  virtual std::vector<std::string> take_container_diagnostics() = 0;
  virtual float font_size(std::uint64_t handle) = 0;  // 0 when unknown
  virtual float text_width(std::string_view text, std::uint64_t font) = 0;
  virtual shadow::ImageSourceState image_state(std::string_view source) = 0;  // refusals queued as diagnostics
  virtual std::uint32_t gesture_touch_policy(std::int64_t node) = 0;  // packed claims: bit 0 x, 8-15 y, 16-23 hold
};

}  // namespace events
