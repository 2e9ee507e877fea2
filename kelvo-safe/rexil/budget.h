// The step allowance of one exec call: steps, backtrack depth and the host's
// interrupt question, asked once per chunk.
#pragma once

#include <cstdint>
#include <functional>

namespace kelvo::rexil {

enum class BudgetStatus : std::uint8_t { Exhausted = 0, TooDeep = 1, Interrupted = 2, Running = 3 };

inline constexpr std::uint64_t kDefaultDepthLimit = 4194304;

struct RegexStepBudget {
  std::uint64_t chunk = 4096;
  std::uint64_t remaining = 199995904;
  std::uint64_t chunk_size = 4096;
  std::uint64_t depth_limit = kDefaultDepthLimit;
  std::uint64_t depth_base = 0;
  std::function<bool()> interrupt_hook;
  BudgetStatus status = BudgetStatus::Running;
};

// The depth limit for an engine with a heap limit: the free heap / 80, within [4096, 4194304].
std::uint64_t regexp_depth_limit_for_heap(bool has_limit, std::uint64_t heap_limit, std::uint64_t in_use);

bool regexp_budget_refill(RegexStepBudget& budget, std::uint64_t used, std::uint64_t depth);

// Charges n steps; false means the match must stop.
inline bool regexp_budget_charge(RegexStepBudget& budget, std::uint64_t n, std::uint64_t depth) {
  if (budget.chunk > n) {
    budget.chunk -= n;
    return true;
  }
  return regexp_budget_refill(budget, n - budget.chunk, depth);
}

}  // namespace kelvo::rexil
