/*
 * Turns client messages into work on the glue's rendering state. A first byte of kControl picks
 * the control path, whose Open must come before press controls and platform input; other messages
 * are platform messages. Those are decoded, applied and flushed to the renderer's end, and then
 * their events go to the host. A failure recorded on the end is passed on to the glue after the
 * switch, and once the glue has failed later messages are ignored. The sink does no work itself
 * but posts a job per message.
 */
#include "helper/dispatcher.h"

#include <algorithm>
#include <cmath>
#include <string>
#include <utility>

#include "helper/host_side.h"
#include "helper/pointer.h"
#include "wire/decoders.h"
#include "wire/le.h"
#include "wire/message.h"

namespace helper {

namespace {

constexpr double kMaxWidth = 1'048'576;
constexpr double kMinInnerHeight = 50;
constexpr double kMaxInnerHeight = 16'384;
constexpr std::string_view kNotFinite = "a pointer message with a coordinate that is not finite";

// NaN is caught first because std::clamp would hand it back unchanged. Infinity ends at kMaxWidth
// and negative widths at 0.
double clamp_width(double w) { return std::isnan(w) ? 0 : std::clamp(w, 0.0, kMaxWidth); }

// Refreshes the flush inputs before sending, so the events leave together with the state that the
// latest change produced.
void flush(GlueState& glue, const std::vector<JsonValue>& events, wire::PaintOutput* paint = nullptr,
           const remote::ClaimAnswer* claim = nullptr) {
  glue.rendering->refresh_flush_inputs();
  remote::send_renderer_events(*glue.end, glue.rendering->flush_state(), events, nullptr, paint, claim);
}

// The width is held in the fields, the size inputs and the flush state; all three have to change
// together or layout, size events and flushes would disagree.
void set_viewport_width(RenderingState& rs, double width) {
  rs.fields().width = width;
  rs.size_inputs().width = width;
  rs.size_inputs().device_pixel_ratio = rs.fields().device_pixel_ratio;
  rs.flush_state().width = width;
}

// Measures first, then appends the size events to the caller's list, so the flush that follows
// carries them.
void relayout(RenderingState& rs, std::vector<JsonValue>& events) {
  rs.measured_update(true);
  emit_size_events(rs.size_inputs(), rs.size_tracker(), &events);
}

void open(GlueContext& context, GlueState& glue, std::string_view m) {
  // Two header bytes and an eight-byte float make 10. The size is tested first so that the read
  // stays inside the message.
  const bool decoded = m.size() == 10 && std::isfinite(wire::get_f64(m, 2));
  // A second Open is reported as such even when its bytes would not decode.
  if (glue.rendering) return fail_glue(context, glue, "a second Open");
  if (!decoded) return fail_glue(context, glue, "an Open that did not decode");
  // The ratio is known to be finite here; 0 becomes 0.25 and 100 becomes 64.
  const double dpr = std::clamp(wire::get_f64(m, 2), 0.25, 64.0);
  GlueShared& shared = *context.shared;
  std::shared_ptr<sandbox::ClientChannel> client;
  {
    // The channel pointer is copied under the lock. The two callbacks below hold their own copies,
    // so they send without the lock and keep the channel alive.
    std::lock_guard lock(shared.lock);
    client = shared.client;
  }
  auto sink = std::make_shared<remote::OutboundSink>(
      [client](std::string bytes) {
        if (client) client->send(bytes);
      },
      [client](std::string bytes) -> std::optional<std::string> {
        if (!client) return std::nullopt;
        return client->request(bytes);
      });
  glue.end = std::make_shared<remote::RendererEnd>(std::move(sink), glue.caps);
  RenderingInit init;
  init.width = clamp_width(glue.initial_width);
  init.dpr = dpr;
  init.end = glue.end;
  init.clock_ms = context.clock_ms;
  // From here on glue.rendering is set, which is what the other handlers test to see whether Open
  // has happened.
  glue.rendering = context.make_rendering(std::move(init));
  {
    std::lock_guard lock(shared.lock);
    shared.open = true;
  }
  RenderingState& rs = *glue.rendering;
  rs.build_base_style_sheet();
  rs.measured_update(true);
  flush(glue, {});

  // A failure met during the first layout or flush becomes the glue's failure here, before ids or
  // the ready message go out.
  propagate_renderer_failure(context, glue);
  if (!glue_healthy(shared)) return;
  for (std::uint32_t id : rs.take_pending_ids()) remote::send_id_message(*glue.end, wire::kIdMessage, id);
  rs.set_canvas_service(std::make_shared<CanvasTextService>(context.shared, context.font_refill_ask));
  apply_scheme_and_flush(context, glue);
  send_ready_once(context, glue);
}

void canvas_refill(GlueContext& context, GlueState& glue, std::string_view m) {
  // Accepted before Open as well, since the font cache belongs to the shared state and not to the
  // rendering state.
  if (m.size() != 2) return fail_glue(context, glue, "a canvas refill that did not decode");
  css::font_cache_refill(context.shared->fonts);
}

void press_control(GlueContext& context, GlueState& glue, std::uint8_t kind, std::string_view m) {
  if (!glue.rendering) return fail_glue(context, glue, "a press control came before Open");
  if (m.size() != 10) return fail_glue(context, glue, "a press control that did not decode");
  const std::uint64_t id = wire::get_u64(m, 2);
  // Kinds 3 and 4 both forward the held touch events; 3 also marks the touch as released.
  if (kind == 2) release_mouse_press(context, glue, id);
  if (kind == 3) release_touch_press(context, glue, id);
  if (kind == 4) flush_touch_press(context, glue, id);
}

void dispatch_control(GlueContext& context, GlueState& glue, std::string_view m) {
  // A lone control byte yields kind 0, which ends in the default case as a failure.
  const std::uint8_t kind = m.size() >= 2 ? static_cast<std::uint8_t>(m[1]) : 0;
  switch (kind) {
    case 1: return open(context, glue, m);
    case 2:
    case 3:
    case 4: return press_control(context, glue, kind, m);
    case 7: return canvas_refill(context, glue, m);
    default: return fail_glue(context, glue, "a control the widget helper does not take");
  }
}

bool finite(double x, double y) { return std::isfinite(x) && std::isfinite(y); }

void dispatch_platform(GlueContext& context, GlueState& glue, std::string_view m) {
  if (!glue.rendering) return fail_glue(context, glue, "a renderer message came before Open");
  RenderingState& rs = *glue.rendering;
  remote::RendererEnd& end = *glue.end;
  GlueShared& shared = *context.shared;
  const std::uint64_t cap = glue.caps.max_message_bytes();
  const std::uint8_t kind = wire::message_kind(m);

  std::optional<wire::FrameTick> tick;
  std::optional<wire::PointerEvent> pointer;
  std::optional<wire::Hover> hover;
  std::optional<wire::GestureProbe> probe;
  // These four are decoded ahead of the switch because the finite check, the pre-pass and the
  // steps after the switch need them too. The remaining kinds decode inside their own case.
  if (kind == 1) tick = wire::decode_frame_tick(m, cap);
  if (kind == 5) pointer = wire::decode_pointer_event(m, cap);
  if (kind == 6) hover = wire::decode_hover(m, cap);
  if (kind == 8) probe = wire::decode_gesture_probe(m, cap);

  // Coordinates that are not finite would reach the document's dispatch and
  // the host's JSON; such a message is dropped and the glue goes on.
  if ((pointer && !finite(pointer->x, pointer->y)) || (hover && !finite(hover->x, hover->y)) ||
      (probe && !finite(probe->x, probe->y))) {
    send_diagnostic(shared, "renderer-message", kNotFinite);
    return;
  }

  std::uint64_t click_candidate = 0;
  // A paint without a frame step asks for the viewport first and forwards those events, stopping
  // before the paint if the glue fails on the way.
  if (tick && tick->tick == 0 && tick->paint_mode != 0) {
    std::vector<JsonValue> queried = viewport_query(glue);
    propagate_renderer_failure(context, glue);
    if (!glue_healthy(shared)) return;
    forward_events(context, glue, queried);
    if (!glue_healthy(shared)) return;
  }
  // Runs before the document sees the pointer; its result is kept for send_click_report after
  // dispatch.
  if (pointer) click_candidate = pointer_pre_pass(glue, *pointer);

  std::vector<JsonValue> events;
  bool took_frame_request = false;
  // With a failure already on the end the message is not applied, and control drops to the
  // propagation below.
  if (remote::first_failure(end).empty()) {
    bool decoded = false;
    switch (kind) {
      case 1:
        if (tick) {
          decoded = true;
          if (tick->tick == 1) {
            events = rs.frame_tick();
            // Read after the frame step and then cleared, so requests made up to the end of this
            // step give a single frame event.
            took_frame_request = rs.fields().frame_requested;
            rs.fields().frame_requested = false;
          }
          std::optional<wire::PaintOutput> paint;
          // Mode 2 draws regardless, mode 1 only when the first dirty flag is set, and other modes
          // do not draw.
          const bool draw = tick->paint_mode == 2 || (tick->paint_mode == 1 && rs.fields().dirty[0]);
          // The frame step may itself have failed the end, so this is tested again before
          // composing.
          if (remote::first_failure(end).empty() && draw) {
            paint = rs.compose_layers();
            paint->number = tick->frame_number;
            if (rs.fields().rect_mark == 1) paint->rects = rs.fields().rects;
          }
          flush(glue, events, paint ? &*paint : nullptr);
          // What the paint left out goes to the host's diagnostics as well.
          for (JsonValue& v : std::exchange(rs.flush_state().left_out_reports, {})) events.push_back(std::move(v));
        }
        break;
      case 2:
        if (auto d = wire::decode_viewport_width(m, cap)) {
          decoded = true;
          const double w = clamp_width(d->width);
          // Tiny changes skip the relayout: 300.005 after 300 keeps the stored 300. The flush
          // still happens.
          if (std::fabs(w - rs.fields().width) >= 0.01) {
            set_viewport_width(rs, w);
            relayout(rs, events);
          }
          flush(glue, events);
        }
        break;
      case 3:
        if (auto d = wire::decode_maximum_height(m, cap)) {
          decoded = true;
          // NaN is replaced before the clamp, which would let it through. A height of 10 becomes
          // 50 and 20000 becomes 16384.
          const double h = std::isnan(d->height) ? kMinInnerHeight
                                                 : std::clamp(d->height, kMinInnerHeight, kMaxInnerHeight);
          if (h != rs.fields().max_inner_height) {
            rs.fields().max_inner_height = h;
            relayout(rs, events);
          }
          flush(glue, events);
        }
        break;
      case 4:
        if (auto d = wire::decode_colour_scheme(m, cap)) {
          decoded = true;
          // The base style sheet has to be rebuilt before the relayout, which would otherwise
          // measure with the old scheme's sheet.
          if (rs.set_color_scheme(d->dark)) {
            rs.build_base_style_sheet();
            relayout(rs, events);
          }
          flush(glue, events);
        }
        break;
      case 5:
        if (pointer) {
          decoded = true;
          events = rs.pointer_input(PointerMessage{pointer->phase, pointer->pointer_id, pointer->flag, pointer->mouse,
                                                   pointer->value, pointer->button, pointer->x, pointer->y});
          send_pointer_state(glue, events);
        }
        break;
      case 6:
        if (hover) {
          decoded = true;
          events = rs.hover_input(hover->state, hover->pointer_id, hover->x, hover->y);
          send_pointer_state(glue, events);
        }
        break;
      case 7:
        if (wire::decode_hover_reset(m, cap)) {
          decoded = true;
          RenderingFields& f = rs.fields();
          // Compared before the reset wipes both entries; a repaint is marked only if they
          // differed.
          const bool differed = f.hover_targets[0] != f.hover_targets[1];
          f.hover_targets = {};
          f.hover_index = -1;
          if (differed) f.dirty = {true, true};
          flush(glue, events);
        }
        break;
      case 8:
        if (probe) {
          decoded = true;
          const remote::ClaimAnswer answer{probe->probe_id, rs.gesture_probe(probe->x, probe->y)};
          flush(glue, events, nullptr, &answer);
        }
        break;
      default:
        break;
    }
    // Failures are recorded on the renderer's end, not on the glue; the propagation after this
    // block hands them over.
    if (kind == 0) {
      remote::set_first_failure(end, "a platform message of no known kind or version");
    } else if (kind > 8) {
      remote::set_first_failure(end, "a message of kind " + std::to_string(kind) + " where platform input belongs");
    } else if (!decoded) {
      remote::set_first_failure(end, "a platform message that did not decode");
    }
  }

  propagate_renderer_failure(context, glue);
  if (!glue_healthy(shared)) return;
  if (pointer || hover) {
    pointer_completion(context, glue, pointer ? &*pointer : nullptr, hover ? &*hover : nullptr, events);
    if (!glue_healthy(shared)) return;
  }
  send_click_report(context, click_candidate, events);
  // While a touch is pressed, context menu events from a frame step are set aside until a release
  // or flush control. If the release came first, this step uses up the mark and its events take
  // the normal path.
  if (tick && tick->tick == 1 && glue.touch.pressed) {
    if (glue.touch.released) {
      glue.touch.released = false;
    } else {
      for (JsonValue& e : take_context_menu_events(events, "touch")) glue.touch.held.push_back(std::move(e));
    }
  }
  // For a mouse message of phase 0 with button 2, the context menu events wait in the mouse record
  // until release_mouse_press.
  if (pointer && pointer->mouse && pointer->phase == 0 && pointer->button == 2)
    glue.mouse.held = take_context_menu_events(events, "mouse");
  forward_events(context, glue, events);
  // The frame event follows the step's other events; its time is 0 without a clock.
  if (took_frame_request) {
    JsonValue frame = JsonValue::object();
    sandbox::json_set_text(frame, "type", "frame");
    sandbox::json_set_number(frame, "time", context.clock_ms ? context.clock_ms() : 0);
    forward_event(context, glue, frame);
  }
  rehover_if_changed(context, glue);
}

}  // namespace

void dispatch_client_message(GlueContext& context, GlueState& glue, std::string_view message) {
  if (!glue_healthy(*context.shared)) return;
  // The cast matters: where char is signed, 0xFF reads as -1 and would not equal kControl. An
  // empty message takes the platform path.
  if (!message.empty() && static_cast<std::uint8_t>(message[0]) == kControl)
    dispatch_control(context, glue, message);
  else
    dispatch_platform(context, glue, message);
}

// Latches the failure under the lock, drops pending text, cursor document and press records, and
// sends the text after the lock is released.
void fail_glue(GlueContext& context, GlueState& glue, std::string_view text) {
  GlueShared& shared = *context.shared;
  {
    std::lock_guard lock(shared.lock);
    if (shared.failed) return;
    shared.failed = true;
  }
  glue.pending_ready_text.clear();
  glue.cursor_document.reset();
  clear_press_records(glue);
  // The length field counts the shortened text: 5000 bytes go out as length 4096 followed by 4096
  // bytes.
  const std::size_t n = std::min(text.size(), kFailureTextLimit);
  std::string bytes{static_cast<char>(kControl), static_cast<char>(kGlueFailure)};
  wire::put_u32(bytes, static_cast<std::uint32_t>(n));
  bytes.append(text.substr(0, n));
  send_to_client(shared, bytes);
}

void release_mouse_press(GlueContext& context, GlueState& glue, std::uint64_t id) {
  // An id that does not match the current press is ignored, so a late control cannot release a
  // newer press's events.
  if (!glue.mouse.pressed || !glue.mouse.secondary || glue.mouse.id != id) return;
  std::vector<JsonValue> held;
  // Emptying the record before forwarding means a repeated release finds nothing left to send.
  held.swap(glue.mouse.held);
  forward_events(context, glue, held);
}

// Shared by release and flush. After a flush the touch still counts as held, so later frame steps
// go on setting events aside.
static void take_touch(GlueContext& context, GlueState& glue, std::uint64_t id, bool release) {
  if (!glue.touch.pressed || glue.touch.id != id) return;
  if (release) glue.touch.released = true;
  std::vector<JsonValue> held;
  held.swap(glue.touch.held);
  forward_events(context, glue, held);
}

void release_touch_press(GlueContext& context, GlueState& glue, std::uint64_t id) { take_touch(context, glue, id, true); }
void flush_touch_press(GlueContext& context, GlueState& glue, std::uint64_t id) { take_touch(context, glue, id, false); }

// The weak pointer keeps the sink from prolonging the glue's life; messages that arrive after its
// end are dropped. The bytes are copied because the view may not last until the job runs.
std::shared_ptr<std::function<void(std::string_view)>> make_client_message_sink(std::weak_ptr<GlueState> glue) {
  return std::make_shared<std::function<void(std::string_view)>>([glue](std::string_view bytes) {
    std::shared_ptr<GlueState> state = glue.lock();
    if (!state) return;
    post_glue_job(*state, [message = std::string(bytes)](GlueContext& context, GlueState& s) {
      dispatch_client_message(context, s, message);
    });
  });
}

}  // namespace helper
