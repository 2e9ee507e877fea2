// Backing objects: the ordinary object a non-ordinary kind gets on first
// need for its ordinary properties, its prototype and its extensibility.
//
// Object and Arguments are their own backing object; Proxy and Module never
// have one. Every other kind keeps a slot in its record that starts empty
// and, once filled by the kind's creator, is never replaced.
#pragma once

#include <cstdint>
#include <optional>
#include <span>

#include "kelvo-safe/kelvo_vm/ecmascript/execution/agent.h"
#include "kelvo-safe/kelvo_vm/ecmascript/types/language/object/object_kinds.h"

namespace kelvo {

// An ECMAScript function whose "prototype" is pending (see
// `ECMAScriptFunctionRecord::prototype_pending`) gets it, and with it its
// backing object, exactly as its creation would have made them; the slot
// afterwards. Allocates but never collects.
BackingSlot ecmascript_function_make_pending_prototype(Agent& agent, BaseIndex<ECMAScriptFunctionRecord> f);
// The backing slot of an ECMAScript function, its pending "prototype" made
// first: every reader that would answer from the record alone while the
// slot is none reads the slot through this.
[[gnu::always_inline]] inline BackingSlot ecmascript_function_backing(Agent& agent,
                                                                      BaseIndex<ECMAScriptFunctionRecord> f) {
  const ECMAScriptFunctionRecord& r = agent.heap.get(f);
  if (r.prototype_pending) [[unlikely]] return ecmascript_function_make_pending_prototype(agent, f);
  return r.backing_slot;
}

// The backing slot of an object of a kind K that keeps one, an ECMAScript
// function's pending "prototype" made first; `kind_backing_slot` is the
// slot itself, for its creator and for readers that need no own property.
template <class K>
BackingSlot& kind_backing_slot(Heap& heap, Object o) {
  if constexpr (K::kTag == Tag::ECMAScriptFunction) {
    return kind_record<K>(heap, o).backing_slot;
  } else {
    return kind_record<K>(heap, o).backing;
  }
}
template <class K>
BackingSlot kind_backing(Agent& agent, Object o) {
  if constexpr (K::kTag == Tag::ECMAScriptFunction) {
    return ecmascript_function_backing(agent, BaseIndex<ECMAScriptFunctionRecord>::from_raw(o.handle()));
  } else {
    return kind_record<K>(agent.heap, o).backing;
  }
}

std::optional<BaseIndex<ObjectRecord>> object_get_backing_object(Agent& agent, Object object);
BaseIndex<ObjectRecord> object_get_or_create_backing_object(Agent& agent, Object object);

// One property of a new object: kind 0 data, 2 getter, 3 setter, 4 getter
// and setter (1 is never passed), in the target shape's key order.
struct PropertyEntry {
  std::uint8_t kind = 0;
  bool writable = true;
  bool enumerable = true;
  bool configurable = true;
  Value value;   // data entries
  Value getter;  // kinds 2 and 4
  Value setter;  // kinds 3 and 4
  PropertyKey key;
};

// The backing object of an object that has none yet, made at once with the
// keys its first own-property step would give it and `extra` after them.
BaseIndex<ObjectRecord> object_create_backing_object_with(Agent& agent, Object object, const PropertyEntry& extra);
// The same backing object for an ECMAScript function, with the shape and
// the "length" and "name" keys the general path would find (its default
// prototype's root, then those keys and `extra`'s).
BaseIndex<ObjectRecord> ecmascript_function_create_backing_with_shape(Agent& agent, Object function, ShapeWord shape,
                                                                     PropertyKey length_key, PropertyKey name_key,
                                                                     const PropertyEntry& extra);

// A new ordinary object of shape `shape` holding the entries.
BaseIndex<ObjectRecord> ordinary_object_create(Agent& agent, ShapeWord shape, std::span<const PropertyEntry> entries);
// The same for entries whose `described` descriptors (those that are not
// plain data) are exactly the first (or `second`) kept set of their values
// class, which the caller has checked for the shape: given by their values
// alone.
BaseIndex<ObjectRecord> ordinary_object_create_sharing_kept(Agent& agent, ShapeWord shape, std::span<const Value> values,
                                                            std::uint64_t described, bool second = false);
// The same for entries that are all writable, enumerable and configurable
// data properties, given by their values alone (none empty).
BaseIndex<ObjectRecord> ordinary_object_create_from_values(Agent& agent, ShapeWord shape, std::span<const Value> values);
// The same object as ordinary_object_create of `leading` (at most four
// entries, any attributes) followed by one plain data entry (writable,
// enumerable, configurable) for each of `tail`, without gathering entries.
BaseIndex<ObjectRecord> ordinary_object_create_with_plain_tail(Agent& agent, ShapeWord shape,
                                                              std::span<const PropertyEntry> leading,
                                                              std::span<const Value> tail);
// The same for a shape of exactly two keys (values class E1), which
// the caller has checked once for the shape (iterator results). With room
// in both the E1 values and the object records it is two stores and a
// push, inline; growth and the counters' limits take the full path.
BaseIndex<ObjectRecord> ordinary_object_create_pair_full(Agent& agent, ShapeWord shape, Value first, Value second);
[[gnu::always_inline]] inline BaseIndex<ObjectRecord> ordinary_object_create_pair(Agent& agent, ShapeWord shape,
                                                                                Value first, Value second) {
  Heap& heap = agent.heap;
  MeterVec<Value>& flat = heap.elements.values(ElementArrayClass::E1).flat;
  HeapVector<ObjectRecord>& objects = RecordTraits<ObjectRecord>::vec(heap);
  const std::uint64_t n = flat.size();
  // The new values array's index is n / 2 + 1, which stays below 2^32.
  constexpr std::uint64_t kIndexLimit = (std::uint64_t{1} << 33) - 2;
  if (n + 2 > flat.capacity() || objects.size() == objects.capacity() || n >= kIndexLimit ||
      heap.allocation_counter > UINT64_MAX - 24) [[unlikely]] {
    return ordinary_object_create_pair_full(agent, shape, first, second);
  }
  heap.allocation_counter += 24;
  // The record first: its vector's bounds are still in registers from the
  // room test above, which the stores of the values would make the
  // compiler read again.
  const BaseIndex<ObjectRecord> h = heap.next_handle<ObjectRecord>();
  objects.push_back_in_room(ObjectRecord{shape, static_cast<std::uint32_t>(n / 2 + 1)});
  flat.push_back_in_room(first);
  flat.push_back_in_room(second);
  return h;
}
// An empty object on the prototype's root shape.
BaseIndex<ObjectRecord> ordinary_object_create_empty(Agent& agent, Object prototype);
// The shape of the entries' keys from the prototype's root, one transition
// per entry; the first allocation failure is answered.
AllocResult<ShapeWord> shape_of_property_list(Agent& agent, Object prototype, std::span<const PropertyEntry> entries);
// The object of the entries on that shape.
AllocResult<BaseIndex<ObjectRecord>> object_create_with_property_list(Agent& agent, Object prototype,
                                                                      std::span<const PropertyEntry> entries);

// The private element `name` in an object's storage: its value slot (empty
// for a private accessor) and its descriptor when it has one.
struct PrivateElement {
  Value value;
  std::optional<ElementDescriptor> descriptor;
};
std::optional<PrivateElement> property_storage_find_private_name(Agent& agent, BaseIndex<ObjectRecord> object,
                                                                std::uint32_t name);

}  // namespace kelvo
