// The heap-size estimate and the next-collection threshold.
//
// After a collection the surviving heap is estimated from fixed bytes per
// record kind plus the storage of the kinds that own variable-size data;
// the host's own measure, when it gives one, replaces the estimate and
// fixes the ratio between the two. The threshold formulas are shared with
// agent creation.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace kelvo {

class Agent;

inline constexpr std::uint64_t kMinimumGrowthAllowance = 2097152;

// Host bytes per estimated byte, times 256, clamped to 256..4096.
std::uint64_t heap_host_ratio(std::uint64_t measured, std::uint64_t estimate);

struct CollectionSchedule {
  std::uint64_t growth_allowance = 0;
  std::uint64_t threshold = 0;
  // The allowance with the boost's share (within a quarter of the headroom
  // under a limit): what large blocks may add before they collect.
  std::uint64_t paced_allowance = 0;
};
// The allowance raised to the measure (in estimate bytes: a host measure is
// divided by the ratio), so that the heap may grow by what survived the last
// collection and the cost of marking stays proportional to what is
// allocated; the threshold under an optional limit (0: none) is the smaller
// of that and the limit's own share of the headroom. `boost` (see
// heap_growth_factor) lets the heap allocate that many times what survived
// before it collects; under a limit only within a quarter of its headroom,
// so that a heap near its limit is collected as often as before.
constexpr CollectionSchedule heap_collection_schedule(std::uint64_t limit, std::uint64_t measured,
                                                      std::uint64_t allowance, bool host_measure,
                                                      std::uint64_t ratio, std::uint64_t boost = 1) {
  CollectionSchedule s;
  std::uint64_t grown = measured;
  if (host_measure) grown = (measured > (~0ull / 256) ? ~0ull / ratio : 256 * measured / ratio);
  s.growth_allowance = allowance > grown ? allowance : grown;
  const std::uint64_t boosted = grown > ~0ull / boost ? ~0ull : grown * boost;
  if (limit == 0) {
    s.threshold = s.growth_allowance > boosted ? s.growth_allowance : boosted;
    s.paced_allowance = s.threshold;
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
  std::uint64_t quarter = headroom / 4;
  if (host_measure) quarter = quarter > (~0ull / 256) ? ~0ull / ratio : 256 * quarter / ratio;
  const std::uint64_t within = boosted < quarter ? boosted : quarter;
  if (within > s.threshold) s.threshold = within;
  s.paced_allowance = within > s.growth_allowance ? within : s.growth_allowance;
  return s;
}
static_assert(heap_collection_schedule(0, 0, kMinimumGrowthAllowance, false, 256).threshold == kMinimumGrowthAllowance);

// The growth boost after a collection: where more than half of what was
// allocated since the previous collection survived it, the heap is growing
// and collecting again after the same growth would mostly mark survivors
// once more, so the boost doubles (up to 4); a collection that frees most of
// what was allocated sets it back to 1. `grown` is the estimate's growth
// over the previous collection's, `allocated` what the heap counted since.
constexpr std::uint64_t heap_growth_boost(std::uint64_t boost, std::uint64_t grown, std::uint64_t allocated) {
  if (allocated == 0 || grown <= allocated / 2) return 1;
  return boost >= 4 ? 4 : 2 * boost;
}
static_assert(heap_growth_boost(1, 900, 1000) == 2 && heap_growth_boost(4, 900, 1000) == 4 &&
              heap_growth_boost(4, 400, 1000) == 1 && heap_growth_boost(2, 0, 0) == 1);

// The factor the schedule applies to what survived. With no young
// generation every collection marks all that is live, so a heap that is not
// growing (boost 1) waits for three times what survived before it collects
// again: the marking costs a third of what it did per byte allocated, while
// the heap holds up to four times what is live. A growing heap keeps its
// boost's steps.
inline constexpr std::uint64_t kSteadyGrowthFactor = 3;
constexpr std::uint64_t heap_growth_factor(std::uint64_t boost) { return boost > 1 ? boost : kSteadyGrowthFactor; }
static_assert(heap_growth_factor(1) == 3 && heap_growth_factor(2) == 2 && heap_growth_factor(4) == 4);

// The estimated bytes of the heap's records and storage; changes nothing.
std::uint64_t heap_size_estimate(Agent& agent);
// One line of the census: a record kind's fixed bytes, a kind's own storage
// or a part of the compiled code; `estimated` says whether the estimate
// counts the bytes (the shared instruction streams and position tables are
// held outside it).
struct HeapCensusLine {
  std::string name;
  std::uint64_t count = 0;
  std::uint64_t bytes = 0;
  bool estimated = true;
};
// What the estimate is made of, by kind, with the compiled code's parts
// apart (a developer's measure: `kelvo_shell --heap-census`).
std::vector<HeapCensusLine> heap_size_census(Agent& agent);
// Asks the host, records the measure and the ratio, sets the growth
// allowance and the threshold, and moves a running agent over its limit
// to out of memory.
// `allocated`: what the heap counted as allocated since the previous
// collection (records, element storage, external and string bytes).
void heap_schedule_next_collection(Agent& agent, std::uint64_t estimate, std::uint64_t allocated);

}  // namespace kelvo
