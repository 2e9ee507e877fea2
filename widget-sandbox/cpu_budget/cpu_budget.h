// A sliding-window time budget of ten buckets with carried excess: how much
// of its quota a widget has used in the last window, whether a task of a given
// kind may run now, and when a refused one should be tried again. Pure
// arithmetic on milliseconds the caller reads from its steady clock.
#pragma once

#include <array>
#include <limits>
#include <string>
#include <string_view>

namespace sandbox {

namespace cpu_budget_detail {
constexpr std::array<double, 10> filled(double v) {
  std::array<double, 10> a{};
  for (double& x : a) x = v;
  return a;
}
}  // namespace cpu_budget_detail

struct CpuBudget {
  // Start time and charged time of the bucket each slot holds.
  std::array<double, 10> slot_start = cpu_budget_detail::filled(-std::numeric_limits<double>::infinity()),
                         slot_used = cpu_budget_detail::filled(0);
  double task_limit_ms = 0, quota_ms = 0, window_ms = 0, kill_after_ms = 0, bucket_ms = 1;
  double carry_ms = 0, last_bucket = -std::numeric_limits<double>::infinity(), streak_start = -1, last_throttled = -1;
};

// Buckets of max(window / 10, 1) ms, every slot empty.
CpuBudget make_cpu_budget(double quota_ms, double window_ms, double kill_after_ms, double task_limit_ms);

struct TaskAdmission {
  bool allowed = false;
  double task_limit_ms = 0;  // the budget's task limit when allowed
  double retry_at_ms = 0;    // when refused: the time to try again
};

// Moves carried excess into the buckets that have passed (at most twenty).
void advance_window(CpuBudget& budget, double now_ms);
// Only "bridge", "resize", "frame", "theme", "timer" and "viewport" tasks are
// ever refused; a refusal starts or continues the throttle streak.
TaskAdmission check_task(CpuBudget& budget, std::string_view kind, double now_ms);
// Charges a task's time: what fits in the quota goes to the current bucket,
// the rest is carried (at most one quota).
void charge(CpuBudget& budget, double ms, double now_ms);
// The use of the window ending at now's bucket (no advance).
double window_use(const CpuBudget& budget, double now_ms);
// The message of a broken layout-query limit: which is "count" for the query
// count, anything else for the renderer time.
std::string limit_message(std::string_view which, std::string_view task_kind);

}  // namespace sandbox
