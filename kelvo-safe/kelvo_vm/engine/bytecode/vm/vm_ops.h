// The handlers the loop and the executors share (ops_control.cpp,
// ops_stack.cpp). Each takes the `Vm` as written back by the loop.
#pragma once

#include <cstdint>
#include <optional>

#include "kelvo-safe/kelvo_vm/engine/bytecode/vm/vm_execute.h"

namespace kelvo {

// --- Control flow and exceptions ---------------------------------------------------
// The target `JumpToCase` takes for the slot's value, or none to fall through.
[[gnu::noinline]] std::optional<std::uint32_t> op_jump_to_case(Agent& agent, Vm& vm, ScopedIndex executable,
                                                               std::uint16_t slot, std::uint16_t table);
Status op_throw(Vm& vm);
Status op_throw_error(Agent& agent, Vm& vm, std::uint16_t kind);
Status op_verify_is_object(Agent& agent, Vm& vm, ScopedIndex executable, std::uint16_t message);
Status op_push_exception_jump_target(Agent& agent, Vm& vm, std::uint32_t target);
Status op_pop_exception_jump_target(Vm& vm);
Status op_truncate_stack(Vm& vm, std::uint16_t length);
Status op_debug(Agent& agent, Vm& vm);

// --- Stack, register and constants ------------------------------------------------
Status op_stack_move(Agent& agent, Vm& vm, ScopedIndex executable, const Insn& insn);
// IncrementIndex / DecrementIndex (keep: 0) and StepIndex (keep: 1 the new
// value, 2 the old one) past their fast cases.
Status op_step_slot(Agent& agent, Vm& vm, std::uint32_t slot, bool decrement, std::uint8_t keep);

}  // namespace kelvo
