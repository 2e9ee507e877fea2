// The widget's timers: armed by id under maxTimers, stretched while hidden,
// each expiry a "timer" task.
#include <algorithm>
#include <cmath>

#include "widget-sandbox/engine/widget_engine.h"

namespace sandbox {

// The argument is a JSON array of exactly two items, id and delay in milliseconds; any other
// shape, or an id that is not a number, is ignored without a diagnostic.
void WidgetEngine::arm_timer(std::string_view argument) {
  std::optional<JsonValue> parsed = parse_json_text(argument);
  if (!parsed || !parsed->is_array() || parsed->as_array().size() != 2 || !parsed->as_array()[0].is_number()) return;
  const double first = parsed->as_array()[0].as_number();
  const std::int32_t id = std::isfinite(first) ? saturate_i32(first) : 0;
  const JsonValue& second = parsed->as_array()[1];
  double delay_ms = second.is_number() ? second.as_number() : 0.0;
  // Written as a negated test so that NaN becomes 0 along with negative delays.
  if (!(delay_ms > 0)) delay_ms = 0;
  double delay_s = std::min(delay_ms / 1000.0, 86400.0);
  // While hidden, short delays are lengthened and long ones kept: 0.1 s becomes 1.01 s, but 5 s
  // stays 5 s because 1.5 s is less.
  if (!visible) delay_s = std::max(delay_s, delay_s / 10.0 + 1.0);
  // An id already armed is replaced, and this comes before the limit test so that re-arming still
  // works when the map is full.
  if (auto it = timers.find(id); it != timers.end()) {
    it->second.handle->cancel();
    timers.erase(it);
  } else if (static_cast<std::int64_t>(timers.size()) >= config().max_timers) {
    if (!timer_limit_reported) {
      timer_limit_reported = true;
      report_diagnostic("timer-limit-enforced", "engine refused a timer beyond maxTimers=" +
                                                    std::to_string(config().max_timers) + "; the shim did not stop it");
    }
    return;
  }
  last_timer_delay_s = delay_s;
  TimerRef handle = schedule(delay_s, [](WidgetEngine& e, std::int32_t timer) { e.timer_fired(timer); }, id);
  // No entry is stored for an empty handle, so the code that cancels entries can dereference their
  // handles unchecked.
  if (handle) timers[id] = ArmedTimer{std::move(handle), steady_s() + delay_s, firing_timer};
}

void WidgetEngine::clear_timer(std::int32_t id) {
  auto it = timers.find(id);
  if (it == timers.end()) return;
  it->second.handle->cancel();
  timers.erase(it);
}

void WidgetEngine::timer_fired(std::int32_t id) {
  if (stopped) return;
  // Erased before the task runs, so the script can arm the same id again and the expired timer no
  // longer counts toward the limit.
  timers.erase(id);
  const std::string payload = std::to_string(id);
  if (visible) {
    firing_timer = true;
    run_task("timer", payload);
    firing_timer = false;
    return;
  }
  defer_task("timer", payload);
  // The first expiry while hidden sets the replay one second ahead; later ones share that time
  // while it stays nonzero.
  if (hidden_replay_s == 0) hidden_replay_s = steady_s() + 1.0;
  arm_replay_timer(hidden_replay_s);
}

void WidgetEngine::report_timers() {
  if (stopped) return;
  double next_s = kInfinity;
  bool repeats = false;
  for (const auto& [id, timer] : timers) {
    next_s = std::min(next_s, timer.due_s);
    repeats = repeats || timer.by_timer;
  }
  // The empty test matters at the start: next_s is then infinite while the stored due time is 0,
  // which would otherwise count as a change.
  if (timers.size() == reported_timer_count && (timers.empty() || next_s == reported_timer_due_s) &&
      repeats == reported_timer_repeats)
    return;
  // A timer due before the next publication changes the state again by then
  // (a repeating timer of a few milliseconds would give a line per publication);
  // that a timer arms the next one itself is told once all the same.
  if (!timers.empty() && next_s - steady_s() < kPublishInterval && repeats == reported_timer_repeats) return;
  reported_timer_count = timers.size();
  reported_timer_due_s = next_s;
  reported_timer_repeats = repeats;
  if (timers.empty()) {
    report_diagnostic("timers", "no timer armed");
    return;
  }
  // Rounded up, so 0.2 ms left reads as 1 ms; an overdue timer reads as 0.
  const auto due_ms = static_cast<long long>(std::ceil(std::max(next_s - steady_s(), 0.0) * 1000));
  report_diagnostic("timers", std::to_string(timers.size()) + (timers.size() == 1 ? " timer" : " timers") +
                                  " armed, the next due in " + std::to_string(due_ms) + " ms" +
                                  (repeats ? "; a timer armed one as it ran: it repeats" : ""));
}

}  // namespace sandbox
