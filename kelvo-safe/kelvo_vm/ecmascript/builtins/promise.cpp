/*
 * Stores promise records on the heap and handles the already-resolved mark. The mark is read only
 * from the pending state, so a settled promise answers false here.
 */
#include "kelvo-safe/kelvo_vm/ecmascript/builtins/promise.h"

#include "kelvo-safe/kelvo_vm/ecmascript/builtins/kind_push.h"
#include "kelvo-safe/kelvo_vm/engine/fatal.h"

namespace kelvo {

namespace {
constexpr std::uint64_t kPromiseCounted = 64;
}

Object heap_push_promise(Heap& heap, PromiseRecord record) {
  return Object::make(Tag::Promise, heap_push_counted(heap, std::move(record), kPromiseCounted, "Promise").raw());
}

Object heap_push_pending_promise(Heap& heap) {
  return Object::make(Tag::Promise, heap_push_counted_default<PromiseRecord>(heap, kPromiseCounted, "Promise").raw());
}

bool promise_is_already_resolved(Heap& heap, std::uint32_t promise) {
  const auto* p = std::get_if<PromisePending>(&promise_record(heap, promise).state);
  return p != nullptr && p->already_resolved;
}

// The promise must still be pending; marking one twice while it is pending changes nothing.
void promise_mark_resolved(Agent& agent, std::uint32_t promise) {
  auto* p = std::get_if<PromisePending>(&promise_record(agent.heap, promise).state);
  if (p == nullptr) fatal_unreachable();
  p->already_resolved = true;
}

}  // namespace kelvo
