// Ordinary objects and their property storage.
//
// An `ObjectRecord` holds its shape word and the index of its values array;
// the shape lists the keys in insertion order and names the values class.
// A values slot holds a value (a data property) or is empty (an accessor).
// Attributes other than writable, enumerable and configurable, and the
// functions of accessors, are element descriptors in the values array's
// descriptor set. The operations here never run user code and never
// collect; refusals come back as false or as a miss.
#pragma once

#include <cstdint>
#include <optional>
#include <span>

#include "kelvo-safe/kelvo_vm/ecmascript/execution/agent.h"
#include "kelvo-safe/kelvo_vm/ecmascript/types/internal/property_descriptor.h"
#include "kelvo-safe/kelvo_vm/heap/shape_storage.h"

namespace kelvo {

// The view of an object's own properties: keys and values of the same
// length and order, and the values' descriptor set (or null).
struct PropertyStorageRef {
  std::span<const PropertyKey> keys;
  std::span<const Value> values;
  const ElementDescriptorSet* descriptors = nullptr;
};

struct KeyPosition {
  bool found = false;
  std::uint32_t position = 0;  // the key count when not found
};

// --- Records ------------------------------------------------------------------
// The placeholder {shape 1, values 1}, not counted; its owner fills it in.
BaseIndex<ObjectRecord> heap_push_object_record(Heap& heap);
// A counted record of the shape with the values index (1: none yet). Inline:
// every `new` of a script constructor the construct memo answers makes one.
inline BaseIndex<ObjectRecord> heap_push_object_record_with_values(Heap& heap, ShapeWord shape, std::uint32_t values) {
  heap.charge(8);
  return heap.push(ObjectRecord{shape, values});
}

// --- Reading --------------------------------------------------------------------
PropertyStorageRef shape_keys(Heap& heap, BaseIndex<ObjectRecord> object);
KeyPosition shape_find_key(Heap& heap, BaseIndex<ObjectRecord> object, PropertyKey key);
// The position of the own key whose value word is `key` on shape `shape`,
// from the heap's own-key memo (see Heap::OwnKeyMemo): none unless the memo
// holds it and the shape's key list still has the key there.
inline std::optional<std::uint32_t> own_key_memo_position(Heap& heap, ShapeWord shape, std::uint64_t key) {
  const Heap::OwnKeyMemo& memo = heap.own_key_memos[Heap::own_key_memo_index(shape.bits(), key)];
  if (memo.epoch != heap.collection_epoch || memo.key != key || memo.shape != shape.bits()) return std::nullopt;
  const ObjectShape& s = heap_shape(heap, shape);
  if (memo.position >= s.key_count ||
      property_key_array_get(heap.elements, s.keys.cls, s.keys.index, s.key_count)[memo.position] !=
          memo.property_key) {
    return std::nullopt;
  }
  return memo.position;
}
// Notes that the key of value word `key` (the property key `k`) is at
// `position` of shape `shape`'s key list.
inline void own_key_memo_note(Heap& heap, ShapeWord shape, std::uint64_t key, PropertyKey k, std::uint32_t position) {
  heap.own_key_memos[Heap::own_key_memo_index(shape.bits(), key)] =
      Heap::OwnKeyMemo{heap.collection_epoch, key, k, shape.bits(), position};
}
std::span<const Value> ordinary_values_slice(Heap& heap, BaseIndex<ObjectRecord> object);
// Index from the record, length and class from the shape; the flag is set
// when the object is extensible.
ElementsVector ordinary_values_vector(Heap& heap, BaseIndex<ObjectRecord> object);
Object ordinary_shape_prototype(Heap& heap, BaseIndex<ObjectRecord> object);

// The own property `key` of the storage `record` of the object `asked` (the
// same object for ordinary objects, the owner of a backing object
// otherwise), through the key's cache when one is given. Consumes a pending
// cache fill for the key.
std::optional<PropertyDescriptor> ordinary_find_own_property(Agent& agent, Object asked, BaseIndex<ObjectRecord> record,
                                                             PropertyKey key, CacheHandle cache = CacheHandle());

// A value, or a getter to call.
struct CachedSlotRead {
  Value value;
  OptionalFunction getter;
};
CachedSlotRead ordinary_read_cached_slot(Heap& heap, BaseIndex<ObjectRecord> object, std::uint32_t slot);
// The own data value of a plain object of 1-8 keys; none sends the caller
// to the general path.
std::optional<Value> ordinary_small_get_own(Heap& heap, Object object, PropertyKey key);
// The same for the storage record of any kind (a function's backing object).
std::optional<Value> storage_small_get_own(Heap& heap, BaseIndex<ObjectRecord> record, PropertyKey key);
// Element n of an arguments object, when its shape has the Integer key n at
// position n + 3 with a value.
std::optional<Value> arguments_fast_get(Heap& heap, BaseIndex<ObjectRecord> arguments, std::uint32_t n);
struct IntegerKeyCheck {
  bool none = true;
  std::uint32_t key_count = 0;
};
IntegerKeyCheck ordinary_has_no_integer_keys(Heap& heap, BaseIndex<ObjectRecord> object);
std::uint64_t object_hash(Object object, const KeyedHasher& hasher);
// Whether the running realm's array iterator prototype still has its own
// intrinsic "next".
bool array_iterator_next_is_intrinsic(Agent& agent);

// The descriptor of slot p of a storage view (values and descriptor set);
// also reads an array's elements.
PropertyDescriptor storage_descriptor_at(const PropertyStorageRef& ref, std::uint32_t p);

// --- Writing ----------------------------------------------------------------------
// The element descriptor kind of a complete descriptor (24: plain data).
ElementDescriptor element_descriptor_of(const PropertyDescriptor& d);
// Appends a property the object does not have; `descriptor.kind` 24 for a
// plain data property.
AllocStatus property_storage_define(Agent& agent, BaseIndex<ObjectRecord> record, Object changed, PropertyKey key,
                                    Value value, ElementDescriptor descriptor);
// Defines or replaces one own property from a complete descriptor.
AllocStatus property_storage_set(Agent& agent, BaseIndex<ObjectRecord> record, Object changed, PropertyKey key,
                                 const PropertyDescriptor& descriptor);

// Where ValidateAndApplyPropertyDescriptor writes: a storage record and the
// object it belongs to.
struct StorageTarget {
  BaseIndex<ObjectRecord> record;
  Object object;
};
AllocResult<bool> validate_and_apply_property_descriptor(Agent& agent, std::optional<StorageTarget> target,
                                                         PropertyKey key, bool extensible,
                                                         const PropertyDescriptor& descriptor,
                                                         std::optional<PropertyDescriptor> current);

// Same kind, and for kinds below 19 the same index.
bool optional_function_eq(OptionalFunction a, OptionalFunction b);
inline bool value_eq(Value a, Value b) { return a == b; }
// Stores into a plain writable data slot; false when it cannot.
bool ordinary_try_set_slot(Heap& heap, BaseIndex<ObjectRecord> object, std::uint32_t slot, Value value);
// Copies every property of source into an empty target in one step, when
// both share a prototype, the source is plain data on a tree shape and the
// target's shape is not private.
bool object_assign_fast_copy(Heap& heap, BaseIndex<ObjectRecord> source, BaseIndex<ObjectRecord> target);

// The key of a String value: an Integer key for canonical integer text
// within +-(2^53 - 1) (heap strings included), else the string itself.
PropertyKey property_key_from_str(Heap& heap, StringValue s);

}  // namespace kelvo
