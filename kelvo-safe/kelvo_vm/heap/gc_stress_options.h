// The collector's stress mode settings, held by every agent.
//
// With a period N > 0 every N-th stress point collects (period 1: every
// point), and the interpreter collects at safepoints where only the stress
// mode makes a collection due: at every one with period 1, else after gaps
// of 1 to 2N - 1 safepoints (N on average) drawn from a generator seeded by
// the seed, so that the sample does not keep step with a loop's body. A
// longer period samples both, for scripts that make too many records for a
// collection at every point. A stress point is
// a place where a real collection can happen: the entry of a checked call
// and the documented call-outs (`QW_GC_STRESS_POINT`). Allocation sites are
// not stress points: raw handles are legitimately held across them.
#pragma once

#include <cstdint>

namespace kelvo {

struct GcStressOptions {
  std::uint32_t period = 0;  // 0: off
  std::uint64_t seed = 0;    // the phase of the first due point
  bool verify = false;       // run the heap verifier after each collection
};

struct GcStressState {
  GcStressOptions options;
  std::uint32_t countdown = 0;
  std::uint32_t safepoint_countdown = 0;
  std::uint64_t safepoint_gaps = 0;  // the gap generator's state, never 0
  // Collections run while stress was on, and stress points reached.
  std::uint64_t collections = 0;
  std::uint64_t points = 0;
};

}  // namespace kelvo
