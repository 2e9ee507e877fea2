/*
 * Connects the input handling to the renderer in both directions. Pointer and hover messages are
 * converted, stamped as the latest input and handed to the events code, which is given the
 * services for frames, layout, hit tests, dispatch and redraws. The dispatch service passes a
 * request to the renderer's dispatch function, which goes through the events port, and the port
 * builds the record and queues it in the shared input state. Open frames are kept on stacks, so a
 * close ends the latest one still open.
 */
#include "renderer/input_services.h"

#include <bit>

#include "document/document_entry.h"
#include "document/fonts.h"
#include "document/paint_state.h"
#include "events/event_queue.h"
#include "events/event_records.h"
#include "events/hover.h"
#include "events/pointer_input.h"
#include "renderer/animation_step.h"
#include "renderer/input.h"

namespace renderer {

events::PointerInput pointer_input_of(const helper::PointerMessage& m) {
  events::PointerInput p;
  p.phase = m.phase;
  p.x = m.x;
  p.y = m.y;
  p.pointer_id = m.pointer_id;
  p.is_primary = m.flag != 0;
  p.is_mouse = m.mouse;
  // The casts keep the bits, so 0xFFFFFFFF arrives as -1.
  p.modifiers = std::bit_cast<std::int32_t>(m.value);
  p.button = std::bit_cast<std::int32_t>(m.button);
  return p;
}

PointerEventRequest pointer_request_of(const events::PointerRecord& r) {
  PointerEventRequest q;
  // The names shift by one here: the record's last position is the request's current one, and the
  // record's prev is the request's last. Swapping them would reverse the movement reported for
  // moves.
  q.x = r.last_x;
  q.y = r.last_y;
  q.last_x = r.prev_x;
  q.last_y = r.prev_y;
  q.button = r.button;
  q.pointer_id = r.pointer_id;
  // A primary mouse gives 3, a primary touch 2; build_pointer_event_record splits the bits again.
  q.pointer_kind = (r.mouse_like ? kPointerKindMouse : 0) | (r.is_primary ? kPointerKindPrimary : 0);
  q.modifiers = r.modifiers;
  // A mouse-like pointer produces no touch events; the press of a touch is
  // the one whose default action the script may still prevent.
  q.from_touch = r.mouse_like;
  q.default_action = !r.mouse_like;
  return q;
}

// The services.

double RendererInputServices::now_ms() { return r_.now_ms(); }

// Input frames may nest; an open pushes the snapshot that its matching close takes off again.
void RendererInputServices::open_input_frame() { input_frames_.push_back(r_.open_name_frame()); }

void RendererInputServices::close_input_frame() {
  if (input_frames_.empty()) return;
  // Copied, not referenced, since the pop destroys the stored snapshot.
  const NameSnapshot s = input_frames_.back();
  input_frames_.pop_back();
  r_.close_name_frame(s);
}

// Null while there is no document, which callers have to expect.
document::WidgetDocument* RendererInputServices::layout() { return r_.wd_->document ? r_.wd_.get() : nullptr; }

std::int64_t RendererInputServices::element_at_point(double x, double y, events::EventOrigin* origin) {
  const std::int64_t node = hit_test_point(r_, x, y);
  // A miss resets the caller's origin to the default instead of leaving the old value.
  if (origin != nullptr) *origin = node != 0 ? events::node_event_origin(*this, node) : events::EventOrigin{};
  return node;
}

void RendererInputServices::dispatch_pointer_event(std::string_view type, std::int64_t target,
                                                   const events::PointerRecord& record, int phase,
                                                   std::vector<JsonValue>& out, events::EventOrigin origin) {
  // The phase serves as the mode, so 1 fills in movement and 2 or above clears the buttons.
  renderer::dispatch_pointer_event(r_, type, target, pointer_request_of(record), phase, out, origin.x, origin.y);
}

void RendererInputServices::update_pass() { r_.open_measured_frame(true); }

void RendererInputServices::close_update_frame() {
  if (r_.core_.open_frames.empty()) return;
  // Copied because both closes below need it after the pop; the name frame closes before the
  // timing frame.
  const OpenFrame f = r_.core_.open_frames.back();
  r_.core_.open_frames.pop_back();
  r_.close_name_frame(f.names);
  r_.close_timing_frame(f.start_s);
}

void RendererInputServices::restyle_after_input() {
  // The press and hover updates restyle the laid-out document themselves;
  // the animation step then reads the new declarations (a :hover or :active
  // rule starts its transitions and animations in this frame), and the page
  // is painted again with the focused field kept in place.
  r_.edited_node_ = r_.input_.events.edit.focused_id;
  // A state that changed a size, a display or a generated box is laid out
  // before the frame is drawn and before the next hit test.
  r_.lay_out_restyled_document();
  animations::run_animation_step(r_.step_, r_.store_, *r_.step_host_);
  set_redraw();
}

// Both redraw flags, and the composition they stand for: a frame in paint
// mode 1 draws the input's change.
void RendererInputServices::set_redraw() {
  r_.fields_.dirty = {true, true};
  r_.core_.compose_needed = true;
}

void RendererInputServices::set_edited_node(std::int64_t id) { r_.edited_node_ = id; }

// Gives no transform when the compositor list has no entry for the layer, which differs from an
// entry without samples.
std::optional<folia::Matrix2D> RendererInputServices::layer_transform_at(std::uint64_t layer, double seconds) {
  // The state the compositor draws the layer's picture with at that time.
  for (const CompositorEntry& e : r_.core_.compositor_list) {
    if (e.node != layer) continue;
    std::optional<LayerSample> s = layer_sample_at(r_.core_, layer, seconds);
    // With no sample for this time the entry's first stored one stands in, and with none stored
    // the default LayerSample does.
    if (!s && !e.samples.empty()) s = e.samples.front();
    const LayerSample v = s.value_or(LayerSample{});
    return folia::Matrix2D{v.a, v.b, v.c, v.d, v.tx, v.ty};
  }
  return std::nullopt;
}

void RendererInputServices::flush_observations(std::vector<JsonValue>& out) { r_.flush_renderer_events(out); }

void RendererInputServices::emit_size_events(std::vector<JsonValue>& out) { r_.emit_size_events_into(out); }

void RendererInputServices::note_press(std::int64_t node, double y, double seconds) {
  r_.last_press_ = {static_cast<std::uint64_t>(node), y, seconds};
}

std::string RendererInputServices::cursor_text() { return r_.wd_->container.paint.cursor_text; }

std::vector<std::string> RendererInputServices::take_container_diagnostics() {
  return document::services_take_diagnostics(r_.wd_->container);
}

float RendererInputServices::font_size(std::uint64_t handle) {
  const auto it = r_.wd_->container.handles.find(handle);
  // An unknown handle gives a size of 0 instead of failing.
  return it == r_.wd_->container.handles.end() ? 0 : it->second.size;
}

float RendererInputServices::text_width(std::string_view text, std::uint64_t font) {
  return document::font_text_width(r_.wd_->container, text, font);
}

shadow::ImageSourceState RendererInputServices::image_state(std::string_view source) {
  const document::ImageState s = document::services_image_state(r_.wd_->container, source);
  return {s.known, s.key, s.width, s.height};
}

std::uint32_t RendererInputServices::gesture_touch_policy(std::int64_t node) {
  const events::GestureView view(r_.doc_, r_.input_.events.prevented_keys, layout());
  return sandbox::gesture_touch_policy(view, node);
}

// The events port.

void InputEventsPort::note_touch_start(const TouchStart& touch) {
  // Position and pointer id are filled in; the remaining fields keep their defaults.
  events::PointerInput p;
  p.x = touch.x;
  p.y = touch.y;
  p.pointer_id = touch.pointer_id;
  events::note_touch_start(r_.input_, p);
}

bool InputEventsPort::event_type_wanted(std::string_view type, std::int64_t) {
  return events::event_type_wanted(r_.input_.events, type);
}

sandbox::JsonValue InputEventsPort::build_pointer_event_record(std::string_view type, std::int64_t target,
                                                               const PointerEventFields& f, double x, double y) {
  events::PointerEventInput in;
  in.client_x = f.client_x;
  in.client_y = f.client_y;
  in.movement_x = f.movement_x;
  in.movement_y = f.movement_y;
  // The pointer id doubles as the touch identifier, so a pointer keeps the same identifier across
  // its events.
  in.touch_identifier = f.pointer_id;
  in.button = f.button;
  in.buttons = f.buttons;
  in.modifiers = f.modifiers;
  in.detail = f.detail;
  in.is_mouse = (f.pointer_kind & kPointerKindMouse) != 0;
  in.is_primary = (f.pointer_kind & kPointerKindPrimary) != 0;
  return events::build_pointer_event_record(r_.doc_, type, target, in,
                                            {static_cast<float>(x), static_cast<float>(y)});
}

void InputEventsPort::queue_event_record(bool stopped, sandbox::JsonValue event, std::vector<sandbox::JsonValue>& list,
                                         bool default_gate) {
  events::queue_event_record(r_.input_.events, stopped, std::move(event), list, default_gate);
}

std::int32_t InputEventsPort::click_count() const { return r_.input_.click_count; }

// Returns a default record when no gesture pointer is set, its progress is 2, or it has no entry
// in the pointer states.
PressRecord InputEventsPort::pressed() const {
  const events::InputState& in = r_.input_;
  const events::GestureState& g = in.gesture;
  PressRecord p;
  if (g.gesture_pointer < 0 || g.progress == 2 || !in.events.pointer_states.contains(g.gesture_pointer)) return p;
  p.pointer_id = g.gesture_pointer;
  p.press_time_ms = g.down_time;
  // Id and press time both have to match: after pointer 3 fired for a press at 1000, its next
  // press at 2500 is open again.
  const bool fired = fired_ && fired_->first == g.gesture_pointer && fired_->second == g.down_time;
  p.long_press_candidate = in.hand_over && g.owner == events::kUndecided && g.mouse == 0 && !fired;
  // The hold rule itself delivers the widget's "contextmenu".
  p.context_menu = false;
  // With the context menu off and this on, fire_long_press skips its own contextmenu event and
  // goes straight to arbitration.
  p.arbitrate = true;
  return p;
}

// The result points at track_, so it holds until the next successful call, whichever pointer that
// call asks for.
PointerTrack* InputEventsPort::pointer_track(std::int32_t pointer_id) {
  const auto it = r_.input_.events.pointer_states.find(pointer_id);
  if (it == r_.input_.events.pointer_states.end()) return nullptr;
  const events::PointerRecord& rec = it->second;
  track_ = {};
  // The capture target takes precedence; when it is 0, the element the press went down on is used.
  track_.target = rec.capture_target != 0 ? rec.capture_target : rec.down_target;
  track_.request = pointer_request_of(rec);
  track_.long_press = rec.held;
  return &track_;
}

void InputEventsPort::arbitrate_gesture(std::int32_t pointer_id, const PressRecord& press,
                                        std::vector<sandbox::JsonValue>& list) {
  // Recorded before the rule runs, so pressed() already sees this press as fired if it is asked
  // meanwhile.
  fired_ = {pointer_id, press.press_time_ms};
  events::arbitrate_gesture(r_.input_, r_.doc_, r_.input_services(), pointer_id, list);
}

const sandbox::GestureTouchView* InputEventsPort::touch_view() {
  // Emplacing destroys the previous view, so a pointer from an earlier call must not be kept.
  view_.emplace(r_.doc_, r_.input_.events.prevented_keys, r_.input_services().layout());
  return &*view_;
}

// The seam's pointer and hover input and the cursor.

std::vector<JsonValue> Renderer::pointer_input(const helper::PointerMessage& m) {
  if (session_failed()) return {};
  // The clock gives milliseconds; the last input time is kept in seconds.
  set_last_input_s(now_ms() / 1000);
  std::vector<JsonValue> list = events::handle_pointer_input(input_, doc_, input_services(), pointer_input_of(m));
  // Comes after the handling, so the flush inputs reflect what this message changed.
  refresh_flush_inputs();
  return list;
}

std::vector<JsonValue> Renderer::hover_input(std::int32_t state, std::int32_t modifiers, double x, double y) {
  if (session_failed()) return {};
  set_last_input_s(now_ms() / 1000);
  events::HoverInput h;
  h.left = state;
  h.x = x;
  h.y = y;
  h.modifiers = modifiers;
  std::vector<JsonValue> list = events::handle_hover_input(input_, doc_, input_services(), h);
  refresh_flush_inputs();
  return list;
}

std::string Renderer::cursor_at_pointer(bool frozen_page) {
  // A frozen page gets the default cursor without a hover lookup.
  if (frozen_page) return "auto";
  return events::hover_cursor(doc_, input_services());
}

}  // namespace renderer
