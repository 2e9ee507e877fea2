// The renderer's side of the widget's input handling: the services the input
// side asks of its renderer (clock, frames, layout, hit testing through the
// layers, dispatch, cursor, fonts and images), and the events port the
// pointer services read the input state through.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "events/gesture_view.h"
#include "events/input_services.h"
#include "events/input_state.h"
#include "helper/rendering_state.h"
#include "renderer/events_port.h"
#include "renderer/renderer.h"

namespace renderer {

// The input side's sample of one pointer message: flag is isPrimary, value
// the modifiers and button the button, both read as signed 32-bit numbers.
events::PointerInput pointer_input_of(const helper::PointerMessage& m);

// The dispatch request of an active pointer: its latest and previous
// positions, its button and modifiers; the pass-through fields carry the
// platform id and the kind bits (kPointerKindMouse, kPointerKindPrimary).
inline constexpr std::int32_t kPointerKindMouse = 1, kPointerKindPrimary = 2;
PointerEventRequest pointer_request_of(const events::PointerRecord& r);

class RendererInputServices final : public events::InputServices {
 public:
  explicit RendererInputServices(Renderer& r) : r_(r) {}

  double now_ms() override;
  void open_input_frame() override;
  void close_input_frame() override;
  document::WidgetDocument* layout() override;
  std::int64_t element_at_point(double x, double y, events::EventOrigin* origin) override;
  void dispatch_pointer_event(std::string_view type, std::int64_t target, const events::PointerRecord& record,
                              int phase, std::vector<JsonValue>& out, events::EventOrigin origin) override;
  void update_pass() override;
  void close_update_frame() override;
  void restyle_after_input() override;
  void set_redraw() override;
  void set_edited_node(std::int64_t id) override;
  std::optional<folia::Matrix2D> layer_transform_at(std::uint64_t layer, double seconds) override;
  void flush_observations(std::vector<JsonValue>& out) override;
  void emit_size_events(std::vector<JsonValue>& out) override;
  void note_press(std::int64_t node, double y, double seconds) override;
  std::string cursor_text() override;
  std::vector<std::string> take_container_diagnostics() override;
  float font_size(std::uint64_t handle) override;
  float text_width(std::string_view text, std::uint64_t font) override;
  shadow::ImageSourceState image_state(std::string_view source) override;
  std::uint32_t gesture_touch_policy(std::int64_t node) override;

 private:
  Renderer& r_;
  std::vector<NameSnapshot> input_frames_;
};

// The events port over the renderer's input state: the delivery filter, the
// record builder and queue, the click count, the gesture pointer's press and
// the hold rule, and the touch-policy view.
class InputEventsPort final : public EventsPort {
 public:
  explicit InputEventsPort(Renderer& r) : r_(r) {}

  void note_touch_start(const TouchStart& touch) override;
  bool event_type_wanted(std::string_view type, std::int64_t target) override;
  sandbox::JsonValue build_pointer_event_record(std::string_view type, std::int64_t target,
                                                const PointerEventFields& fields, double x, double y) override;
  void queue_event_record(bool stopped, sandbox::JsonValue event, std::vector<sandbox::JsonValue>& list,
                          bool default_gate) override;
  std::int32_t click_count() const override;
  // The gesture pointer's press. It is a long-press candidate while the hold
  // rule is still open for a touch and the hand-over flag is set (without it
  // a held press asks for nothing), until its long press has fired once.
  PressRecord pressed() const override;
  // A snapshot of the pointer's record; its long-press flag is not read back.
  PointerTrack* pointer_track(std::int32_t pointer_id) override;
  // Runs the hold rule for the pointer and marks its press fired.
  void arbitrate_gesture(std::int32_t pointer_id, const PressRecord& press,
                         std::vector<sandbox::JsonValue>& list) override;
  const sandbox::GestureTouchView* touch_view() override;

 private:
  Renderer& r_;
  PointerTrack track_;
  std::optional<events::GestureView> view_;
  std::optional<std::pair<std::int32_t, double>> fired_;  // (pointer id, press time) of the fired press
};

}  // namespace renderer
