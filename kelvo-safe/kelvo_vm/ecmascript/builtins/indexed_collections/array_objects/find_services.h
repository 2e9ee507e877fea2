// FindViaPredicate in its two twins (any object, and a validated typed
// array) and the SameValueZero of includes.
#pragma once

#include <cstdint>

#include "kelvo-safe/kelvo_vm/ecmascript/execution/agent.h"
#include "kelvo-safe/kelvo_vm/engine/completion.h"
#include "kelvo-safe/kelvo_vm/engine/rootable/root_stack.h"

namespace kelvo {

enum class FindDirection : std::uint8_t { Ascending, Descending };

// The index found (-1: none) and the element read there (undefined: none).
struct FindResult {
  std::int64_t index = -1;
  Value value;
};

// FindViaPredicate over the rooted object of length `length`: the predicate
// (the caller's rooted first argument; TypeError "Predicate is not a
// function" when it is not one, even for length 0) is called with thisArg
// and (element, k, O) once per index, one tick each; holes read as
// undefined. The generic twin reads Get(O, k), the typed-array twin the
// typed array's own element.
Completion<FindResult> find_via_predicate(Agent& agent, ScopedIndex object, std::uint64_t length,
                                          FindDirection direction, RootWord predicate, Value this_arg);
Completion<FindResult> typed_array_find_via_predicate(Agent& agent, ScopedIndex typed_array, std::uint64_t length,
                                                      FindDirection direction, RootWord predicate, Value this_arg);

// SameValueZero with its fast paths for strings and numbers.
bool same_value_zero_inline(Agent& agent, Value x, Value y);

}  // namespace kelvo
