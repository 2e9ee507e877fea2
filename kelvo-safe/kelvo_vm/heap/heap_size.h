// The heap-size estimate and the next-collection threshold.
//
// After a collection the surviving heap is estimated from fixed bytes per
// record kind plus the storage of the kinds that own variable-size data;
// the host's own measure, when it gives one, replaces the estimate and
// fixes the ratio between the two. The threshold formulas are shared with
// agent creation.
#pragma once

#include <cstdint>

namespace kelvo {

class Agent;

inline constexpr std::uint64_t kMinimumGrowthAllowance = 2097152;

// Host bytes per estimated byte, times 256, clamped to 256..4096.
std::uint64_t heap_host_ratio(std::uint64_t measured, std::uint64_t estimate);

struct CollectionSchedule {
  std::uint64_t growth_allowance = 0;
  std::uint64_t threshold = 0;
};
// The allowance raised to the measure (in estimate bytes: a host measure is
// divided by the ratio), so that the heap may grow by what survived the last
// collection and the cost of marking stays proportional to what is
// allocated; the threshold under an optional limit (0: none) is the smaller
// of that and the limit's own share of the headroom.
constexpr CollectionSchedule heap_collection_schedule(std::uint64_t limit, std::uint64_t measured,
                                                      std::uint64_t allowance, bool host_measure,
                                                      std::uint64_t ratio) {
  CollectionSchedule s;
  std::uint64_t grown = measured;
  if (host_measure) grown = (measured > (~0ull / 256) ? ~0ull / ratio : 256 * measured / ratio);
  s.growth_allowance = allowance > grown ? allowance : grown;
  if (limit == 0) {
    s.threshold = s.growth_allowance;
    return s;
  }
  std::uint64_t headroom = measured <= limit ? limit - measured : 0;
  std::uint64_t t;
  if (host_measure) {
    std::uint64_t scaled = headroom > (~0ull / 256) ? ~0ull : 256 * headroom;
    std::uint64_t floor = 67108864 / ratio, half_headroom = scaled / ratio / 2;
    t = floor > half_headroom ? floor : half_headroom;
  } else {
    t = headroom / 4 > 262144 ? headroom / 4 : 262144;
  }
  s.threshold = t < s.growth_allowance ? t : s.growth_allowance;
  return s;
}
static_assert(heap_collection_schedule(0, 0, kMinimumGrowthAllowance, false, 256).threshold == kMinimumGrowthAllowance);

// The estimated bytes of the heap's records and storage; changes nothing.
std::uint64_t heap_size_estimate(Agent& agent);
// Asks the host, records the measure and the ratio, sets the growth
// allowance and the threshold, and moves a running agent over its limit
// to out of memory.
void heap_schedule_next_collection(Agent& agent, std::uint64_t estimate);

}  // namespace kelvo
