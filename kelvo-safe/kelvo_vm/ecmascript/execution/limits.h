// Execution limits: the step countdown and its check, the allocation check
// under the heap limit, the native stack guard and the budgeted call.
//
// Cheap operations charge the agent's step countdown; when it runs out the
// limits check renews it, asks the host whether to interrupt and tests the
// heap limit. A terminated agent answers its termination error at every later
// check (countdown 1), so the run unwinds to its host.
#pragma once

#include <cstdint>
#include <optional>
#include <span>

#include "kelvo-safe/kelvo_vm/ecmascript/builtins/behaviour.h"
#include "kelvo-safe/kelvo_vm/ecmascript/execution/agent.h"
#include "kelvo-safe/kelvo_vm/engine/completion.h"
#include "kelvo-safe/kelvo_vm/ecmascript/execution/compile_memory.h"

namespace kelvo {

// Ok (none) or the termination error to throw.
std::optional<Value> agent_check_limits(Agent& agent);
// The host's interrupt question alone, for a place where the host may have
// spent time that the run is charged for (a host function's return): ok
// (none) or the termination error to throw. The countdown is left as it is.
std::optional<Value> agent_check_interrupt(Agent& agent);
// The limits check a compile polls (the parser, the analysis and the
// bytecode compiler): the host's interrupt question, then the heap limit
// with the compile's memory counted as live. True when the compile must
// stop: the agent is then interrupted or out of memory, its first countdown
// 1, so that the run that asked for the compile ends too.
bool agent_compile_limits_stop(Agent& agent, const CompileMemory& memory);
// The heap's own measure of what it holds (its estimate at the last
// collection and what it counted since), which a compile's memory is taken
// from.
std::uint64_t agent_heap_counted(Agent& agent);
// The memory in use as the limits check measures it: the host's answer,
// else the engine's own estimate.
std::uint64_t agent_memory_in_use(Agent& agent);
// Every step charged so far (the tools' measure of the work the limits saw).
std::uint64_t agent_charged_steps(const Agent& agent);
// The charge of a cost that the countdown does not exceed: the countdown
// becomes 1 and the check runs (its error is the charge's).
std::optional<Value> agent_charge_renewing(Agent& agent, std::uint32_t cost);
// Charges `cost` units: when the countdown is at most the cost it becomes 1
// and the check runs (its error is the charge's); else it is lowered. The
// common case is inline: every native loop charges each of its steps.
[[gnu::always_inline]] inline std::optional<Value> agent_charge(Agent& agent, std::uint32_t cost) {
  if (agent.step_countdown <= cost) [[unlikely]] return agent_charge_renewing(agent, cost);
  agent.step_countdown -= cost;
  return std::nullopt;
}
// Charges `units` steps of work that a native loop does in one stretch (a
// copy, a scan, a parse), before it runs, so that the limits see it.
std::optional<Value> agent_charge_bulk(Agent& agent, std::uint64_t units);
// Counts `units` steps of work that asked the host to interrupt it on its
// own (the matcher): the countdown goes down by them, and at most to 1, so
// that the next charge runs the check.
void agent_count_steps(Agent& agent, std::uint64_t units);
// Ok (none) or the error to throw instead of allocating `bytes`; requests
// above 2^31 bytes are refused ("Allocation too large").
std::optional<Value> agent_check_allocation(Agent& agent, std::uint64_t bytes);
// The same test under the heap limit without the size refusal, for array
// storage.
std::optional<Value> heap_limit_check_for_array(Agent& agent, std::uint64_t bytes);
// Capacity of the scoped-roots stack x 8 plus that of the rooted collections
// x 40 (a term is 0 while its stack is exclusively held).
std::uint64_t agent_root_stacks_memory_bytes(Agent& agent);
// The Error "Script terminated: ..." of the agent's current state.
Value agent_termination_error(Agent& agent);

// The host's run entry for an outermost run: Running, fresh countdowns, the
// native stack position and the started-over-limit flag.
void agent_begin_outermost_run(Agent& agent);
// Records the caller's stack position as the guard's base.
void agent_record_native_stack_base(Agent& agent);
// True when the native stack is used beyond the allowance. Recursing paths
// call it; a base that was never recorded is a fatal stop, since the guard
// would be off. Inline: every call's guard asks it.
[[noreturn, gnu::cold]] void fatal_no_native_stack_base();
[[gnu::always_inline]] inline bool agent_native_stack_exhausted(Agent& agent) {
  if (agent.native_stack_base == 0) [[unlikely]] fatal_no_native_stack_base();
  auto here = reinterpret_cast<std::uintptr_t>(__builtin_frame_address(0));
  // The stack grows down; a position above the base (a later run entry on a
  // shallower frame) counts as unused.
  return here < agent.native_stack_base && agent.native_stack_base - here > agent.native_stack_allowance;
}

// The tests' short form of create_builtin_function: a builtin function of
// a realm that runs `behaviour`, with its "length" and "name" (a String
// word, or empty for none).
FunctionValue create_native_function(Agent& agent, PlainBehaviour behaviour, BaseIndex<RealmRecord> realm,
                                     Value name = Value(), std::uint8_t length = 0);

}  // namespace kelvo
