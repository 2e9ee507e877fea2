// The single road of a task: admission against the CPU and main-thread
// budgets, deferral and replay, the kill after a long throttle, the run
// through the dispatcher and the charge of its time.
#include <algorithm>
#include <cmath>
#include <cstdio>

#include "widget-sandbox/engine/widget_engine.h"

namespace sandbox {

namespace {

std::string truncated(double x) { return json_write_number(std::trunc(x)); }

std::string one_decimal(double x) {
  char buffer[64];
  std::snprintf(buffer, sizeof buffer, "%.1f", x);
  return buffer;
}

}  // namespace

void WidgetEngine::report_diagnostic(std::string_view kind, std::string message) {
  if (auto h = host()) h->diagnostic(owner, kind, message);
}

// Before the dispatcher exists a message goes to the backlog whatever its kind, because that check
// comes before the frame check; an empty result of hold_task drops it. Later, frames for a hidden
// widget shrink to the one flag that set_visible turns into a single request_frame.
void WidgetEngine::deliver_message(std::string_view kind, std::string_view payload) {
  if (stopped) return;
  if (!dispatcher) {
    if (std::optional<PendingTask> task = hold_task(kind, payload)) pre_boot_backlog.push_back(std::move(*task));
    return;
  }
  if (kind == "frame" && !visible) {
    frame_wanted = true;
    return;
  }
  run_task(kind, payload);
}

// slot_19 is called before the stop check, so the refusing path has to call slot_20 itself to keep
// the two paired. After false the caller must not call finish_task, which would send a second
// slot_20.
bool WidgetEngine::begin_task(std::string_view kind, double limit_ms) {
  auto h = host();
  if (h) h->slot_19();
  if (stopped) {
    if (h) h->slot_20();
    return false;
  }
  current_kind = std::string(kind);
  task_limit_ms = limit_ms;
  excluded_cpu_ms = 0;
  query_ms = 0;
  ops_ms = 0;
  query_count = 0;
  query_limit_broken.clear();
  return true;
}

// Pending jobs and scripts run before the CPU clock is read, so their time is charged to this
// task. Each can stop the widget, hence the repeated check. A broken query limit stops the widget
// here when the script ended before it could be interrupted.
void WidgetEngine::finish_task(std::string_view kind, double cpu_start) {
  if (!stopped) run_pending_jobs();
  if (!stopped) load_pending_scripts();
  if (!query_limit_broken.empty() && !stopped) stop_widget(limit_message(query_limit_broken, kind));
  const double cpu_end = cpu_s();
  const double now_ms = steady_s() * 1000.0;
  const double now_s = steady_s();
  if (tasks_run < 2147483647) ++tasks_run;
  // With a clock going from 10.00 to 10.05 s and 20 ms excluded, the task is charged 30 ms.
  const double used = (cpu_end - cpu_start) * 1000.0 - excluded_cpu_ms;
  cpu_total_ms += used;
  charge(cpu_budget, used, now_ms);
  charge(main_thread_budget, query_ms + ops_ms, now_ms);
  advance_window(cpu_budget, now_ms);
  cpu_window_use_ms = window_use(cpu_budget, now_ms) + cpu_budget.carry_ms;
  if (now_s - memory_refreshed_s > 1 && !stopped) {
    memory_refreshed_s = now_s;
    if (context) memory_in_use = context->memory_usage();
  }
  publish_counters(false);
  if (auto h = host()) h->slot_20();
}

// True means the caller is done with the task: it ran, or the widget is stopped. False means it
// was deferred, on which replay_deferred relies to restore the order of the queue.
bool WidgetEngine::run_task(std::string_view kind, std::string_view payload) {
  if (stopped) return true;
  constexpr std::string_view kActivation = "activation:";
  if (kind.size() >= 11 && kind.substr(0, kActivation.size()) == kActivation) {
    const std::int32_t value = lenient_decimal(kind.substr(kActivation.size()));
    // With last_activation 5, a visible widget gets token 7 from activation:7; with
    // last_activation 7, or when hidden, it gets 0. The token lives only for the nested call: an
    // event deferred there is queued as a plain event and replays without it.
    activation_token = visible && value > last_activation ? value : 0;
    const bool result = run_task("event", payload);
    activation_token = 0;
    return result;
  }
  const double now_ms = steady_s() * 1000.0;
  const TaskAdmission cpu = check_task(cpu_budget, kind, now_ms);
  const TaskAdmission main = check_task(main_thread_budget, kind, now_ms);
  if (!cpu.allowed || !main.allowed) {
    const LaunchConfig& c = config();
    // A negative streak_start means no streak. If the CPU budget last refused longer than a window
    // ago, the elapsed time counts as 0, so a refusal by the main-thread budget alone cannot kill
    // the widget over an old streak.
    if (cpu_budget.kill_after_ms > 0 && cpu_budget.streak_start >= 0) {
      const double elapsed =
          now_ms - cpu_budget.last_throttled > cpu_budget.window_ms ? 0.0 : now_ms - cpu_budget.streak_start;
      if (elapsed >= cpu_budget.kill_after_ms) {
        stop_widget("CPU quota: throttled for " + one_decimal(elapsed / 1000.0) + " s (" + truncated(c.cpu_quota_ms) +
                    " ms per " + truncated(c.cpu_quota_window_ms) + " ms, cpuKillAfterMs=" +
                    truncated(c.cpu_kill_after_ms) + ")");
        return true;
      }
    }
    defer_task(kind, payload);
    if (tasks_deferred < 2147483647) ++tasks_deferred;
    ++deferral_counts[std::string(kind)];
    // Refusals within the same second are only counted; they come out in the summary that a later
    // refusal writes.
    if (now_ms - last_summary_ms >= 1000) {
      last_summary_ms = now_ms;
      std::map<std::string, std::uint32_t> counts = std::move(deferral_counts);
      deferral_counts.clear();
      std::string list;
      for (const auto& [k, n] : counts) {
        if (!list.empty()) list += ", ";
        list += std::to_string(n) + " " + k + (n != 1 ? "s" : "");
      }
      CpuBudget& refusing = !cpu.allowed ? cpu_budget : main_thread_budget;
      advance_window(refusing, now_ms);
      const double use = window_use(refusing, now_ms) + refusing.carry_ms;
      std::string budget_text =
          !cpu.allowed ? truncated(use) + " ms of the " + truncated(c.cpu_quota_ms) + " ms per " +
                             truncated(c.cpu_quota_window_ms) + " ms budget used"
                       : truncated(use) + " ms of the " + truncated(c.main_thread_quota_ms) + " ms per " +
                             truncated(c.cpu_quota_window_ms) + " ms main-thread budget used by layout queries and ops";
      report_diagnostic("cpu-throttled", "deferred " + list + ": " + budget_text);
    }
    // At least one budget has refused here, so the minus infinity is replaced, and the timer waits
    // for the later of the two retry times.
    double retry_ms = -kInfinity;
    if (!cpu.allowed) retry_ms = std::max(retry_ms, cpu.retry_at_ms);
    if (!main.allowed) retry_ms = std::max(retry_ms, main.retry_at_ms);
    arm_replay_timer(retry_ms / 1000.0);
    return false;
  }
  if (stopped) return true;
  if (!begin_task(kind, cpu.task_limit_ms)) return true;
  const double cpu_start = cpu_s();
  arm_task_deadlines();
  call_dispatcher(kind, payload);
  finish_task(kind, cpu_start);
  return true;
}

void WidgetEngine::replay_deferred() {
  replay_timer.reset();
  replay_due_s = kInfinity;
  hidden_replay_s = 0;
  // The queue is emptied first, so what run_task defers lands in a fresh one. From A, B, C with B
  // refused and D deferred meanwhile, the queue becomes B, C, D.
  std::deque<PendingTask> taken = std::move(deferred_tasks);
  deferred_tasks.clear();
  while (!taken.empty()) {
    if (stopped) return;
    PendingTask task = std::move(taken.front());
    taken.pop_front();
    if (run_task(task.kind, task.payload)) continue;
    // Deferred again: that task first (the entry deferred meanwhile for it
    // takes its place, with its own charge), then the rest not yet run, then
    // what else was deferred meanwhile.
    std::deque<PendingTask> meanwhile = std::move(deferred_tasks);
    deferred_tasks.clear();
    // Frames match by kind alone, because a newer frame takes the place of a held one and its
    // payload may differ.
    auto same = std::find_if(meanwhile.begin(), meanwhile.end(), [&task](const PendingTask& t) {
      return t.kind == task.kind && (t.payload == task.payload || task.kind == "frame");
    });
    std::deque<PendingTask> rebuilt;
    if (same != meanwhile.end()) {
      rebuilt.push_back(std::move(*same));
      meanwhile.erase(same);
    } else {
      rebuilt.push_back(std::move(task));
    }
    for (PendingTask& t : taken) rebuilt.push_back(std::move(t));
    for (PendingTask& t : meanwhile) rebuilt.push_back(std::move(t));
    deferred_tasks = std::move(rebuilt);
    return;
  }
}

// The flag changes before the visibility task, so that the task already sees it. A step on showing
// can stop the widget, so the frame request and the replay check again.
void WidgetEngine::set_visible(bool value) {
  if (stopped || value == visible) return;
  visible = value;
  if (value) {
    background_sent = false;
    release_held_request();
    if (!dispatcher) return;
    run_task("visibility", "{\"visible\":true}");
    if (frame_wanted && !stopped) {
      frame_wanted = false;
      if (auto h = host()) h->request_frame();
    }
    if (!deferred_tasks.empty() && !stopped) replay_deferred();
  } else if (dispatcher) {
    run_task("visibility", "{\"visible\":false}");
  }
}

}  // namespace sandbox
