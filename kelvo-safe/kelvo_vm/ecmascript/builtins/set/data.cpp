/*
 * Keeps a Set as a keyed entry table shared with Map's operations: lookup, insertion and deletion
 * each normalise the value first, so they agree on which values are equal. Size comes straight
 * from the table's count.
 */
#include "kelvo-safe/kelvo_vm/ecmascript/builtins/set/data.h"

#include "kelvo-safe/kelvo_vm/ecmascript/builtins/kind_push.h"
#include "kelvo-safe/kelvo_vm/ecmascript/builtins/map/data.h"
#include "kelvo-safe/kelvo_vm/ecmascript/types/language/value_hash.h"

namespace kelvo {

Object heap_create_set(Heap& heap, SetRecord data) {
  BaseIndex<SetRecord> h = heap_push_counted(heap, std::move(data), 64, "Set");
  return Object::make(Tag::Set, h.raw());
}

bool set_has_value(Heap& heap, Object set, Value value) {
  return keyed_entries_find(heap, set_entries(heap, set), keyed_key_normalise(value)).has_value();
}

void set_add_value(Heap& heap, Object set, Value value) {
  // Search and append both use the normalised key; storing the raw value could leave an entry that
  // later lookups miss.
  value = keyed_key_normalise(value);
  heap.external_bytes += 16;
  if (keyed_entries_find(heap, set_entries(heap, set), value)) return;
  keyed_entries_append(heap, set, value, Value());
}

bool set_delete_value(Heap& heap, Object set, Value value) {
  return keyed_entries_delete(heap, set_entries(heap, set), keyed_key_normalise(value));
}

void set_clear(Heap& heap, Object set) { keyed_entries_clear(set_entries(heap, set)); }

std::uint32_t set_size(Heap& heap, Object set) { return set_entries(heap, set).table.count(); }

}  // namespace kelvo
