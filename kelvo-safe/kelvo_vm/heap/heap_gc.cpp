#include "kelvo-safe/kelvo_vm/heap/heap_gc.h"

#include "kelvo-safe/kelvo_vm/ecmascript/execution/agent.h"

namespace kelvo {

void gc_collect(Agent& agent) {
  Heap& heap = agent.heap;
  heap_collection_entry_check(heap);
  ++heap.collection_epoch;
  heap.global_binding_memo = Heap::GlobalBindingMemo{};
  heap.plain_root_memo = {};
  heap.transition_cache = {};
  heap.getter_memo = {};
  heap.setter_memo = {};
  agent.next_collection_threshold = heap.allocation_counter + 2097152;
}

}  // namespace kelvo
