/*
 * Stores an answer in the outstanding query's entry and wakes the script thread waiting in
 * run_layout_query; taking the key out first makes the first answer win, and later ones return
 * without effect.
 */
#include "widget-sandbox/host/query_delivery.h"

#include "widget-sandbox/host/widget_host.h"

namespace sandbox {

void deliver_query_answer(SharedHostRecord& record, std::string_view answer, std::optional<std::string> bytes) {
  std::lock_guard<std::mutex> g(record.query_lock);
  const std::optional<std::uint64_t> key = std::exchange(record.outstanding_key, std::nullopt);
  if (!key) return;
  double time = 0;
  if (const auto* source = record.time_source.get(); source && *source) time = (*source)().accumulated;
  auto it = record.pending_queries.find(*key);
  if (it != record.pending_queries.end()) {
    PendingQuery& q = it->second;
    q.answer = std::string(answer);
    q.answer_bytes = std::move(bytes);
    q.time_at_answer = time;
    q.answered = true;
  }
  // Bumped after the entry is complete and still under the lock, so the woken waiter sees the
  // whole answer.
  bump_and_wake(record.query_wake);
}

}  // namespace sandbox
