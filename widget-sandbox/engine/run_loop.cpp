// What every task and the boot use to drive the widget's script: deadlines,
// the dispatcher, promise jobs, page scripts, the stop, deferred tasks and
// the counters' publication.
#include <cmath>

#include "widget-sandbox/engine/widget_engine.h"

namespace sandbox {

// The CPU limit is the task's own; the wall limit is ten times that but at least 5 s. A task limit
// of 200 ms gives 0.2 s of CPU and 5 s of wall time, 1000 ms gives 1 s and 10 s. Clearing
// deadline_hit keeps an earlier task's hit from being blamed on this one in check_outcome.
void WidgetEngine::arm_task_deadlines() {
  if (!context) return;
  const double limit = std::isnan(task_limit_ms) ? 5000.0 : std::max(task_limit_ms * 10.0, 5000.0);
  const double cpu = cpu_s();
  const double now = steady_s();
  kelvo::ExclusiveBorrow borrow(context->control().run_flag);
  ContextRunState& run = watchdog();
  run.deadline_hit = 0;
  run.cpu_deadline = cpu + task_limit_ms / 1000.0;
  run.wall_deadline = now + limit / 1000.0;
}

// An empty result can mean a stop, a failed call or a call without text. A failure may have
// stopped the widget inside check_outcome, so callers test stopped again. Numbers come back as
// text, which lets run_pending_jobs compare with "1".
std::optional<std::string> WidgetEngine::call_dispatcher(std::string_view kind, std::string_view payload) {
  if (stopped || !context) return std::nullopt;
  ++script_depth;
  ScriptOutcome outcome = context->call_script_function("__qwDispatch", {std::string(kind), std::string(payload)});
  --script_depth;
  if (outcome.is_failure()) {
    check_outcome(outcome, kind);
    return std::nullopt;
  }
  if (outcome.kind == 1) return json_write_number(outcome.number);
  return std::move(outcome.text);
}

// One call runs at most 20 passes of 100 jobs, so promises that keep queueing more can't hold the
// thread here for ever. An endTick answer of "1" asks for another pass even with no job pending.
void WidgetEngine::run_pending_jobs() {
  for (int pass = 0; pass < 20; ++pass) {
    if (stopped) return;
    for (int n = 0; n < 100; ++n) {
      if (stopped) return;
      if (!context || context->pending_promise_jobs() == 0) break;
      ++script_depth;
      ScriptOutcome outcome = context->run_next_promise_job();
      --script_depth;
      if (outcome.is_failure()) check_outcome(outcome, "promise job");
    }
    if (stopped) return;
    std::optional<std::string> answer = call_dispatcher("endTick", "");
    if (answer && *answer == "1") continue;
    if (!context || context->pending_promise_jobs() == 0) return;
  }
}

void WidgetEngine::load_pending_scripts() {
  for (int n = 0; n < 1000; ++n) {
    if (stopped) return;
    std::optional<std::string> answer = call_dispatcher("nextScript", "");
    if (!answer || answer->empty()) return;
    std::optional<JsonValue> parsed = parse_json_text(*answer);
    // The script's text is read from the parsed answer alone from here on.
    answer.reset();
    if (!parsed || !parsed->is_object()) return;
    std::int32_t id = 0;
    const JsonValue* id_value = json_object_get(*parsed, "id");
    if (id_value != nullptr && id_value->is_number() && std::isfinite(id_value->as_number()))
      id = saturate_i32(id_value->as_number());
    bool ok = true;
    // Each script gets deadlines of its own; its promise jobs and the scriptDone call below run
    // under the same ones.
    arm_task_deadlines();
    const JsonValue* src = json_object_get(*parsed, "src");
    const JsonValue* code = json_object_get(*parsed, "code");
    if (src != nullptr && src->is_string()) {
      report_diagnostic("script-skipped",
                        "external script not available: " + std::string(cut_bytes(src->as_string(), 200)));
      ok = false;
    } else if (code != nullptr && code->is_string()) {
      const std::string name = "inline-script-" + std::to_string(id) + ".js";
      const JsonValue* type = json_object_get(*parsed, "type");
      const bool module = type != nullptr && type->is_string() && type->as_string() == "module";
      const std::string& source = code->as_string();
      // The start is noted before the script runs, so that an error it throws can be placed by its
      // line in the page.
      if (id > 0) note_script_start(static_cast<std::uint32_t>(id), source);
      ++script_depth;
      ScriptOutcome outcome = context->evaluate_source(source, module, id > 0 ? static_cast<std::uint32_t>(id) : 0);
      --script_depth;
      if (outcome.is_failure()) check_outcome(outcome, name, "script " + std::to_string(id));
    }
    if (stopped) return;
    run_pending_jobs();
    call_dispatcher("scriptDone", "[" + std::to_string(id) + "," + (ok ? "true" : "false") + "]");
    run_pending_jobs();
  }
}

// The first reason wins. The flag is set before the cleanup, so a call that comes back in finds
// the engine stopped. The context is left in place, as the stop can come from within a script call
// and engine_stop_and_interrupt still uses it afterwards.
void WidgetEngine::stop_widget(std::string_view reason) {
  if (stopped) return;
  stopped = true;
  held = false;
  held_text.clear();
  pre_boot_backlog.clear();
  // The timers are moved out first, so that the loop doesn't walk the member map while cancelling.
  std::map<std::int32_t, ArmedTimer> armed = std::move(timers);
  timers.clear();
  for (auto& [id, timer] : armed) timer.handle->cancel();
  deferred_tasks.clear();
  if (replay_timer) replay_timer->cancel();
  replay_timer.reset();
  replay_due_s = kInfinity;
  if (flush_timer) flush_timer->cancel();
  flush_timer.reset();
  if (auto h = host()) h->stopped(owner, reason);
}

// The task owns the charge for its bytes, so the two are held and dropped together. A refused
// charge means no task.
std::optional<PendingTask> WidgetEngine::hold_task(std::string_view kind, std::string_view payload) {
  const std::uint32_t runtime = shared->runtime_id;
  std::optional<PeerCharge> charge = charge_peer(shared->budget, PeerAccount::Queued, kind.size() + payload.size(),
                                                 [runtime] { return queued_bound_failure(runtime); });
  if (!charge) return std::nullopt;
  return PendingTask{std::string(kind), std::string(payload), std::move(*charge)};
}

void WidgetEngine::defer_task(std::string_view kind, std::string_view payload) {
  if (kind == "timer") {
    // A timer already waiting is not queued twice. The test comes before the charge, so a
    // duplicate costs nothing.
    for (const PendingTask& t : deferred_tasks)
      if (t.kind == "timer" && t.payload == payload) return;
  }
  std::optional<PendingTask> task = hold_task(kind, payload);
  if (!task) return;
  if (kind == "frame") {
    // The newer frame takes the held one's place; the older charge goes with it.
    for (PendingTask& t : deferred_tasks)
      if (t.kind == "frame") {
        // The newer frame keeps the older one's position in the queue. It was charged while the
        // older was still held, so if that charge is refused the older frame stays.
        t = std::move(*task);
        return;
      }
  }
  deferred_tasks.push_back(std::move(*task));
}

void WidgetEngine::arm_replay_timer(double due_s) {
  // An earlier or equal due time already covers this one: with a replay due at 12 s, a request for
  // 15 s changes nothing and one for 11 s replaces it.
  if (replay_timer && replay_due_s <= due_s) return;
  if (replay_timer) replay_timer->cancel();
  replay_due_s = due_s;
  replay_timer = schedule(std::max(due_s - steady_s(), 0.0), [](WidgetEngine& e, std::int32_t) { e.replay_deferred(); });
}

void WidgetEngine::publish_counters(bool force) {
  const double now = steady_s();
  if (force || now - last_published_s > kPublishInterval) {
    last_published_s = now;
    if (flush_timer) flush_timer->cancel();
    flush_timer.reset();
    if (auto h = host()) h->numbers_16(owner, counters());
    report_timers();
    return;
  }
  // Calls within the interval share one timer, so the last counters of a burst still get
  // published.
  if (!flush_timer)
    flush_timer = schedule(kPublishInterval, [](WidgetEngine& e, std::int32_t) {
      // Let go of the timer before publishing, as publish_counters would otherwise cancel the one
      // that is now running.
      e.flush_timer.reset();
      e.publish_counters(true);
    });
}

}  // namespace sandbox
