/*
 * Holds the engine's number conversions, its construction and teardown, delayed jobs, and the
 * runtime state that forwards host calls to the engine. EngineRuntime owns the engine through a
 * shared pointer, which lets scheduled jobs keep weak references and do nothing once it is gone.
 * Construction copies the starting state from the launch configuration; booting is a separate
 * call.
 */
#include "widget-sandbox/engine/widget_engine.h"

#include <cmath>

namespace sandbox {

std::int32_t saturate_i32(double x) {
  if (std::isnan(x)) return 0;
  const double t = std::trunc(x);
  // Tested before the cast, which is undefined out of range: 3e9 gives 2147483647, and 2.9 passes
  // through as 2.
  if (t >= 2147483647.0) return 2147483647;
  if (t <= -2147483648.0) return -2147483647 - 1;
  return static_cast<std::int32_t>(t);
}

// For "  -42px" the result is -42 and `rest` is 5; a lone "-" gives 0 with `rest` 1.
std::int32_t lenient_decimal(std::string_view text, std::size_t* rest) {
  std::size_t i = 0;
  while (i < text.size() && (text[i] == ' ' || (text[i] >= 9 && text[i] <= 13))) ++i;
  bool negative = false;
  if (i < text.size() && (text[i] == '+' || text[i] == '-')) negative = text[i++] == '-';
  std::int64_t value = 0;
  while (i < text.size() && text[i] >= '0' && text[i] <= '9') {
    // Past the 32-bit range the value stops growing, so it cannot overflow 64 bits, but the
    // remaining digits are still skipped so that `rest` lands after them.
    if (value <= 2147483648LL) value = value * 10 + (text[i] - '0');
    ++i;
  }
  if (rest != nullptr) *rest = i;
  if (negative) value = -value;
  if (value > 2147483647LL) return 2147483647;
  if (value < -2147483648LL) return -2147483647 - 1;
  return static_cast<std::int32_t>(value);
}

std::string_view cut_bytes(std::string_view text, std::size_t n) { return text.substr(0, std::min(n, text.size())); }

std::optional<JsonValue> parse_json_text(std::string_view text) { return json_parse(text, 128); }

WidgetEngine::WidgetEngine(RuntimeBoot boot, WidgetRuntimeState* owner_state)
    : shared(std::move(boot.shared)),
      queue(std::move(boot.queue)),
      stamps(std::move(boot.stamps)),
      request(std::move(boot.request)),
      owner(owner_state),
      html(std::move(boot.host_text)) {
  // Read through the member, since boot.shared was moved from above.
  const LaunchConfig& c = shared->config;
  safe_area = c.content_safe_area;
  visible = c.visible;
  cpu_budget = make_cpu_budget(c.cpu_quota_ms, c.cpu_quota_window_ms, c.cpu_kill_after_ms, c.cpu_limit_ms);
  // Shares the window and the task limit with the CPU budget but has its own quota.
  main_thread_budget = make_cpu_budget(c.main_thread_quota_ms, c.cpu_quota_window_ms, 0, c.cpu_limit_ms);
  task_limit_ms = c.cpu_limit_ms;
}

WidgetEngine::~WidgetEngine() {
  // Armed entries hold real handles, while the two timers below may be unset and are tested.
  for (auto& [id, timer] : timers) timer.handle->cancel();
  if (replay_timer) replay_timer->cancel();
  if (flush_timer) flush_timer->cancel();
}

TimerRef WidgetEngine::schedule(double delay_s, void (*job)(WidgetEngine&, std::int32_t), std::int32_t argument) {
  if (!queue) return nullptr;
  // A weak reference keeps a waiting job from prolonging the engine's life; the lock in the job
  // then holds the engine until the job returns.
  std::weak_ptr<WidgetEngine> weak = weak_from_this();
  return queue->add_timer(
      [weak, job, argument](WidgetRuntimeState&) {
        if (auto engine = weak.lock()) job(*engine, argument);
      },
      delay_s);
}

ElevenNumbers WidgetEngine::counters() const {
  ElevenNumbers n;
  n.a = cpu_total_ms;
  n.b = memory_in_use;
  n.c = query_total_ms;
  n.d = cpu_window_use_ms;
  n.e = validator_cpu_total_ms;
  n.f = tasks_run;
  n.g = ops_total;
  n.h = queries_total;
  n.i = cache_hits;
  n.j = cache_misses;
  n.k = tasks_deferred;
  return n;
}

// --- The runtime state -------------------------------------------------------

EngineRuntime::EngineRuntime(RuntimeBoot boot) : engine_(std::make_shared<WidgetEngine>(std::move(boot), this)) {}

EngineRuntime::~EngineRuntime() = default;

void EngineRuntime::dispatch_engine_message(std::string_view kind, std::string_view payload) {
  engine_->deliver_message(kind, payload);
}
void EngineRuntime::apply_safe_area(const SafeArea& area) { engine_->update_safe_area(area); }
void EngineRuntime::stop_and_clear_frame(std::string_view reason) {
  // The engine is stopped first, then its wish for a frame is dropped.
  engine_->engine_stop_and_interrupt(reason);
  engine_->frame_wanted = false;
}
void EngineRuntime::apply_visibility(bool visible) { engine_->set_visible(visible); }
void EngineRuntime::accept_widget_data(const WidgetDataRecord& data) { engine_->accept_data(data); }
// Mark 1 starts a touch and 2 ends it; other values are ignored.
void EngineRuntime::time_mark(int which, double milliseconds) {
  if (which == 1) engine_->touch_started(milliseconds);
  else if (which == 2) engine_->touch_ended(milliseconds);
}
void EngineRuntime::charge_cpu(double milliseconds) { engine_->charge_validator_time(milliseconds); }
// Converts to the engine's milliseconds: 0.25 s is charged as 250.
void EngineRuntime::charge_validator_time(double seconds) { engine_->charge_validator_time(seconds * 1000.0); }
void EngineRuntime::gesture_start(double milliseconds) { engine_->touch_started(milliseconds); }
void EngineRuntime::gesture_release(double milliseconds) { engine_->touch_ended(milliseconds); }
void EngineRuntime::boot() { engine_->boot_widget(); }
std::string EngineRuntime::probe(std::string_view text) { return engine_->debug_evaluate_job(text); }

std::shared_ptr<const RuntimeStateFactory> make_widget_runtime() {
  // The factory takes the boot record by value and moves it on, so the new runtime takes over its
  // contents.
  return std::make_shared<const RuntimeStateFactory>(
      [](RuntimeBoot boot) -> std::unique_ptr<WidgetRuntimeState> { return std::make_unique<EngineRuntime>(std::move(boot)); });
}

}  // namespace sandbox
