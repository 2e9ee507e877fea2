/*
 * Allocates the records behind the Array, Set, Map and String iterators and returns each as an
 * object tagged with its kind, which the step functions rely on to read the handle as the right
 * record.
 */
#include "kelvo-safe/kelvo_vm/ecmascript/builtins/iteration/iterator_records.h"

#include "kelvo-safe/kelvo_vm/ecmascript/builtins/kind_push.h"

namespace kelvo {

namespace {
// The same figure is given for each kind, whatever the size of its record.
constexpr std::uint64_t kIteratorCounted = 24;
}

Object heap_create_array_iterator(Heap& heap, Object iterated, IterationKind kind) {
  ArrayIteratorRecord r{iterated, 0, BackingSlot(), kind};
  return Object::make(Tag::ArrayIterator, heap_push_counted(heap, r, kIteratorCounted, "ArrayIteratorHeapData").raw());
}

Object heap_create_set_iterator(Heap& heap, Object set, IterationKind kind) {
  // Fields are filled by position: here the index precedes the collection, whereas the Array
  // record starts with its source.
  SetIteratorRecord r{0, BackingSlot(), set, kind};
  return Object::make(Tag::SetIterator, heap_push_counted(heap, r, kIteratorCounted, "SetIteratorHeapData").raw());
}

Object heap_create_map_iterator(Heap& heap, Object map, IterationKind kind) {
  MapIteratorRecord r{0, BackingSlot(), map, kind};
  return Object::make(Tag::MapIterator, heap_push_counted(heap, r, kIteratorCounted, "MapIteratorHeapData").raw());
}

Object heap_create_string_iterator(Heap& heap, Value string) {
  StringIteratorRecord r{string, 0, BackingSlot()};
  return Object::make(Tag::StringIterator, heap_push_counted(heap, r, kIteratorCounted, "StringIteratorHeapData").raw());
}

}  // namespace kelvo
