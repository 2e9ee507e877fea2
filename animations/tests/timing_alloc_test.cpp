// Evaluation must not allocate: every global allocation of this program is
// counted.
#include <gtest/gtest.h>

#include <atomic>
#include <cstdlib>
#include <new>

#include "animations/timing.h"

namespace {
std::atomic<long> g_allocations{0};
}  // namespace

void* operator new(std::size_t size) {
  g_allocations.fetch_add(1, std::memory_order_relaxed);
  if (void* p = std::malloc(size ? size : 1)) return p;
  throw std::bad_alloc();
}
// Out of line: inlined into a new-expression's clean-up, GCC 12 takes the
// free() of a replaced operator delete for a mismatch with operator new (under
// the sanitizer options at -O2), though the replacement new allocates with malloc.
[[gnu::noinline]] void operator delete(void* p) noexcept { std::free(p); }
[[gnu::noinline]] void operator delete(void* p, std::size_t) noexcept { std::free(p); }

namespace animations {
namespace {

TEST(TimingEvaluate, AllocatesNothing) {
  TimingFunctionCache cache;
  std::vector<TimingFunction> functions;
  for (const char* text : {"ease", "linear", "steps(4, start)", "linear(0, 0.25 75%, 1)", "cubic-bezier(0, 1, 0, 1)"}) {
    functions.push_back(*parse_timing_function(cache, text));
  }
  double sum = 0;
  long before = g_allocations.load();
  for (int i = 0; i < 10000; ++i) {
    for (const TimingFunction& f : functions) sum += evaluate_timing_function(f, (i % 1200) / 1000.0 - 0.1);
  }
  EXPECT_EQ(g_allocations.load(), before);
  EXPECT_GT(sum, 0);
}

}  // namespace
}  // namespace animations
