// The iteration instructions (ops_iteration.cpp) and the destructuring
// groups (binding_patterns.cpp): the general path, and the cases the loop
// finishes itself.
#pragma once

#include <cstdint>
#include <optional>

#include "kelvo-safe/kelvo_vm/engine/bytecode/vm/vm_execute.h"

namespace kelvo {

// The general path of the iteration instructions / the pattern groups, or
// none for another opcode.
std::optional<Status> op_iteration(Agent& agent, Vm& vm, ScopedIndex executable, const Insn& insn);
std::optional<Status> op_binding_pattern(Agent& agent, Vm& vm, ScopedIndex executable, const Insn& insn);

// BindArguments: slots `first` on from the top `SliceIterator` record (none
// when the top record is of another kind), until the arguments run out.
void vm_bind_arguments(Agent& agent, Vm& vm, std::uint16_t first, std::uint16_t count);
// The cheap case of a rest element over a call's arguments
// (IteratorRestIntoArray, a rest parameter of a pattern list): a top
// `SliceIterator` with at most 16 arguments left becomes a new Array of
// them; none otherwise.
std::optional<Value> vm_rest_arguments_hot(Agent& agent, Vm& vm);
// How many arguments that case would take (none when it does not apply).
std::optional<std::size_t> vm_rest_arguments_left(Agent& agent, Vm& vm);
// The rest of the parked top record in a new Array; the record is marked
// done whether the steps end or throw.
Completion<Value> vm_iterator_rest_into_array(Agent& agent);
// IteratorClose, IteratorCloseWithError, AsyncIteratorClose and
// AsyncIteratorCloseWithError.
Status vm_iterator_close_instruction(Agent& agent, Vm& vm, Op op);

}  // namespace kelvo
