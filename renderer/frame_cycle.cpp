// The frame tick, the measured update and the self-throttle that spaces
// frames out after slow ones.
#include <algorithm>
#include <limits>

#include "events/event_queue.h"
#include "events/focus.h"
#include "events/pointer_input.h"
#include "kelvo-safe/kelvo_meter/fatal.h"
#include "animations/activity.h"
#include "renderer/animation_step.h"
#include "renderer/input.h"
#include "renderer/input_services.h"
#include "renderer/layers/layers.h"
#include "renderer/renderer.h"

namespace renderer {
double Renderer::open_timing_frame() {
  if (core_.timing_depth == std::numeric_limits<std::int32_t>::max()) kelvo::fatal("timing frame depth overflow");
  return core_.timing_depth++ == 0 ? now_ms() / 1000 : 0;
}

std::vector<JsonValue> Renderer::frame_tick() {
  const NameSnapshot names = open_name_frame();
  std::vector<JsonValue> list;
  const bool was_stopped = doc_.frozen;
  const bool was_paint_limited = doc_.paint_limited;
  // A press held for 500 ms that may still become a long press.
  const PressRecord press = events_->pressed();
  if (press.pointer_id >= 0 && !doc_.frozen && !doc_.stopped && press.long_press_candidate &&
      now_ms() >= press.press_time_ms + 500)
    fire_long_press(*this, press, press.pointer_id, list);
  const double now_s = now_ms() / 1000;
  if (now_s < core_.next_allowed_frame_s && now_s - last_input_s_ > 0.25) {
    events::flush_coalesced_events(input_.events, list);
    flush_renderer_events(list);
    close_name_frame(names);
    drop_newly_stopped(was_stopped, was_paint_limited);
    refresh_flush_inputs();
    return list;
  }
  const double start = open_timing_frame();
  if (doc_.render_pending) {
    measured_update(true);
    emit_size_events_into(list);
  }
  events::flush_coalesced_events(input_.events, list);
  // Animation work runs when an animation needs a frame or the wake time has
  // come.
  if (!doc_.frozen && !doc_.paint_limited && !doc_.stopped) {
    if (animation_frame_wanted(now_s) || now_s >= core_.next_wake_time) {
      animation_frame(now_s);
      emit_size_events_into(list);
    }
    // Still needed after this frame: the next tick runs one more, even when the
    // animation has ended by then, so that its final values and events apply.
    animation_frame_owed_ = animation_needs_frame(now_s);
    // A layer whose window runs moves at every frame: the frame composes.
    for (const auto& [node, layer] : core_.layer_map) {
      if (layer.periodic || (layer.window_length > 0 && now_s >= layer.window_start &&
                             now_s < layer.window_start + layer.window_length)) {
        core_.compose_needed = true;
        break;
      }
    }
  }
  flush_renderer_events(list);
  close_timing_frame(start);
  close_name_frame(names);
  drop_newly_stopped(was_stopped, was_paint_limited);
  refresh_flush_inputs();
  return list;
}

void Renderer::measured_update(bool incremental) {
  const bool was_stopped = doc_.frozen;
  const bool was_paint_limited = doc_.paint_limited;
  open_measured_frame(incremental);
  // The update's event work: the focused field follows the new layout.
  events::refresh_edit_state(input_, doc_, *input_services_);
  if (!core_.open_frames.empty()) {
    const OpenFrame f = core_.open_frames.back();
    core_.open_frames.pop_back();
    close_name_frame(f.names);
    close_timing_frame(f.start_s);
  }
  drop_newly_stopped(was_stopped, was_paint_limited);
  refresh_flush_inputs();
}

void Renderer::open_measured_frame(bool incremental) {
  const double start = open_timing_frame();
  const NameSnapshot names = open_name_frame();
  core_.open_frames.push_back({start, names});
  doc_.render_pending = false;
  if (promoted_nodes_need_layers(core_, doc_)) core_.layer_signature = 0;
  const std::int32_t layouts = fields_.layout_count;
  layout_with_limits(incremental);
  if (fields_.layout_count != layouts) rehover_after_layout();
  core_.paint.policy.recount = true;
  animations::run_animation_step(step_, store_, *step_host_);
}

// New geometry under a resting pointer: the hover chain follows what now
// lies under it, as a fresh build would hover it. Events wait for the next
// pointer input.
void Renderer::rehover_after_layout() {
  if (!input_.hover.resting || doc_.frozen || doc_.stopped || !wd_->document) return;
  if (events::press_state_update(doc_, input_services(), 1, false, input_.hover.x, input_.hover.y))
    lay_out_restyled_document();
}

void Renderer::close_timing_frame(double start_s) {
  if (core_.timing_depth == 0) kelvo::fatal("timing frame depth underflow");
  if (--core_.timing_depth != 0) return;
  const double duration = now_ms() / 1000 - start_s;
  const double t = now_ms() / 1000;
  if (core_.first_measured_s < 0) core_.first_measured_s = t;
  if (duration <= 0 || t - core_.first_measured_s < 1.0) return;
  core_.timing_window.emplace_back(t, duration);
  while (!core_.timing_window.empty() && t - core_.timing_window.front().first > 2.0) core_.timing_window.pop_front();
  if (duration <= 0.016) return;
  int slow = 0;
  double total = 0;
  for (const auto& [end, d] : core_.timing_window) {
    if (d > 0.05) ++slow;
    total += d;
  }
  const double factor = slow > 1 && total > 0.2 ? 19.0 : 3.0;
  core_.next_allowed_frame_s = std::max(core_.next_allowed_frame_s, t) + duration * factor;
  ++core_.throttle_count;
}

}  // namespace renderer
