// GroupBy over an iterable: the keyed groups that Map.groupBy and
// Object.groupBy build their results from.
#pragma once

#include <cstdint>

#include "kelvo-safe/kelvo_vm/ecmascript/execution/agent.h"
#include "kelvo-safe/kelvo_vm/engine/completion.h"
#include "kelvo-safe/kelvo_vm/engine/rootable/scoped_collections.h"

namespace kelvo {

// How a callback's result becomes a group key: Zero normalises -0 to +0
// (Map.groupBy, SameValueZero matching); Property takes ToPropertyKey
// (Object.groupBy, keys matched by word).
enum class GroupKeyCoercion : std::uint8_t { Zero, Property };

// Appends `value` to the group of `key` (already coerced), or opens a new
// group for it. More groups than fit in 32 bits is a fatal stop.
void keyed_group_add(Heap& heap, KeyedGroups& groups, Value key, Value value);

// GroupBy(items, callback, coercion): TypeError "Argument cannot be
// converted into an object" for undefined or null items, "Callback is not
// callable" for a callback that is not a function value; the callback is
// called with (value, index) through the budget-charging call. Answers the
// groups taken back off the agent's stack.
Completion<std::unique_ptr<KeyedGroups>> group_by(Agent& agent, Value items, Value callback, GroupKeyCoercion coercion);

}  // namespace kelvo
