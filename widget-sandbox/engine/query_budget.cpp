// Layout queries under the per-task count and renderer-time limits.
#include "widget-sandbox/engine/widget_engine.h"

namespace sandbox {

std::string WidgetEngine::layout_query(std::string_view text) {
  auto h = host();
  if (!h) return "{\"error\":\"no host\"}";
  if (!query_limit_broken.empty()) return "{\"error\":\"query budget exceeded\"}";
  const double t0 = steady_s();
  QueryResult answer = h->query(owner, text);
  const double elapsed = steady_s() - t0;
  // Time spent waiting for the renderer is not continuous script execution.
  if (context) {
    kelvo::ExclusiveBorrow borrow(context->control().run_flag);
    watchdog().wall_deadline += elapsed;
  }
  // The time the answer reports is taken off the charge, clamped to the measured time so that the
  // charge can't be negative: 30 ms elapsed with 10 ms reported charges 20 ms.
  const double reported = std::clamp(answer.seconds, 0.0, std::max(elapsed, 0.0));
  const double charged = (elapsed - reported) * 1000.0;
  if (queries_total < 2147483647) ++queries_total;
  query_total_ms += charged;
  query_ms += charged;
  if (query_count < 2147483647) ++query_count;
  // The 129th query breaks the limit yet still returns its answer; the next one is refused at the
  // top.
  if (query_count > 128) query_limit_broken = "count";
  else if (query_ms > 1000) query_limit_broken = "time";
  else query_limit_broken.clear();
  pending_bytes = std::move(answer.bytes);
  if (!query_limit_broken.empty() && context) {
    kelvo::ExclusiveBorrow borrow(context->control().run_flag);
    // A deadline already past makes the watchdog break off the script; check_outcome then finds
    // query_limit_broken set and names that limit as the reason.
    watchdog().cpu_deadline = -kInfinity;
  }
  return std::move(answer.text);
}

}  // namespace sandbox
