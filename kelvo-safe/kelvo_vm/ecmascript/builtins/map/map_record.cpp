/*
 * Pushes a Map record onto the heap and wraps its index as a Map object, stopping before indices
 * outgrow 32 bits.
 */
#include "kelvo-safe/kelvo_vm/ecmascript/builtins/map/map_record.h"

#include "kelvo-safe/kelvo_vm/ecmascript/builtins/kind_push.h"

namespace kelvo {

Object heap_create_map(Heap& heap, MapRecord data) {
  if (heap.maps.size() >= 0xFFFFFFFFull) [[unlikely]] {
    data = MapRecord{};
    engine_fatal("Failed to allocate Map");
  }
  BaseIndex<MapRecord> h = heap.push(std::move(data));
  heap.charge(96);
  return Object::make(Tag::Map, h.raw());
}

}  // namespace kelvo
