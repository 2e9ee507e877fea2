// The sort machinery of Array.prototype.sort and toSorted: SortCompare,
// and SortIndexedProperties as a stable merge sort of runs
// (run_merge_sort.h) over positions into one rooted value list. The typed
// arrays' sorts: the numeric order in place, and the same merge sort over
// raw elements with a comparator.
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

// Sorts the first n elements of a validated typed array in place in
// numeric order: signed or unsigned integers; floats from -Infinity through
// -0, +0 to +Infinity, then every NaN in its input order with its bits.
// Runs no user code, charges nothing and cannot fail; n beyond the view is
// a broken invariant.
void sort_typed_array_elements_numeric(Agent& agent, Object typed_array, std::uint64_t n);

// Sorts the first n elements of a validated typed array with the comparator
// in the caller's rooted slot (a function): the raw elements are copied out
// and sorted by the stable merge sort of runs, whether x goes before y
// asked as a call (y, x) whose result through ToNumber is positive (the
// scans and insertions so pass the earlier element first). Afterwards the
// first min(current length, n) elements of the current view receive the
// sorted sequence; a detached or out-of-bounds view gets nothing. The
// buffers' allocation errors (before any call), a throwing comparator or
// conversion and the termination error are returned with nothing written.
Completion<void> sort_typed_array_elements(Agent& agent, Object typed_array, std::uint64_t n, RootWord comparefn);

}  // namespace kelvo
