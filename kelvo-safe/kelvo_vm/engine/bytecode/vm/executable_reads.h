// Reads of the running executable through its `Scoped` (root kind 128): the
// handle is read from the root every time, so no read holds it across a
// collection.
#pragma once

#include <cstdint>
#include <optional>

#include "kelvo-safe/kelvo_vm/ecmascript/execution/agent.h"
#include "kelvo-safe/kelvo_vm/engine/completion.h"
#include "kelvo-safe/kelvo_vm/engine/rootable/root_stack.h"

namespace kelvo {

Value executable_constant_value(Agent& agent, ScopedIndex executable, std::uint32_t index);
// A heap or inline string, a symbol or an integer constant as a key; any
// other constant is a fatal stop.
PropertyKey executable_constant_property_key(Agent& agent, ScopedIndex executable, std::uint32_t index);
// A string constant; any other is "Invalid identifier index: Value was not
// a String".
Value executable_constant_string(Agent& agent, ScopedIndex executable, std::uint32_t index);
CacheHandle executable_lookup_cache(Agent& agent, ScopedIndex executable, std::uint32_t index);
// Stores the executable's own value `index` as the machine's result.
void executable_value_item_load(Agent& agent, ScopedIndex executable, Vm& vm, std::uint32_t index);

// The opcode and the first four operand bytes (0 for an opcode without
// operands; a short tail before the padding is left to the caller's cold
// path); none at the end of the instructions, with the position unchanged.
struct FetchedInstruction {
  std::uint8_t op = 0;
  std::uint32_t word = 0;
  bool short_tail = false;
};
std::optional<FetchedInstruction> executable_fetch_instruction(Agent& agent, ScopedIndex executable,
                                                               std::uint32_t& position);

// ResolveBinding of the name constant in the low 16 bits of `operands` with
// the lookup cache at the high 16 bits, into the machine's reference: the
// short form first, else the full form with the machine parked.
Completion<void> resolve_binding_with_cache(Agent& agent, ScopedIndex executable, Vm& vm, std::uint32_t operands);

}  // namespace kelvo
