/*
 * Puts a byte figure on the script heap and turns it into the point at which the next collection
 * is due. The estimate adds fixed per-record costs from the kind table to the storage that some
 * records own, and the census breaks the heap down along similar lines for reading. The scheduler
 * takes such an estimate, prefers the host's own memory figure when there is one, and writes the
 * resulting pacing state and thresholds into the agent and its heap. It reads the previous cycle's
 * figures from the same fields, so each call builds on the one before.
 */
#include "kelvo-safe/kelvo_vm/heap/heap_size.h"

#include <type_traits>

#include "kelvo-safe/kelvo_vm/ecmascript/execution/agent.h"

namespace kelvo {

namespace {

// Unsigned addition wraps, so a sum below its operand means overflow; the result then sticks at
// the largest value, which keeps a huge heap from looking small.
std::uint64_t sat_add(std::uint64_t a, std::uint64_t b) { return a + b < a ? ~0ull : a + b; }
std::uint64_t sat_mul(std::uint64_t a, std::uint64_t b) {
  std::uint64_t r;
  return __builtin_mul_overflow(a, b, &r) ? ~0ull : r;
}

// Counts slots at 8 bytes each. Flat mode counts the slots in use, while separate mode sums the
// capacity of each array, spare room included. A slot count that wraps stops the process instead
// of saturating.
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
    // Capacity is counted, not size, so a collection that was filled and then emptied still weighs
    // what its vectors hold.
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

// Measured bytes per estimated byte in fixed point, where 256 stands for 1.0, clamped to the range
// 1x to 16x. For example, 3000 measured over 1000 estimated gives 768, which is 3x; 500 over 1000
// would give 128 and is raised to 256. A zero estimate divides by 1.
std::uint64_t heap_host_ratio(std::uint64_t measured, std::uint64_t estimate) {
  std::uint64_t r = sat_mul(256, measured) / (estimate > 1 ? estimate : 1);
  return r < 256 ? 256 : r > 4096 ? 4096 : r;
}

std::uint64_t heap_size_estimate(Agent& agent) {
  Heap& heap = agent.heap;
  std::uint64_t sum = 0;
// Size times the row's estimated bytes: 1000 Arrays at 16 add 16000. A row with 0 bytes, such as
// Dates, adds nothing however many records exist.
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
  // Classes 2 to 12, values and keys, are the 22 element-array kinds.
  for (std::uint8_t c = 2; c <= 12; ++c) {
    ElementArrayClass cls = static_cast<ElementArrayClass>(c);
    sum = sat_add(sum, class_storage_bytes(heap.elements.values(cls)));
    sum = sat_add(sum, class_storage_bytes(heap.elements.keys(cls)));
  }
  // The counter is atomic and signed. A relaxed load is enough because no other memory is read on
  // the strength of it, and a negative reading counts as 0 so that the cast cannot turn it into an
  // enormous size.
  std::int64_t shared = heap.string_memory->live_bytes.load(std::memory_order_relaxed);
  return sat_add(sum, shared > 0 ? static_cast<std::uint64_t>(shared) : 0);
}

std::vector<HeapCensusLine> heap_size_census(Agent& agent) {
  Heap& heap = agent.heap;
  std::vector<HeapCensusLine> lines;
  // Lines with neither a count nor bytes are dropped. The last argument marks whether the bytes
  // are estimated.
  auto add = [&](std::string name, std::uint64_t count, std::uint64_t bytes, bool estimated = true) {
    if (count != 0 || bytes != 0) lines.push_back(HeapCensusLine{std::move(name), count, bytes, estimated});
  };
#define QW_CENSUS_FIXED(kind, record, member, name, ...)                                               \
  add(std::string(name) + " records", heap.member.size(),                                               \
      sat_mul(heap.member.size(), kEstimateBytes[record_slot(HeapKind::kind)]));
  QW_HEAP_RECORD_KINDS(QW_CENSUS_FIXED)
#undef QW_CENSUS_FIXED
  auto held = [&](const char* name, const auto& v, std::size_t record_bytes) {
    // A container without `capacity()` gets no held line. Held lines cover the same records as the
    // "records" lines, by real record size and capacity, so adding the two together counts those
    // records twice.
    if constexpr (requires { v.capacity(); }) {
      add(std::string(name) + " vector (held)", v.capacity(), v.capacity() * record_bytes, false);
    }
  };
#define QW_CENSUS_VECTOR(kind, record, member, name, ...) held(name, heap.member, sizeof(record));
  QW_HEAP_RECORD_KINDS(QW_CENSUS_VECTOR)
#undef QW_CENSUS_VECTOR
  add("shape transitions", heap.shape_transitions.size(), sat_mul(heap.shape_transitions.size(), 40));
  add("string storage", heap.strings.size(), extras_of(heap.strings));
  add("bigint storage", heap.bigints.size(), extras_of(heap.bigints));
  std::uint64_t n[12] = {}, b[12] = {};
  for (const ExecutableRecord& r : heap.executables) {
    // `v` is a reference, so its type must be stripped before the static `block_bytes` can be
    // named through it.
    auto table = [](const auto& v) { return std::remove_cvref_t<decltype(v)>::block_bytes(v.capacity()); };
    n[0] += r.wide_constants.size(), b[0] += table(r.wide_constants);
    n[1] += r.shapes.size(), b[1] += table(r.shapes);
    n[2] += r.functions.size(), b[2] += table(r.functions);
    n[3] += r.arrows.size() + r.classes.size(), b[3] += table(r.arrows) + table(r.classes);
    if (const ExecutableCode* code = r.code.get()) {
      n[4] += 1, b[4] += sizeof(ExecutableCode);
      n[5] += code->constants.size(), b[5] += table(code->constants);
      n[6] += code->lookup_caches.size(), b[6] += table(code->lookup_caches);
      n[7] += code->sites.size(), b[7] += table(code->sites);
      if (const EntryBindingRun* run = code->entry_bindings.get()) {
        n[8] += 1, b[8] += run->chain_bytes();
      }
    }
    if (r.instructions) n[9] += 1, b[9] += r.instructions.block_bytes();
    if (r.positions) n[10] += 1, b[10] += sizeof(SourcePositions) + r.positions->bytes.capacity();
    // Only the number of tables is gathered; the byte slot stays 0, which is why this last part is
    // passed as not estimated.
    if (r.switch_tables) n[11] += r.switch_tables->size();
  }
  static constexpr const char* kParts[12] = {
      "code: wide constants", "code: shapes", "code: function table", "code: arrow and class tables",
      "code: code records", "code: constants", "code: lookup-cache sites", "code: binding sites",
      "code: entry binding runs", "code: instruction bytes", "code: position tables", "code: switch tables"};
  for (int i = 0; i < 12; ++i) add(kParts[i], n[i], b[i], i < 11);
  add("keyed collections", heap.maps.size() + heap.sets.size(), keyed_collection_bytes(heap));
  add("substring units", heap.substring_units.units.size(), sat_mul(heap.substring_units.units.capacity(), 2));
  std::uint64_t element_bytes = 0;
  for (std::uint8_t c = 2; c <= 12; ++c) {
    ElementArrayClass cls = static_cast<ElementArrayClass>(c);
    element_bytes = sat_add(element_bytes, class_storage_bytes(heap.elements.values(cls)));
    element_bytes = sat_add(element_bytes, class_storage_bytes(heap.elements.keys(cls)));
  }
  add("element storage", 0, element_bytes);
  std::int64_t shared = heap.string_memory->live_bytes.load(std::memory_order_relaxed);
  add("shared string memory", 0, shared > 0 ? static_cast<std::uint64_t>(shared) : 0);
  return lines;
}

void heap_schedule_next_collection(Agent& agent, std::uint64_t estimate, std::uint64_t allocated) {
  // Growth since the last collection is floored at 0 when the heap shrank. This has to run before
  // `retained_estimate` is overwritten below, or the growth would come out as 0 each time.
  agent.growth_boost = heap_growth_boost(agent.growth_boost,
                                         estimate > agent.retained_estimate ? estimate - agent.retained_estimate : 0,
                                         allocated);
  agent.retained_estimate = estimate;
  std::optional<std::uint64_t> m = agent.host_hooks ? agent.host_hooks->heap_usage() : std::nullopt;
  // With a host figure, retained bytes are in the host's measure and the ratio relates them to the
  // estimate. Without one, the estimate stands in and the ratio keeps its earlier value, with
  // `host_measure` telling the two cases apart.
  if (m) {
    agent.retained_bytes = *m;
    agent.ratio = heap_host_ratio(*m, estimate);
    agent.host_measure = true;
  } else {
    agent.retained_bytes = estimate;
    agent.host_measure = false;
  }
  if (agent.host_measure && agent.ratio == 0) fatal_arithmetic_overflow();
  // The old growth allowance is an input here and is replaced by the schedule's result just after.
  CollectionSchedule s = heap_collection_schedule(agent.heap_limit, agent.retained_bytes, agent.heap.growth_allowance,
                                                  agent.host_measure, agent.ratio,
                                                  heap_growth_factor(agent.growth_boost));
  agent.heap.growth_allowance = s.growth_allowance;
  agent.heap.paced_allowance = s.paced_allowance;
  // Under stress the working threshold is 0, and the computed one is kept aside in its own field.
  if (agent_safepoint_stress(agent)) {
    agent.unstressed_collection_threshold = s.threshold;
    agent.next_collection_threshold = 0;
  } else {
    agent.next_collection_threshold = s.threshold;
  }
  // A limit of 0 means no limit, and retaining exactly the limit is still allowed. Only a running
  // agent becomes out of memory, so a termination reason set earlier is kept; the countdown drops
  // to 1 in both cases.
  if (agent.heap_limit != 0 && agent.retained_bytes > agent.heap_limit) {
    if (agent.termination_state == TerminationState::Running) agent.termination_state = TerminationState::OutOfMemory;
    agent.step_countdown = 1;
  }
}

}  // namespace kelvo
