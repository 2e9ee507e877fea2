/*
 * Makes ordinary objects out of a shape and its property entries, and gives objects of other kinds
 * the ordinary object that holds their own properties. Creating one for another kind turns its
 * record into entries, grows a shape by the same keys, builds the object and stores its index in
 * the record's slot. The general creators split entries into values and descriptors, then allocate
 * the values array and push an object record made of the shape and that array's index. Entry order
 * and shape key order must agree throughout, because a property is found by its position alone.
 */
#include "kelvo-safe/kelvo_vm/ecmascript/types/language/object/backing.h"

#include <algorithm>
#include <vector>

#include "kelvo-safe/kelvo_vm/ecmascript/builtins/ordinary/property_storage.h"
#include "kelvo-safe/kelvo_vm/ecmascript/builtins/ordinary/shape.h"
#include "kelvo-safe/kelvo_vm/ecmascript/builtins/regexp/regexp_object.h"
#include "kelvo-safe/kelvo_vm/ecmascript/types/language/function/property_access.h"
#include "kelvo-safe/kelvo_vm/ecmascript/types/language/object/object_kinds.h"
#include "kelvo-safe/kelvo_vm/ecmascript/types/language/object/slots.h"
#include "kelvo-safe/kelvo_vm/ecmascript/types/language/property_key.h"

