// Promise records: creation, reads of the record behind a Promise handle
// and the already-resolved mark.
#pragma once

#include <cstdint>
#include <utility>

#include "kelvo-safe/kelvo_vm/ecmascript/execution/agent.h"
#include "kelvo-safe/kelvo_vm/ecmascript/types/language/object/slots.h"

namespace kelvo {

// Stores the record (64 bytes counted) and answers its Promise object.
Object heap_push_promise(Heap& heap, PromiseRecord record);
// A new pending promise: no reactions, not resolved.
Object heap_push_pending_promise(Heap& heap);
// The same for a promise of the running realm (`object_made_in_running_realm`);
// inline, so that the record is not copied once more.
inline Object push_promise(Agent& agent, PromiseRecord record) {
  return object_made_in_running_realm(agent, heap_push_promise(agent.heap, std::move(record)));
}
inline Object push_pending_promise(Agent& agent) {
  return object_made_in_running_realm(agent, heap_push_pending_promise(agent.heap));
}

inline PromiseRecord& promise_record(Heap& heap, std::uint32_t promise) {
  return heap.get(BaseIndex<PromiseRecord>::from_raw(promise));
}
inline bool promise_is_pending(Heap& heap, std::uint32_t promise) {
  return std::holds_alternative<PromisePending>(promise_record(heap, promise).state);
}
// Pending and marked resolved (a resolution is under way).
bool promise_is_already_resolved(Heap& heap, std::uint32_t promise);

// Sets the already-resolved mark of a pending promise; a settled one is a
// broken invariant.
void promise_mark_resolved(Agent& agent, std::uint32_t promise);

}  // namespace kelvo
