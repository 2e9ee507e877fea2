#include "kelvo-safe/kelvo_vm/ecmascript/execution/limits.h"

#include <algorithm>

#include "kelvo-safe/kelvo_vm/ecmascript/builtins/builtin_function.h"

#include "kelvo-safe/kelvo_vm/engine/rootable/scoped.h"

namespace kelvo {

namespace {

std::uint64_t sat_add(std::uint64_t a, std::uint64_t b) { return a + b < a ? ~0ull : a + b; }
std::uint64_t sat_double(std::uint64_t a) { return a >= (1ull << 63) ? ~0ull : 2 * a; }

std::uint64_t checked_mul(std::uint64_t a, std::uint64_t b) {
  std::uint64_t r;
  if (__builtin_mul_overflow(a, b, &r)) fatal_arithmetic_overflow();
  return r;
}

// The heap's three counters of what was allocated since the last collection.
std::uint64_t since_collection(Agent& a) {
  return sat_add(sat_add(a.heap.allocation_counter, a.heap.external_bytes),
                 a.heap.string_memory->bytes_since_collection.load(std::memory_order_relaxed));
}

std::optional<std::uint64_t> host_usage(Agent& a) {
  return a.host_hooks ? a.host_hooks->heap_usage() : std::nullopt;
}

// `outside`: live memory the heap's own estimate does not see (a host
// measure counts it already).
std::uint64_t usage_measure(Agent& a, std::uint64_t outside = 0) {
  if (auto u = host_usage(a)) return *u;
  return sat_add(sat_add(sat_add(a.retained_bytes, since_collection(a)), agent_root_stacks_memory_bytes(a)), outside);
}

// The paced growth allowance in the units of the usage measure (a host
// measure's bytes are the estimate's times the ratio over 256).
std::uint64_t growth_allowance_measure(const Agent& a) {
  const std::uint64_t allowance = std::max(a.heap.growth_allowance, a.heap.paced_allowance);
  if (!a.host_measure) return allowance;
  return allowance > ~0ull / 4096 ? ~0ull : allowance * a.ratio / 256;
}

// A block at least this large counts against the growth allowance.
constexpr std::uint64_t kLargeBlockBytes = 65536;

Value terminated(Agent& a) {
  a.step_countdown = 1;
  return agent_termination_error(a);
}

Value range_error(Agent& a, std::string_view message) { return error_from_static_message(a, ErrorKind::RangeError, message); }

}  // namespace

Value agent_termination_error(Agent& a) {
  return error_from_static_message(a, ErrorKind::Error,
                             a.termination_state == TerminationState::OutOfMemory ? "Script terminated: out of memory"
                                                                                  : "Script terminated: interrupted");
}

std::uint64_t agent_root_stacks_memory_bytes(Agent& a) {
  std::uint64_t roots = a.scoped_roots.flag.is_exclusive() ? 0 : checked_mul(a.scoped_roots.capacity(), 8);
  std::uint64_t colls = a.scoped_collections.flag.is_exclusive() ? 0 : checked_mul(a.scoped_collections.capacity(), 40);
  if (roots + colls < roots) fatal_arithmetic_overflow();
  return roots + colls;
}

std::uint64_t agent_memory_in_use(Agent& a) { return usage_measure(a); }

std::uint64_t agent_charged_steps(const Agent& a) {
  return a.charged_steps + (a.step_countdown < kLimitsRenewal ? kLimitsRenewal - a.step_countdown : 0);
}

namespace {

// Renews the countdown, counting what it had spent.
void renew_countdown(Agent& a) {
  a.charged_steps = agent_charged_steps(a);
  a.step_countdown = kLimitsRenewal;
}

// The check behind both limits checks, `outside` as for usage_measure. True
// when the run must end, the termination state telling why.
bool limits_exceeded(Agent& a, std::uint64_t outside) {
  renew_countdown(a);
  a.byte_budget = kLimitsRenewal;
  if (a.termination_state != TerminationState::Running) return true;
  if (a.host_hooks && a.host_hooks->should_interrupt()) {
    a.termination_state = TerminationState::Interrupted;
    return true;
  }
  if (a.heap_limit == 0) return false;
  std::uint64_t limit = a.heap_limit;
  if (usage_measure(a, outside) <= limit) return false;
  std::uint64_t retained = host_usage(a) ? a.retained_bytes : sat_add(a.retained_bytes, agent_root_stacks_memory_bytes(a));
  retained = sat_add(retained, outside);
  if (a.started_over_limit || (retained <= limit && since_collection(a) != 0)) {
    if (usage_measure(a, outside) <= sat_double(limit)) {
      a.next_collection_threshold = 0;
      return false;
    }
  }
  a.termination_state = TerminationState::OutOfMemory;
  return true;
}

}  // namespace

std::optional<Value> agent_check_limits(Agent& a) {
  if (limits_exceeded(a, 0)) return terminated(a);
  return std::nullopt;
}

std::optional<Value> agent_check_interrupt(Agent& a) {
  if (a.termination_state == TerminationState::Running) {
    if (!a.host_hooks || !a.host_hooks->should_interrupt()) return std::nullopt;
    a.termination_state = TerminationState::Interrupted;
  }
  return terminated(a);
}

std::uint64_t agent_heap_counted(Agent& a) { return sat_add(a.retained_bytes, since_collection(a)); }

bool agent_compile_limits_stop(Agent& a, const CompileMemory& memory) {
  const std::uint64_t heap = agent_heap_counted(a);
  const std::uint64_t held = memory.held(heap);
  if (held + heap > a.compile_peak_held + a.compile_peak_heap) {
    a.compile_peak_held = held;
    a.compile_peak_heap = heap;
  }
  if (held > a.compile_most_held) {
    a.compile_most_held = held;
    a.compile_most_held_heap = heap;
  }
  if (!limits_exceeded(a, held)) return false;
  // The next step check stops the run; the countdown's one left step is not
  // counted as spent.
  a.charged_steps -= kLimitsRenewal - 1u;
  a.step_countdown = 1;
  return true;
}

std::optional<Value> agent_charge_renewing(Agent& a, std::uint32_t cost) {
  if (a.step_countdown == 0) [[unlikely]] fatal_assertion("step countdown is never 0 at a charge");
  // The check counts the countdown down from 1 as spent: the charge adds the
  // rest of its cost (modulo 2^64, as the sum always comes out whole).
  a.charged_steps += std::uint64_t{cost} - (a.step_countdown - 1u);
  a.step_countdown = 1;
  return agent_check_limits(a);
}

std::optional<Value> agent_charge_bulk(Agent& a, std::uint64_t units) {
  constexpr std::uint64_t kMostAtOnce = std::uint64_t{1} << 30;
  while (units > 0) {
    const std::uint64_t cost = std::min(units, kMostAtOnce);
    if (std::optional<Value> e = agent_charge(a, static_cast<std::uint32_t>(cost))) return e;
    units -= cost;
  }
  return std::nullopt;
}

void agent_count_steps(Agent& a, std::uint64_t units) { count_steps(a.step_countdown, a.charged_steps, units); }

std::optional<Value> agent_check_allocation(Agent& a, std::uint64_t n) {
  if (n > (1ull << 31)) return range_error(a, "Allocation too large");
  return heap_limit_check_for_array(a, n);
}

std::optional<Value> heap_limit_check_for_array(Agent& a, std::uint64_t n) {
  if (a.heap_limit == 0) return std::nullopt;
  std::uint64_t limit = a.heap_limit;
  std::uint64_t in_use;
  if (auto u = host_usage(a)) {
    in_use = *u;
  } else {
    in_use = sat_add(sat_add(a.retained_bytes, a.heap.allocation_counter),
                     sat_add(a.heap.external_bytes,
                             a.heap.string_memory->bytes_since_collection.load(std::memory_order_relaxed)));
    in_use = sat_add(in_use, agent_root_stacks_memory_bytes(a));
  }
  if (n == 0) return std::nullopt;
  // Big texts and element arrays do not move the record counter that
  // schedules collections, so a block brings the next collection forward to
  // the next safepoint itself. Within half the limit, a large one does once
  // what was allocated before it since the last collection, blocks
  // included, spends the heap's paced growth allowance (the share the
  // record counter's threshold gives the heap): dead blocks go long before
  // the limit, at a cost that follows what survives (the new block itself,
  // live at once, is no reason to collect). Past half the limit, any block
  // does once the garbage takes a quarter of the room the last collection
  // left, so that the measure stays near what is live.
  const std::uint64_t since = in_use > a.retained_bytes ? in_use - a.retained_bytes : 0;
  const std::uint64_t room = limit > a.retained_bytes ? limit - a.retained_bytes : 0;
  if (sat_add(in_use, n) <= limit / 2) {
    if (n >= kLargeBlockBytes && since >= growth_allowance_measure(a)) a.next_collection_threshold = 0;
  } else if (since >= room / 4) {
    a.next_collection_threshold = 0;
  }
  // A block that would pass the limit is refused before it is made, so
  // that a heap never holds much more than its limit. What the heap holds
  // since the last collection may be garbage: where what survived it and the
  // block fit the limit, the block is made within a quarter's slack and the
  // next safepoint collects.
  if (sat_add(in_use, n) <= limit) return std::nullopt;
  if (sat_add(a.retained_bytes, n) <= limit && sat_add(in_use, n) <= sat_add(limit, limit / 4)) {
    a.next_collection_threshold = 0;
    return std::nullopt;
  }
  if (a.terminate_on_out_of_memory) {
    if (a.termination_state == TerminationState::Running) a.termination_state = TerminationState::OutOfMemory;
    return terminated(a);
  }
  return range_error(a, "Out of memory: allocation over the heap limit");
}

void agent_record_native_stack_base(Agent& a) {
  a.native_stack_base = reinterpret_cast<std::uintptr_t>(__builtin_frame_address(0));
}

void agent_begin_outermost_run(Agent& a) {
  a.termination_state = TerminationState::Running;
  renew_countdown(a);
  a.byte_budget = kLimitsRenewal;
  agent_record_native_stack_base(a);
  a.started_over_limit = a.heap_limit != 0 && a.retained_bytes > a.heap_limit;
}

void fatal_no_native_stack_base() { engine_fatal("the native stack guard has no recorded stack base"); }

FunctionValue create_native_function(Agent& a, PlainBehaviour behaviour, BaseIndex<RealmRecord> realm, Value name,
                                     std::uint8_t length) {
  BuiltinFunctionDescription d;
  d.length = length;
  d.realm = realm.raw();
  BaseIndex<BuiltinFunctionRecord> h = create_builtin_function(a, behaviour, d);
  a.heap.get(h).name = name;
  return FunctionValue::unchecked(Value::heap(Tag::BuiltinFunction, h.raw()));
}

}  // namespace kelvo
