// The groups of Promise.all, Promise.allSettled and Promise.any: one record
// per call, settled element by element by the job runner, and the
// AggregateError that Promise.any rejects with.
#pragma once

#include <cstdint>

#include "kelvo-safe/kelvo_vm/ecmascript/execution/agent.h"

namespace kelvo {

enum class PromiseGroupKind : std::uint8_t { All = 0, AllSettled = 1, Any = 2 };

// Appends a group over `values` (an Array) settling `promise`, with
// remaining 1 (16 bytes counted).
BaseIndex<PromiseGroupRecord> heap_push_promise_group(Heap& heap, Object values, std::uint32_t promise,
                                                      PromiseGroupKind kind);

// Stores `value` into the group's values array at `index` (a slot the
// combinator appended), then counts the element settled.
void promise_group_settle_element(Agent& agent, BaseIndex<PromiseGroupRecord> group, std::uint32_t index,
                                  Value value);
// Counts one outstanding element (or the end of the input) done: remaining
// saturates at 0, and the step that reaches 0 completes the group. A
// completed all / allSettled group resolves its promise with the values
// array, a completed any group rejects it with an AggregateError over them;
// both respect the promise's already-resolved mark.
void promise_group_count_down(Agent& agent, BaseIndex<PromiseGroupRecord> group);
// The job of one element's reaction: all stores a fulfilment and rejects
// the group's promise at the first rejection; allSettled stores a
// {status, value} or {status, reason} object for either; any resolves the
// promise at the first fulfilment and stores a rejection's reason.
void promise_group_element_reaction(Agent& agent, std::uint32_t group, std::uint32_t index, ReactionType type,
                                    Value argument);
// Pops finished groups (remaining 0) off the end of the group vector.
void promise_group_drop_finished_tail(Heap& heap);

// A new AggregateError without a message whose own "errors" property
// (writable, configurable, not enumerable) holds `errors`.
Value aggregate_error_with_errors(Agent& agent, Object errors);

}  // namespace kelvo
