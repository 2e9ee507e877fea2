// The saved interpreter state of a suspended async function or generator:
// the `Vm`'s four stacks and the address after the suspending instruction.
// Everything else of a `Vm` is empty or zero at a suspension (registers,
// depth, handler base) or recomputed at the next entry (the budget limit).
#pragma once

#include <cstdint>

#include "kelvo-safe/kelvo_vm/engine/bytecode/vm/vm.h"

namespace kelvo {

class Agent;

struct SuspendedVmState {
  MeterVec<Value> stack;
  MeterVec<Reference> reference_stack;
  MeterVec<VmIteratorRecord> iterator_stack;
  MeterVec<ExceptionHandlerEntry> exception_handler_stack;
  std::uint64_t ip = 0;

  SuspendedVmState() = default;
  SuspendedVmState(SuspendedVmState&&) noexcept = default;
  SuspendedVmState& operator=(SuspendedVmState&&) noexcept = default;
  SuspendedVmState(const SuspendedVmState&) = delete;
  SuspendedVmState& operator=(const SuspendedVmState&) = delete;
};

// Moves the stacks out of `vm` (leaving it empty) and trims them: a stack
// in use keeps at most 2 x length (at least 8) plus 8 spare entries, an
// empty one gives its buffer up.
SuspendedVmState suspended_vm_state_from_vm(Vm& vm);
// The `Vm` a resumption runs: the saved stacks and `ip`, empty registers,
// depth and handler base 0.
Vm vm_from_suspended_vm_state(SuspendedVmState&& state);
// Releases a state no longer resumable; its buffers go back to the agent's
// pools when they fit the pools' bounds, else they are freed.
void drop_suspended_vm(Agent& agent, SuspendedVmState&& state);

template <class V>
void visit_handles(SuspendedVmState& s, V& v) {
  for (Value& x : s.stack) v.value(x);
  for (Reference& r : s.reference_stack) visit_handles(r, v);
  for (VmIteratorRecord& r : s.iterator_stack) visit_handles(r, v);
  for (ExceptionHandlerEntry& e : s.exception_handler_stack) visit_handles(e, v);
}
inline std::uint64_t estimate_extra(const SuspendedVmState& s) { return estimate_stack_bytes(s); }

}  // namespace kelvo
