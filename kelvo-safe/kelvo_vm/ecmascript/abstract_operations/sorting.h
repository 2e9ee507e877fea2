// The sort machinery of Array.prototype.sort and toSorted: SortCompare,
// and SortIndexedProperties as a stable merge sort (insertion runs of 16,
// then merge passes) over positions into one rooted value list.
#pragma once

#include <cstdint>

#include "kelvo-safe/kelvo_vm/ecmascript/execution/agent.h"
#include "kelvo-safe/kelvo_vm/engine/completion.h"
#include "kelvo-safe/kelvo_vm/engine/rootable/root_stack.h"

namespace kelvo {

class PreparedCall;

// Whether the element list skips holes (sort) or reads them as undefined
// (toSorted).
enum class SortHoles : std::uint8_t { Skip, ReadThrough };

// SortCompare(x, y) with a comparator: undefined sorts after every other
// value; the comparator's result through ToNumber, NaN as 0.
Completion<double> sort_compare(Agent& agent, PreparedCall& comparator, Value x, Value y);

// SortIndexedProperties over the rooted object's indices [0, length): the
// position of a rooted value list (on the agent's scoped collections, gone
// with the caller's root scope) holding the sorted values, undefined ones
// last. `comparefn` is the caller's rooted slot holding undefined (the
// default order: each value's string once, compared as UTF-16) or a
// function. A throwing comparator or conversion leaves the object as it was.
Completion<std::uint32_t> sort_indexed_properties(Agent& agent, ScopedIndex object, std::uint64_t length,
                                                  SortHoles holes, RootWord comparefn);

}  // namespace kelvo
