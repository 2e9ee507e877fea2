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

// The host's watch over one compile (parse, optimisation, emission): `poll`
// hears the steps done since its last call, once per chunk of them and at the
// end, and a true answer stops the compile.
struct RegexCompileWatch {
  void* ctx = nullptr;
  bool (*poll)(void* ctx, std::uint64_t steps) = nullptr;
};

inline constexpr std::uint64_t kCompilePollSteps = 4096;

// Counts a compile's steps for its watch (none: the steps are only counted).
class RegexCompileTicker {
 public:
  explicit RegexCompileTicker(const RegexCompileWatch* watch = nullptr) : watch_(watch) {}
  // Counts n steps; false once the compile must stop.
  bool tick(std::uint64_t n) {
    pending_ += n;
    if (pending_ < kCompilePollSteps) return !stopped_;
    return flush();
  }
  // Hands the steps not yet told to the watch; false once the compile must stop.
  bool flush();
  bool stopped() const { return stopped_; }
  std::uint64_t steps() const { return told_ + pending_; }

 private:
  const RegexCompileWatch* watch_;
  std::uint64_t pending_ = 0;
  std::uint64_t told_ = 0;
  bool stopped_ = false;
};

}  // namespace kelvo::rexil