namespace kelvo {

namespace {

// Packs an entry's attributes into one descriptor kind: a base of 0 for writable data, 4 for
// read-only data, 12 for a getter, 16 for a setter and 20 for both, plus 2 when not enumerable and
// 1 when not configurable. A hidden, permanent, writable property gives 0 + 2 + 1 = 3. Accessors
// ignore the writable flag.
ElementDescriptor entry_descriptor(const PropertyEntry& e) {
  std::uint8_t attrs = static_cast<std::uint8_t>((e.enumerable ? 0 : 2) + (e.configurable ? 0 : 1));
  switch (e.kind) {
    case 0:
      // Plain data gets the default descriptor, which callers recognise by its kind and leave out
      // of the descriptor set.
      if (e.writable && attrs == 0) return ElementDescriptor{};
      return ElementDescriptor{static_cast<std::uint8_t>((e.writable ? 0 : 4) + attrs), Value(), Value()};
    case 2:
      return ElementDescriptor{static_cast<std::uint8_t>(12 + attrs), e.getter, Value()};
    case 3:
      return ElementDescriptor{static_cast<std::uint8_t>(16 + attrs), e.setter, Value()};
    case 4:
      return ElementDescriptor{static_cast<std::uint8_t>(20 + attrs), e.getter, e.setter};
    default:
      fatal_unreachable();
  }
}

// Configurable stays true from the entry's default, so the descriptor kind comes out as 4 + 2 = 6.
PropertyEntry readonly_entry(PropertyKey key, Value value) {
  PropertyEntry e;
  e.writable = false;
  e.enumerable = false;
  e.key = key;
  e.value = value;
  return e;
}

// Writable and configurable keep their defaults of true, so the descriptor kind comes out as 2.
PropertyEntry hidden_entry(PropertyKey key, Value value) {
  PropertyEntry e;
  e.enumerable = false;
  e.key = key;
  e.value = value;
  return e;
}

// Replaces the caller's shape with the one that also has the key. There is no error to return
// here: a failed transition stops the engine.
void add_key_or_stop(Heap& heap, ShapeWord& shape, PropertyKey key) {
  auto next = shape_add_key(heap, shape, key);
  if (!next.ok()) engine_fatal("Should perform GC here");
  shape = next.value();
}

// At most two keys a kind starts with and one more a caller adds.
struct InitialEntries {
  PropertyEntry items[3];
  std::size_t count = 0;
  // Unchecked: a fourth entry would write past the array, so a kind that starts with a third key
  // needs a larger one.
  void push_back(const PropertyEntry& e) { items[count++] = e; }
  const PropertyEntry* begin() const { return items; }
  const PropertyEntry* end() const { return items + count; }
};

// The keys a kind's backing object starts with, taken from its record; the
// shape grows by one transition per key.
template <class K>
InitialEntries initial_entries(Agent& agent, Object o, ShapeWord& shape) {
  Heap& heap = agent.heap;
  InitialEntries entries;
  constexpr Tag T = K::kTag;
  if constexpr (T == Tag::BuiltinFunction || T == Tag::BoundFunction || T == Tag::ECMAScriptFunction ||
                T == Tag::BuiltinPromiseResolvingFunction || T == Tag::BuiltinPromiseFinallyFunction) {
    // A promise resolving function uses these two defaults as they are; a promise finally function
    // replaces only the length.
    std::uint8_t length = 1;
    Value name = kEmptyString;
    if constexpr (T == Tag::BuiltinFunction || T == Tag::BoundFunction || T == Tag::ECMAScriptFunction) {
      const auto& r = kind_record<K>(heap, o);
      length = r.length;
      // An empty name means the record has none, and the property then holds the empty string
      // instead of the empty marker.
      if (!r.name.is_empty()) name = r.name;
    } else if constexpr (T == Tag::BuiltinPromiseFinallyFunction) {
      length = promise_finally_function_length(kind_record<K>(heap, o));
    }
    entries.push_back(readonly_entry(property_key_from_text(heap, "length"), Value::integer(length)));
    entries.push_back(readonly_entry(property_key_from_text(heap, "name"), name));
  } else if constexpr (T == Tag::Error) {
    const ErrorRecord& r = kind_record<K>(heap, o);
    // Message and cause are tested separately, so an error yields zero, one or two entries; with a
    // cause alone, "cause" sits at position 0.
    if (!r.message.is_empty()) entries.push_back(hidden_entry(property_key_from_text(heap, "message"), r.message));
    if (!r.cause.is_empty()) entries.push_back(hidden_entry(property_key_from_text(heap, "cause"), r.cause));
  } else if constexpr (T == Tag::RegExp) {
    // lastIndex: writable, hidden, permanent; undefined when the record
    // holds the marker.
    PropertyEntry e = hidden_entry(property_key_from_text(heap, "lastIndex"), regexp_record_last_index(heap, o));
    e.configurable = false;
    entries.push_back(e);
  }
  // Keys join the shape in the order the entries were pushed, which keeps entry i and key i the
  // same property.
  for (const PropertyEntry& e : entries) add_key_or_stop(heap, shape, e.key);
  return entries;
}

// `extra`, when given, is one more entry after the kind's own keys.
template <class K>
BaseIndex<ObjectRecord> kind_create_backing_object(Agent& agent, Object o, const PropertyEntry* extra = nullptr) {
  Heap& heap = agent.heap;
  // Looks at the slot itself, not through kind_backing, so this test does not make an ECMAScript
  // function's pending "prototype".
  if (!kind_backing_slot<K>(heap, o).is_none()) {
    engine_fatal("assertion failed: self.get_backing_object(agent).is_none()");
  }
  if constexpr (K::kTag == Tag::BuiltinConstructorFunction) {
    if (object_default_prototype(agent, o).is_none()) engine_fatal("called `Option::unwrap()` on a `None` value");
    fatal_unreachable();
  } else {
    ShapeWord shape = shape_root_for_prototype(agent, object_default_prototype(agent, o));
    InitialEntries entries = initial_entries<K>(agent, o, shape);
    // The entry list and the shape must both grow by the extra property, or the count check during
    // creation stops the engine. For a function with "length" and "name" it lands at position 2.
    if (extra != nullptr) {
      entries.push_back(*extra);
      add_key_or_stop(heap, shape, extra->key);
    }
    BaseIndex<ObjectRecord> backing =
        ordinary_object_create(agent, shape, std::span<const PropertyEntry>(entries.items, entries.count));
    // The slot is fetched again once the object exists, so no reference into the record is held
    // across the allocation.
    BackingSlot& slot = kind_backing_slot<K>(heap, o);
    if (!slot.is_none()) {
      engine_fatal("assertion failed: self.get_mut(agent).object_index.replace(backing_object.unbind()).is_none()");
    }
    slot = backing;
    return backing;
  }
}

}  // namespace

// Answers nullopt when the object has no backing object yet, leaving the caller to answer from the
// record or to create one.
std::optional<BaseIndex<ObjectRecord>> object_get_backing_object(Agent& agent, Object o) {
  using Answer = std::optional<BaseIndex<ObjectRecord>>;
  return dispatch_slot_entry<Answer>(
      o.tag(),
      [&](auto k) -> Answer {
        (void)kind_record<decltype(k)>(agent.heap, o);
        // Object and Arguments handles already index the object records, so the same number serves
        // as the backing index.
        return BaseIndex<ObjectRecord>::from_raw(o.handle());
      },
      [] { return Answer(); },
      [&](auto k) -> Answer {
        // For an ECMAScript function with a pending "prototype" this read creates the backing
        // object first, so even this getter can allocate.
        BackingSlot s = kind_backing<decltype(k)>(agent, o);
        if (s.is_none()) return std::nullopt;
        return s.get();
      });
}

// Calling it again returns the same object, since the first call fills the slot that later calls
// read.
BaseIndex<ObjectRecord> object_get_or_create_backing_object(Agent& agent, Object o) {
  return dispatch_slot_entry<BaseIndex<ObjectRecord>>(
      o.tag(),
      [&](auto k) {
        (void)kind_record<decltype(k)>(agent.heap, o);
        return BaseIndex<ObjectRecord>::from_raw(o.handle());
      },
      module_has_no_slot,
      [&](auto k) {
        using K = decltype(k);
        // The read has to come before the creation: it may fill the slot of a function with a
        // pending "prototype", and creating after that would fail the empty-slot assertion.
        BackingSlot s = kind_backing<K>(agent, o);
        if (!s.is_none()) return s.get();
        return kind_create_backing_object<K>(agent, o);
      });
}

// The slot must still be empty; a filled one stops the engine, as does an object that is its own
// backing object.
BaseIndex<ObjectRecord> object_create_backing_object_with(Agent& agent, Object o, const PropertyEntry& extra) {
  return dispatch_slot_entry<BaseIndex<ObjectRecord>>(
      o.tag(),
      [&](auto) -> BaseIndex<ObjectRecord> { fatal_unreachable(); },
      module_has_no_slot,
      [&](auto k) { return kind_create_backing_object<decltype(k)>(agent, o, &extra); });
}

// The shape must already hold exactly three keys, in the order length, name, extra. Creation reads
// the entries' values and attributes but never their keys, so a wrong order would go unnoticed and
// put values under the wrong names.
BaseIndex<ObjectRecord> ecmascript_function_create_backing_with_shape(Agent& agent, Object function, ShapeWord shape,
                                                                     PropertyKey length_key, PropertyKey name_key,
                                                                     const PropertyEntry& extra) {
  Heap& heap = agent.heap;
  const BaseIndex<ECMAScriptFunctionRecord> f = BaseIndex<ECMAScriptFunctionRecord>::from_raw(function.handle());
  const ECMAScriptFunctionRecord& r = heap.get(f);
  if (!r.backing_slot.is_none()) engine_fatal("assertion failed: self.get_backing_object(agent).is_none()");
  const PropertyEntry entries[3] = {readonly_entry(length_key, Value::integer(r.length)),
                                    readonly_entry(name_key, r.name.is_empty() ? kEmptyString : r.name), extra};
  BaseIndex<ObjectRecord> backing = ordinary_object_create(agent, shape, std::span<const PropertyEntry>(entries, 3));
  // The record is looked up anew after the allocation instead of through the earlier reference.
  heap.get(f).backing_slot = backing;
  return backing;
}

namespace {

// The object of shape `shape` whose values are gathered in `values`, with
// the descriptors of its `described` entries that are not plain data.
BaseIndex<ObjectRecord> create_from_values(Agent& agent, ShapeWord shape, std::span<const Value> values,
                                           std::optional<ElementDescriptorSet> descriptors, std::uint64_t described) {
  Heap& heap = agent.heap;
  // Descriptors cost 24 each plus 48 for the set: two of them are charged 2 * 24 + 48 = 96. Plain
  // objects are not charged here.
  if (described != 0) heap.charge(described * 24 + 48);
  const std::uint64_t n = values.size();
  ElementArrayClass cls = class_for_length(n);
  auto index = elements_allocate_with_contents(heap.elements, cls, values, std::move(descriptors));
  if (!index.ok()) engine_fatal("Failed to create object");
  // A true answer from the reservation means failure. Classes below 2 skip it.
  if (static_cast<std::uint8_t>(cls) >= 2 && elements_storage_reserve(heap.elements, cls, index.value(), n)) {
    engine_fatal("Failed to create object");
  }
  const ObjectShape& s = heap_shape(heap, shape);
  // One value per key: with a differing count, some key would have no value or some value no key.
  if (s.key_count != n) {
    engine_fatal("assertion failed: `(left == right)`\n  left: " + std::to_string(s.key_count) + "\n right: " +
                 std::to_string(n));
  }
  // The object record keeps only the shape and the array index, so the array has to fit the class
  // its shape names. Capacities are compared, not the classes themselves.
  if (kElementArrayCapacity[static_cast<std::uint8_t>(cls)] != kElementArrayCapacity[static_cast<std::uint8_t>(s.values_class)]) {
    engine_fatal("assertion failed: `(left == right)`: values class of the shape");
  }
  return heap_push_object_record_with_values(heap, shape, index.value());
}

// The same with the descriptors of the first entries (`described` of them
// not plain data; entries past them are plain data). Descriptors equal to
// the class's kept set share it instead of a copy of their own: the lookup
// rule answers the same set, and every change to an array's descriptors
// gives it its own copy first.
BaseIndex<ObjectRecord> create_described(Agent& agent, ShapeWord shape, std::span<const Value> values,
                                         std::span<const ElementDescriptor> descriptors_of, std::uint64_t described) {
  // With nothing but plain data there is no set to build or compare.
  if (described == 0) return create_from_values(agent, shape, values, std::nullopt, 0);
  const ElementArrayClass cls = class_for_length(values.size());
  if (static_cast<std::uint8_t>(cls) >= 2) {
    ValueClassStorage& s = agent.heap.elements.values(cls);
    if (elements_kept_descriptors_equal(s, descriptors_of, described)) {
      return ordinary_object_create_sharing_kept(agent, shape, values, described);
    }
  }
  ElementDescriptorSet set;
  for (std::size_t i = 0; i < descriptors_of.size(); ++i) {
    // The set is keyed by property position and skips plain data. A function's "length", "name"
    // and a plain third property give a set with positions 0 and 1 only.
    if (descriptors_of[i].kind != kNoElementDescriptor) set.insert(static_cast<std::uint32_t>(i), descriptors_of[i]);
  }
  return create_from_values(agent, shape, values, std::move(set), described);
}

}  // namespace

// Entry keys are not read here; the caller guarantees that the shape lists them in the same order.
BaseIndex<ObjectRecord> ordinary_object_create(Agent& agent, ShapeWord shape, std::span<const PropertyEntry> entries) {
  std::uint64_t n = entries.size();
  // The values and descriptors of a small object (most are) are gathered
  // without an allocation.
  constexpr std::size_t kInlineValues = 16;
  Value inline_values[kInlineValues];
  ElementDescriptor inline_descriptors[kInlineValues];
  std::vector<Value> spilled;
  std::vector<ElementDescriptor> spilled_descriptors;
  Value* values = inline_values;
  ElementDescriptor* descriptors_of = inline_descriptors;
  // Sixteen entries still fit inline; the seventeenth moves both values and descriptors to the
  // vectors.
  if (n > kInlineValues) {
    spilled.resize(n);
    spilled_descriptors.resize(n);
    values = spilled.data();
    descriptors_of = spilled_descriptors.data();
  }
  std::uint64_t described = 0;
  for (std::size_t i = 0; i < entries.size(); ++i) {
    const PropertyEntry& e = entries[i];
    descriptors_of[i] = entry_descriptor(e);
    // An accessor leaves an empty value in its position, which keeps later positions aligned; its
    // functions live in the descriptor.
    values[i] = e.kind == 0 ? e.value : Value();
    if (descriptors_of[i].kind != kNoElementDescriptor) ++described;
  }
  return create_described(agent, shape, std::span<const Value>(values, n),
                          std::span<const ElementDescriptor>(descriptors_of, n), described);
}

BaseIndex<ObjectRecord> ordinary_object_create_sharing_kept(Agent& agent, ShapeWord shape, std::span<const Value> values,
                                                            std::uint64_t described, bool second) {
  Heap& heap = agent.heap;
  const std::uint64_t n = values.size();
  // The same charge as for an object with its own copy of the set, so sharing does not change the
  // accounting.
  heap.charge(described * 24 + 48);
  const ElementArrayClass cls = class_for_length(n);
  ValueClassStorage& s = heap.elements.values(cls);
  auto index = elements_class_push(s, cls, values, std::nullopt);
  if (!index.ok()) engine_fatal("Failed to create object");
  if (elements_storage_reserve(heap.elements, cls, index.value(), n)) engine_fatal("Failed to create object");
  // The chosen kept set must already exist, as it is dereferenced without a test. The array is
  // pushed without descriptors and attached to the set afterwards.
  elements_share_kept_descriptors(s, index.value(), *s.kept_set(second), second);
  return heap_push_object_record_with_values(heap, shape, index.value());
}

BaseIndex<ObjectRecord> ordinary_object_create_with_plain_tail(Agent& agent, ShapeWord shape,
                                                              std::span<const PropertyEntry> leading,
                                                              std::span<const Value> tail) {
  constexpr std::size_t kLeading = 4;
  constexpr std::size_t kInlineValues = 16;
  const std::size_t k = leading.size();
  const std::size_t n = k + tail.size();
  // Checked before the loop below, which writes into an array of four descriptors.
  if (k > kLeading) engine_fatal("at most four leading entries");
  Value inline_values[kInlineValues];
  std::vector<Value> spilled;
  Value* values = inline_values;
  // Only the values can spill: two leading entries with 14 tail values fill the 16 inline places,
  // and a fifteenth needs the vector.
  if (n > kInlineValues) {
    spilled.resize(n);
    values = spilled.data();
  }
  ElementDescriptor descriptors_of[kLeading];
  std::uint64_t described = 0;
  for (std::size_t i = 0; i < k; ++i) {
    descriptors_of[i] = entry_descriptor(leading[i]);
    values[i] = leading[i].kind == 0 ? leading[i].value : Value();
    if (descriptors_of[i].kind != kNoElementDescriptor) ++described;
  }
  std::copy(tail.begin(), tail.end(), values + k);
  // The tail has no descriptors: only the leading ones are compared.
  return create_described(agent, shape, std::span<const Value>(values, n),
                          std::span<const ElementDescriptor>(descriptors_of, k), described);
}

// Values carry no attributes, so an accessor or a read-only or hidden property cannot be made this
// way.
BaseIndex<ObjectRecord> ordinary_object_create_from_values(Agent& agent, ShapeWord shape,
                                                           std::span<const Value> values) {
  return create_from_values(agent, shape, values, std::nullopt, 0);
}

// Taken when the inline pair path finds no room or nears a limit. Shape and values are not
// compared here, so the caller must pass a shape of exactly two keys.
BaseIndex<ObjectRecord> ordinary_object_create_pair_full(Agent& agent, ShapeWord shape, Value first, Value second) {
  Heap& heap = agent.heap;
  heap.charge(16);
  auto index = elements_allocate_pair(heap.elements, first, second);
  if (!index.ok()) engine_fatal("Failed to create object");
  return heap_push_object_record_with_values(heap, shape, index.value());
}

BaseIndex<ObjectRecord> ordinary_object_create_empty(Agent& agent, Object prototype) {
  const ShapeWord shape = shape_root_for_prototype(agent, prototype);
  Heap& heap = agent.heap;
  // A root shape has no keys and no values array (index 1 of the empty
  // class): the record is all there is to make.
  const ObjectShape& s = heap_shape(heap, shape);
  if (s.key_count == 0 && static_cast<std::uint8_t>(s.values_class) < 2) {
    return heap_push_object_record_with_values(heap, shape, 1);
  }
  // With no entries given, the count check in create_from_values stops the engine if the shape has
  // any key.
  return ordinary_object_create(agent, shape, {});
}

// Only the keys matter here; values and attributes do not affect the resulting shape.
AllocResult<ShapeWord> shape_of_property_list(Agent& agent, Object prototype, std::span<const PropertyEntry> entries) {
  ShapeWord shape = shape_root_for_prototype(agent, prototype);
  for (const PropertyEntry& e : entries) {
    auto next = shape_add_key(agent.heap, shape, e.key);
    if (!next.ok()) return next.error();
    shape = next.value();
  }
  return shape;
}

// Only a failure to build the shape comes back as an error; a failure to allocate the object
// itself stops the engine.
AllocResult<BaseIndex<ObjectRecord>> object_create_with_property_list(Agent& agent, Object prototype,
                                                                      std::span<const PropertyEntry> entries) {
  AllocResult<ShapeWord> shape = shape_of_property_list(agent, prototype, entries);
  if (!shape.ok()) return shape.error();
  return ordinary_object_create(agent, shape.value(), entries);
}

// Scans the keys in storage order and returns the first match, or nullopt when the object lacks
// the name.
std::optional<PrivateElement> property_storage_find_private_name(Agent& agent, BaseIndex<ObjectRecord> object,
                                                                std::uint32_t name) {
  PropertyStorageRef ref = shape_keys(agent.heap, object);
  for (std::uint32_t i = 0; i < ref.keys.size(); ++i) {
    PropertyKey k = ref.keys[i];
    // The key's type is tested first, because a handle number identifies a private name only among
    // private names.
    if (!k.is_private_name() || k.handle() != name) continue;
    PrivateElement e{ref.values[i], std::nullopt};
    // Key, value and descriptor share the position i. The descriptor stays nullopt when the object
    // has no descriptor set at all.
    if (ref.descriptors) e.descriptor = ref.descriptors->find(i);
    return e;
  }
  return std::nullopt;
}

}  // namespace kelvo
