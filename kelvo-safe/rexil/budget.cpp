/*
 * Refills the step allowance of a match chunk by chunk and reports compile steps to the host's
 * watch. Both stops are final: once the status leaves Running or the ticker has stopped, later
 * calls return false.
 */
#include "kelvo-safe/rexil/budget.h"

#include <algorithm>

namespace kelvo::rexil {

std::uint64_t regexp_depth_limit_for_heap(bool has_limit, std::uint64_t heap_limit, std::uint64_t in_use) {
  if (!has_limit) return kDefaultDepthLimit;
  std::uint64_t free_bytes = heap_limit > in_use ? heap_limit - in_use : 0;
  return std::clamp<std::uint64_t>(free_bytes / 80, 4096, kDefaultDepthLimit);
}

bool regexp_budget_refill(RegexStepBudget& b, std::uint64_t used, std::uint64_t depth) {
  b.chunk = 0;
  if (b.status != BudgetStatus::Running) return false;
  if (b.remaining <= used) {
    b.status = BudgetStatus::Exhausted;
    return false;
  }
  b.remaining -= used;
  std::uint64_t total = depth + b.depth_base;
  // A sum that wrapped is smaller than depth; raising it to the maximum keeps the limit test below
  // meaningful.
  if (total < depth) total = ~std::uint64_t(0);
  if (total > b.depth_limit) {
    b.status = BudgetStatus::TooDeep;
    return false;
  }
  if (b.interrupt_hook && b.interrupt_hook()) {
    b.status = BudgetStatus::Interrupted;
    return false;
  }
  // The chunk is deducted in advance: with 10 steps left and chunk_size 4096, chunk becomes 10 and
  // remaining 0.
  b.chunk = std::min(b.remaining, b.chunk_size);
  b.remaining -= b.chunk;
  return true;
}

bool RegexCompileTicker::flush() {
  if (stopped_) return false;
  const std::uint64_t n = pending_;
  told_ += n;
  pending_ = 0;
  if (watch_ != nullptr && watch_->poll != nullptr && watch_->poll(watch_->ctx, n)) stopped_ = true;
  return !stopped_;
}

}  // namespace kelvo::rexil
