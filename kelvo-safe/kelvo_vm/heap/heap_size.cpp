#include "kelvo-safe/kelvo_vm/heap/heap_size.h"

#include "kelvo-safe/kelvo_vm/ecmascript/execution/agent.h"

namespace kelvo {

namespace {

std::uint64_t sat_add(std::uint64_t a, std::uint64_t b) { return a + b < a ? ~0ull : a + b; }
std::uint64_t sat_mul(std::uint64_t a, std::uint64_t b) {
  std::uint64_t r;
  return __builtin_mul_overflow(a, b, &r) ? ~0ull : r;
}

template <class SlotT>
std::uint64_t class_storage_bytes(const ClassStorage<SlotT>& s) {
  if (!s.separate_mode) return sat_mul(8, s.flat.size());
  std::uint64_t n = 0;
  for (const MeterVec<SlotT>& a : s.separate) {
    if (n + a.capacity() < n) fatal_arithmetic_overflow();
    n += a.capacity();
  }
  return sat_mul(8, n);
}

// The tables and entry vectors of the Maps and Sets, read by columns (both
// kinds are stored by columns).
std::uint64_t keyed_collection_bytes(Heap& heap) {
  std::uint64_t n = 0;
  auto& map_index = heap.maps.column<0>();
  auto& map_keys = heap.maps.column<1>();
  auto& map_values = heap.maps.column<2>();
  for (std::size_t i = 0; i < heap.maps.size(); ++i) {
    n = sat_add(n, sat_add(sat_mul(map_index[i].group_count(), sizeof(KeyedTable::Group)),
                           sat_mul(map_keys[i].capacity() + map_values[i].capacity(), sizeof(Value))));
  }
  auto& set_index = heap.sets.column<0>();
  auto& set_values = heap.sets.column<1>();
  for (std::size_t i = 0; i < heap.sets.size(); ++i) {
    n = sat_add(n, sat_add(sat_mul(set_index[i].group_count(), sizeof(KeyedTable::Group)),
                           sat_mul(set_values[i].capacity(), sizeof(Value))));
  }
  return n;
}

template <class Vec>
std::uint64_t extras_of(const Vec& v) {
  std::uint64_t n = 0;
  for (const auto& r : v) n = sat_add(n, estimate_extra(r));
  return n;
}

}  // namespace

std::uint64_t heap_host_ratio(std::uint64_t measured, std::uint64_t estimate) {
  std::uint64_t r = sat_mul(256, measured) / (estimate > 1 ? estimate : 1);
  return r < 256 ? 256 : r > 4096 ? 4096 : r;
}

std::uint64_t heap_size_estimate(Agent& agent) {
  Heap& heap = agent.heap;
  std::uint64_t sum = 0;
#define QW_FIXED_BYTES(kind, record, member, ...) \
  sum = sat_add(sum, sat_mul(heap.member.size(), kEstimateBytes[record_slot(HeapKind::kind)]));
  QW_HEAP_RECORD_KINDS(QW_FIXED_BYTES)
#undef QW_FIXED_BYTES
  sum = sat_add(sum, sat_mul(heap.shape_transitions.size(), 40));
  // The kinds whose records own storage of their own.
  sum = sat_add(sum, extras_of(heap.strings));
  sum = sat_add(sum, extras_of(heap.bigints));
  sum = sat_add(sum, extras_of(heap.executables));
  sum = sat_add(sum, keyed_collection_bytes(heap));
  sum = sat_add(sum, sat_mul(heap.substring_units.units.capacity(), sizeof(std::uint16_t)));
  for (std::uint8_t c = 2; c <= 12; ++c) {
    ElementArrayClass cls = static_cast<ElementArrayClass>(c);
    sum = sat_add(sum, class_storage_bytes(heap.elements.values(cls)));
    sum = sat_add(sum, class_storage_bytes(heap.elements.keys(cls)));
  }
  std::int64_t shared = heap.string_memory->live_bytes.load(std::memory_order_relaxed);
  return sat_add(sum, shared > 0 ? static_cast<std::uint64_t>(shared) : 0);
}

void heap_schedule_next_collection(Agent& agent, std::uint64_t estimate, std::uint64_t allocated) {
  agent.growth_boost = heap_growth_boost(agent.growth_boost,
                                         estimate > agent.retained_estimate ? estimate - agent.retained_estimate : 0,
                                         allocated);
  agent.retained_estimate = estimate;
  std::optional<std::uint64_t> m = agent.host_hooks ? agent.host_hooks->heap_usage() : std::nullopt;
  if (m) {
    agent.retained_bytes = *m;
    agent.ratio = heap_host_ratio(*m, estimate);
    agent.host_measure = true;
  } else {
    agent.retained_bytes = estimate;
    agent.host_measure = false;
  }
  if (agent.host_measure && agent.ratio == 0) fatal_arithmetic_overflow();
  CollectionSchedule s = heap_collection_schedule(agent.heap_limit, agent.retained_bytes, agent.heap.growth_allowance,
                                                  agent.host_measure, agent.ratio, agent.growth_boost);
  agent.heap.growth_allowance = s.growth_allowance;
  if (agent_safepoint_stress(agent)) {
    agent.unstressed_collection_threshold = s.threshold;
    agent.next_collection_threshold = 0;
  } else {
    agent.next_collection_threshold = s.threshold;
  }
  if (agent.heap_limit != 0 && agent.retained_bytes > agent.heap_limit) {
    if (agent.termination_state == TerminationState::Running) agent.termination_state = TerminationState::OutOfMemory;
    agent.step_countdown = 1;
  }
}

}  // namespace kelvo
