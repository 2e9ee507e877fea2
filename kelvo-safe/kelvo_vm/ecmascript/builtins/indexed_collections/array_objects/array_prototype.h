// The conventions every Array.prototype method shares (the this value, the
// integer arguments and relative indices, the loop tick, the storage
// reservation error), and the direct paths of push and pop that the
// interpreter's call short cut uses too.
#pragma once

#include <cstdint>
#include <optional>
#include <span>

#include "kelvo-safe/kelvo_vm/ecmascript/execution/agent.h"
#include "kelvo-safe/kelvo_vm/ecmascript/execution/limits.h"
#include "kelvo-safe/kelvo_vm/engine/completion.h"

namespace kelvo {

// The argument at `i`, or undefined when missing.
inline Value argument_at(std::span<const Value> arguments, std::size_t i) {
  return i < arguments.size() ? arguments[i] : Value::undefined();
}

// ToIntegerOrInfinity of an argument: an inline integer directly, else
// ToNumber (which may run user code) first.
Completion<std::int64_t> array_integer_argument(Agent& agent, Value argument);
// A relative index against len: a negative one counts from len and clamps
// at 0, one above len clamps at len.
std::uint64_t relative_index(std::int64_t relative, std::uint64_t length);
// One tick of a data-bounded loop: the termination error when the limits
// check ends the run.
inline std::optional<Value> array_loop_tick(Agent& agent) { return agent_charge(agent, 1); }

// The RangeError of a storage that could not grow.
Value array_storage_error(Agent& agent, AllocError failure);

// push on an Array that passes the growth test, appending every item
// straight into its storage: none declines (the generic path runs); a
// failed reservation is its RangeError.
std::optional<Completion<Value>> array_push_direct(Agent& agent, Value this_value, std::span<const Value> items);
// pop on an Array without element descriptors whose last slot is not a
// hole: none declines. A read-only length throws "Could not set property."
// (after removing the element when there was one).
std::optional<Completion<Value>> array_pop_direct(Agent& agent, Value this_value);

}  // namespace kelvo

