// The interpreter: `vm_execute` runs an executable on a `Vm` until it
// returns, throws out of its outermost frame or suspends.
//
// The loop is one source (vm_loop.inc) compiled per mode: `Product`
// (computed goto, the helper's only loop), `Counting` (the same with the
// counters of `VmCounters` and the switch that declines every hot path) and
// `Switch` (a plain `switch`, so the fallback dispatch stays tested). Only
// `Product` is part of the engine library; the tools instantiate the others.
//
// Everything the loop does out of line takes `(Agent&, Vm&, ...)` with the
// `Vm` written back first: `ip` past the instruction, the result register and
// the budget end.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <type_traits>
#include <utility>

#include "kelvo-safe/kelvo_vm/ecmascript/execution/agent.h"
#include "kelvo-safe/kelvo_vm/engine/bytecode/executable/executable.h"
#include "kelvo-safe/kelvo_vm/engine/bytecode/instruction/instruction.h"
#include "kelvo-safe/kelvo_vm/engine/bytecode/vm/vm.h"
#include "kelvo-safe/kelvo_vm/engine/rootable/root_stack.h"

namespace kelvo {

enum class VmMode : std::uint8_t { Product, Counting, Switch };

// Runs the executable held by the root (kind 0x80) from `vm.ip`.
ExecutionOutcome vm_execute(Vm& vm, Agent& agent, ScopedIndex executable);
template <VmMode M>
ExecutionOutcome vm_execute_in_mode(Vm& vm, Agent& agent, ScopedIndex executable);

// --- Executors -----------------------------------------------------------------
// The general path of every instruction the loop does not finish; `vm.ip`
// already points past the instruction.
Status execute_instruction(Agent& agent, Vm& vm, ScopedIndex executable, const Insn& insn);
// The rarely used instructions.
Status execute_cold_instruction(Agent& agent, Vm& vm, ScopedIndex executable, const Insn& insn);
// The general path of the hot instructions: the opcode in bits 32-47 and the
// operand word in bits 0-31.
Status execute_hot_instruction(Agent& agent, Vm& vm, ScopedIndex executable, std::uint64_t word);
constexpr std::uint64_t hot_instruction_word(Op op, std::uint32_t operand_word) {
  return (static_cast<std::uint64_t>(op) << 32) | operand_word;
}

// --- Parking ---------------------------------------------------------------------
// Puts the live record's address on the agent's `vm_stack`, runs `op` and
// takes it off. The record stays where it is and must neither move nor end
// while parked; `op` reaches it through `vm_parked`. A height or top other
// than the ones it left, or parking the top again, is "VM Stack was misused".
[[noreturn, gnu::cold]] void panic_vm_stack_misused();
// The counted park's bookkeeping (only with `VmCounters` attached).
void vm_count_park(Agent& agent);
// In line: every native call from the loop parks and unparks once.
[[gnu::always_inline]] inline void vm_park(Vm& vm, Agent& agent) {
  // The collector visits each parked record once, through this address.
  if (!agent.vm_stack.empty() && agent.vm_stack.back() == &vm) [[unlikely]] panic_vm_stack_misused();
  agent.vm_stack.push_back(&vm);
  if (agent.vm_counters != nullptr) [[unlikely]] vm_count_park(agent);
}
[[gnu::always_inline]] inline void vm_unpark(Vm& vm, Agent& agent, std::size_t height) {
  if (agent.vm_stack.size() != height + 1 || agent.vm_stack.back() != &vm) [[unlikely]] panic_vm_stack_misused();
  agent.vm_stack.pop_back();
}
template <class F>
decltype(auto) vm_park_and_run(Vm& vm, Agent& agent, F&& op) {
  std::size_t height = agent.vm_stack.size();
  vm_park(vm, agent);
  if constexpr (std::is_void_v<decltype(op())>) {
    op();
    vm_unpark(vm, agent, height);
  } else {
    auto result = op();
    vm_unpark(vm, agent, height);
    return result;
  }
}

// --- Budget and safepoints -------------------------------------------------------
// The budget end of a run entered now at `ip`: the parked top's remaining
// budget, else the agent's carried one.
std::uint64_t vm_entry_limit(Agent& agent, std::uint64_t ip);
// Renews the budget at `ip` (the limits check); the termination error when
// the agent stops.
std::optional<Value> vm_renew_byte_budget(Vm& vm, Agent& agent, std::uint64_t ip);
// Gives the unused budget `limit - ip - 8` back to the parked top or the agent.
void vm_return_budget(Agent& agent, std::uint64_t limit, std::uint64_t ip);
// Parks the record and collects.
void vm_collection_step(Vm& vm, Agent& agent);
// The stress modes keep the threshold at 0, so one compare serves them too.
inline bool vm_collection_due(const Agent& agent) {
  return agent.heap.allocation_counter >= agent.next_collection_threshold;
}
// The collection safepoint: collects when the threshold is reached (or at
// every safepoint when the agent asks for it); true when the agent has
// stopped running afterwards.
bool vm_safepoint(Vm& vm, Agent& agent);

// --- Unwinding and frame exits ------------------------------------------------
// Takes the innermost handler above `handler_base`: true when the value was
// caught (the record continues at the handler).
bool vm_unwind_to_handler(Vm& vm, Agent& agent, Value thrown);
// Keeps the place of a value thrown at `end` (past the instruction) in the
// executable, unless the same value's throw is still passing outwards.
void vm_note_throw(Agent& agent, Value thrown, std::uint32_t executable, std::uint64_t end);
// Where `thrown` was thrown, when the interpreter raised it and no handler
// caught it since: the source's number and its line and column. The site is
// forgotten.
std::optional<ThrowPlace> agent_take_throw_place(Agent& agent, Value thrown);
// The outcome of a status that leaves the loop's ordinary flow, or none when a
// thrown value was caught. Gives the budget back when the run ends.
std::optional<ExecutionOutcome> vm_finish_frame(Vm& vm, Agent& agent, Status status);

// Resumes a suspended record in place by throwing `thrown` into it: the run
// continues at its handler, or the outcome is the throw at once.
ExecutionOutcome vm_resume_suspended(Vm& vm, Agent& agent, ScopedIndex executable, Value thrown);

// --- Trace ------------------------------------------------------------------------
inline bool vm_tracing(const Agent& agent) { return (agent.internal_tracing & 1) != 0; }
void vm_trace(Agent& agent, std::string_view text);
void vm_trace_instruction(Agent& agent, Op op);
void vm_trace_jump(Agent& agent, std::string_view event, std::uint32_t target);
// The multi-line debug form of the record.
std::string vm_debug_format(Agent& agent, const Vm& vm);

// --- Operand access -----------------------------------------------------------------
[[noreturn, gnu::cold]] void panic_index_out_of_bounds(std::string_view table, std::uint64_t index,
                                                        std::uint64_t length);
[[noreturn, gnu::cold]] void panic_empty_result();
[[noreturn, gnu::cold]] void panic_pop_empty_stack();
[[noreturn, gnu::cold]] void panic_get_empty_stack();
[[noreturn, gnu::cold]] void panic_replace_empty_stack();
[[noreturn, gnu::cold]] void panic_not_yet_implemented(Op op);

// The running executable (the root holds it); its handle is re-read after a
// collection.
const ExecutableRecord& vm_executable(Agent& agent, ScopedIndex executable);
Value vm_constant(Agent& agent, ScopedIndex executable, std::uint32_t index);
// The value in slot `slot` of the running frame.
Value& vm_slot(Vm& vm, std::uint32_t slot);

}  // namespace kelvo
