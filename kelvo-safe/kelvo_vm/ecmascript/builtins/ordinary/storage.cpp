/*
 * Changes prototypes, finishes sets whose lookup a cache has answered, adds private elements and
 * reads along a prototype chain. The set path turns a cache offset into a store, an added property
 * or an outcome that tells the caller what is left to do, such as calling a setter. A chain read
 * that meets a getter or a prototype that is not an ordinary object is handed back unanswered.
 * Changes that keep the shape word or move slots must also clear the caches and memos that rely on
 * them.
 */
#include "kelvo-safe/kelvo_vm/ecmascript/builtins/ordinary/storage.h"

#include <algorithm>
#include <vector>

#include "kelvo-safe/kelvo_vm/ecmascript/builtins/ordinary/lookup_cache.h"
#include "kelvo-safe/kelvo_vm/ecmascript/builtins/ordinary/shape.h"
#include "kelvo-safe/kelvo_vm/ecmascript/execution/error_builders.h"
#include "kelvo-safe/kelvo_vm/ecmascript/types/language/object/backing.h"
#include "kelvo-safe/kelvo_vm/ecmascript/types/language/object/slots.h"

namespace kelvo {

namespace {

using CacheRecord = PropertyLookupCacheRecord;
using SetKind = SetOutcome::Kind;

TryResult<SetOutcome> outcome(SetKind k, Value target = Value()) {
  SetOutcome s;
  s.kind = k;
  s.target = target;
  return TryResult<SetOutcome>::answer(s);
}

// What a set meets at an existing property: an accessor answers its setter
// (or no setter), a read-only data property refuses, and a writable one
// gives nothing (the caller stores).
std::optional<TryResult<SetOutcome>> existing_property_answer(const PropertyDescriptor& d) {
  if (d.is_accessor_descriptor()) {
    if (!d.has_set() || d.set.is_undefined()) return outcome(SetKind::Accessor);
    return outcome(SetKind::CallSetter, d.set);
  }
  if (d.writable != kFlagTrue) return outcome(SetKind::Unwritable);
  return std::nullopt;
}

// The holder's property behind a prototype hit, re-read through the entry
// that produced the offset. A set must honour a read-only property or a
// setter up the chain; a vanished entry sends the caller to the full path.
std::optional<TryResult<SetOutcome>> prototype_hit_answer(Agent& agent, const SetAtOffsetRequest& request,
                                                          std::uint16_t offset) {
  Heap& heap = agent.heap;
  Object on = Object::make(request.object.tag(), request.object.handle());
  CacheEntryRef e = property_lookup_cache_probe(heap, request.cache, object_get_shape(agent, on));
  // The entry may have been refilled since the offset was read, so its flags must still equal that
  // offset before its holder is believed.
  if (!e.found() || heap.get(e.record()).flags[e.entry] != offset) return TryResult<SetOutcome>::cannot_answer();
  Object holder = cache_entry_holder(heap, e);
  std::optional<BaseIndex<ObjectRecord>> b = holder.is_none() ? std::nullopt : object_get_backing_object(agent, holder);
  if (!b) return TryResult<SetOutcome>::cannot_answer();
  PropertyStorageRef ref = shape_keys(heap, *b);
  std::uint32_t slot = offset & CacheRecord::kSlotMask;
  if (slot >= ref.values.size()) return TryResult<SetOutcome>::cannot_answer();
  return existing_property_answer(storage_descriptor_at(ref, slot));
}

std::uint64_t key_array_identity(const KeyArrayRef& keys) {
  return (std::uint64_t(static_cast<std::uint8_t>(keys.cls)) << 56) | (keys.index - 1u);
}

}  // namespace

bool ordinary_set_prototype_of(Agent& agent, Object o, Object v) {
  Heap& heap = agent.heap;
  Object current = object_internal_prototype(agent, o);
  if (current == v) return true;
  if (!object_internal_extensible(agent, o)) return false;
  // Refuses a cycle: with o the prototype of a and a that of v, the walk v, a, o ends in false. A
  // link that gives no direct answer ends the walk, and the change goes ahead.
  for (Object p = v; !p.is_none();) {
    if (p == o) return false;
    TryResult<Object> next = object_try_get_prototype_of(agent, p);
    if (next.kind() != TryResult<Object>::Kind::Answer) break;
    p = next.value();
  }
  // A new prototype gets its own shape, so that what it gains or loses later
  // is written into the cache entries that depend on it.
  if (!v.is_none() && v.tag() != Tag::Proxy && v.tag() != Tag::Module) {
    BaseIndex<ObjectRecord> vb = object_get_or_create_backing_object(agent, v);
    if (ordinary_make_shape_private(heap, vb)) engine_fatal("Should perform GC here");
  }
  // The shape has to be noted before the change, because the invalidation works from the one o
  // had. With a shared shape this stays none and that step is skipped, as such a shape does not
  // stand for o alone.
  ShapeWord old_shape;
  if (auto b = object_get_backing_object(agent, o)) {
    if (shape_is_private(heap, heap.get(*b).shape)) old_shape = heap.get(*b).shape;
  }
  object_internal_set_prototype(agent, o, v);
  if (!old_shape.is_none()) property_lookup_caches_invalidate_for_prototype(agent, o, old_shape, current, v);
  return true;
}

// The offset says where the earlier lookup on request.object ended: on a prototype, nowhere, or in
// an own slot. The first two can add a property to the receiver, the last overwrites one. When the
// receiver is another object, the lookup proves nothing about its own properties, so
// ordinary_set_on_receiver takes over.
TryResult<SetOutcome> ordinary_set_at_offset(Agent& agent, const SetAtOffsetRequest& request, Object receiver,
                                             std::optional<BaseIndex<ObjectRecord>> receiver_backing,
                                             std::uint16_t offset) {
  Heap& heap = agent.heap;
  const bool same = receiver.value() == request.object;
  if ((offset & (CacheRecord::kPrototype | CacheRecord::kAbsent)) != 0) {
    if ((offset & CacheRecord::kPrototype) != 0) {
      if (auto refused = prototype_hit_answer(agent, request, offset)) return *refused;
    }
    // Tested after the prototype, so a setter up the chain still answers for a receiver that
    // cannot grow.
    if (receiver_backing && heap.get(*receiver_backing).shape.not_extensible()) return outcome(SetKind::Unwritable);
    if (!same) return ordinary_set_on_receiver(agent, receiver.value(), request.key, request.value);
    BaseIndex<ObjectRecord> b = receiver_backing ? *receiver_backing : object_get_or_create_backing_object(agent, receiver);
    if (auto e = property_storage_define(agent, b, receiver, request.key, request.value, ElementDescriptor{})) {
      return TryResult<SetOutcome>::thrown(storage_failure_error(agent, *e));
    }
    // The shape is read again because the define has moved the object on. The new key is the last
    // one: three keys before, four after, slot 3. A private shape is not cached here, as its key
    // list can change under the same word.
    ShapeWord shape = heap.get(b).shape;
    if (!shape_is_private(heap, shape)) {
      property_lookup_cache_insert_own(agent, request.cache, shape, heap_shape(heap, shape).key_count - 1u);
    }
    return outcome(SetKind::Done);
  }
  // An own slot of the object the lookup ran on.
  std::optional<BaseIndex<ObjectRecord>> b = receiver_backing;
  if (!same) b = object_get_backing_object(agent, Object::make(request.object.tag(), request.object.handle()));
  if (!b) engine_fatal("OrdinarySet at offset with valid offset but no backing object");
  std::uint32_t slot = offset & CacheRecord::kSlotMask;
  PropertyStorageRef ref = shape_keys(heap, *b);
  if (slot >= ref.values.size()) heap.fatal_handle(HeapKind::OrdinaryObjects, b->raw());
  // An empty slot stands for an accessor, whose functions live in the descriptor set; without an
  // entry there the storage is broken and the engine stops.
  if (ref.values[slot].is_empty() && (!ref.descriptors || !ref.descriptors->find(slot))) {
    engine_fatal("an accessor property has a descriptor");
  }
  if (auto refused = existing_property_answer(storage_descriptor_at(ref, slot))) return *refused;
  if (!same) return ordinary_set_on_receiver(agent, receiver.value(), request.key, request.value);
  elements_get_mut(heap.elements, ordinary_values_vector(heap, *b))[slot] = request.value;
  return outcome(SetKind::Done);
}

// Puts the new names behind earlier private names and ahead of the other keys. With keys #a, x, y
// and new #b, #c: k = 3, t = 1, r = 2, giving #a, #b, #c, x, y, so x moves from slot 1 to 3 and y
// from 2 to 4. Keys, values and descriptors must all move by the same r.
AllocStatus object_add_private_elements(Agent& agent, Object owner, std::span<const PrivateElementInit> elements) {
  Heap& heap = agent.heap;
  if (elements.empty()) return std::nullopt;
  if (owner.tag() == Tag::Proxy || owner.tag() == Tag::Module) fatal_unreachable("private elements on an exotic object");
  const BaseIndex<ObjectRecord> object = object_get_or_create_backing_object(agent, owner);
  if (heap.layout_change_counter == ~std::uint64_t(0)) fatal_arithmetic_overflow();
  ++heap.layout_change_counter;
  const ObjectRecord record = heap.get(object);
  const ShapeWord w = record.shape;
  const ObjectShape old = heap_shape(heap, w);
  const std::uint32_t k = old.key_count;
  const std::uint64_t total = std::uint64_t(k) + elements.size();
  if (total > 0xFFFFFFFFu) engine_fatal("Ridiculous amount of keys");
  const std::uint32_t r = static_cast<std::uint32_t>(elements.size());
  // A copy, since adding keys below can write to or grow the key storage the span points into.
  std::vector<PropertyKey> keys;
  if (k != 0) {
    std::span<const PropertyKey> span = property_key_array_get(heap.elements, old.keys.cls, old.keys.index, k);
    keys.assign(span.begin(), span.end());
  }
  // Private names come first, in the order they were added.
  const std::uint32_t t = static_cast<std::uint32_t>(
      std::find_if(keys.begin(), keys.end(), [](PropertyKey key) { return !key.is_private_name(); }) - keys.begin());

  ElementsVector values{k, record.values, old.values_class, true};
  // Values grow first: a failure here or in the key storage returns while the record still names
  // its old shape and values.
  if (auto e = elements_reallocate(heap.elements, values, total)) return e;

  ShapeWord next = w;
  if (shape_is_private(heap, w)) {
    KeyArrayRef key_storage = old.keys;
    if (kElementArrayCapacity[static_cast<std::uint8_t>(old.keys.cls)] < total) {
      auto grown = property_key_array_copy_with_capacity(heap.elements, total, old.keys.cls, old.keys.index, k);
      if (!grown.ok()) return grown.error();
      key_storage = grown.value();
    } else if (auto e = property_key_storage_reserve(heap.elements, old.keys.cls, old.keys.index - 1u, total)) {
      return e;
    }
    heap.position_index.erase(key_array_identity(old.keys));
    std::span<PropertyKey> slots = property_key_array_get_mut(heap.elements, key_storage.cls, key_storage.index);
    if (slots.size() < total) engine_fatal("dest is out of bounds");
    // Runs from the back, so that each key is moved before its slot is written over.
    for (std::uint32_t i = k; i > t; --i) slots[i - 1 + r] = slots[i - 1];
    for (std::uint32_t j = 0; j < r; ++j) slots[t + j] = elements[j].name;
    ObjectShape& s = heap_shape(heap, w);
    s.keys = key_storage;
    s.key_count = static_cast<std::uint32_t>(total);
    s.values_class = class_for_length(total);
    // Keys moved in place under the same shape word: cached global slots
    // no longer name their keys.
    heap.global_binding_memo.forget();
    // Slots from t on moved: entries naming them, and every entry of the
    // shape itself, are recomputed on the next access.
    property_lookup_caches_clear_moved_slots(heap, w, owner, t, true);
  } else {
    // A shared shape cannot be edited, so the path is rebuilt from the ancestor with t keys: new
    // names first, then the old keys from t on. Objects that take the same steps find the same
    // shapes.
    ShapeWord at = shape_ancestor_with_count(agent, w, t);
    for (const PrivateElementInit& element : elements) {
      auto step = shape_add_key(heap, at, element.name);
      if (!step.ok()) return step.error();
      at = step.value();
    }
    for (std::uint32_t i = t; i < k; ++i) {
      auto step = shape_add_key(heap, at, keys[i]);
      if (!step.ok()) return step.error();
      at = step.value();
    }
    next = at.with_flag(w.not_extensible());
  }
  if (next.index() == 0) engine_fatal("ObjectShape index is a non-zero u31");

  values.length = static_cast<std::uint32_t>(total);
  ElementsMutView view = elements_get_mut_with_descriptor_entry(heap.elements, values);
  if (view.slots.size() < total) engine_fatal("dest is out of bounds");
  for (std::uint32_t i = k; i > t; --i) view.slots[i - 1 + r] = view.slots[i - 1];
  for (std::uint32_t j = 0; j < r; ++j) view.slots[t + j] = elements[j].value.is_empty() ? Value() : elements[j].value;
  // Descriptors are keyed by slot. Those from t on are all taken out before any goes back in: with
  // r = 2 and entries at 1 and 3, writing 1 to 3 first would overwrite the other.
  std::vector<std::pair<std::uint32_t, ElementDescriptor>> moved;
  if (view.entry.is_occupied()) {
    ElementDescriptorSet& set = *view.entry.set();
    set.for_each([&](std::uint32_t slot, const ElementDescriptor& d) {
      if (slot >= t) moved.emplace_back(slot, d);
    });
    for (const auto& entry : moved) set.remove(entry.first);
  }
  bool any_new = std::any_of(elements.begin(), elements.end(),
                             [](const PrivateElementInit& e) { return e.descriptor.kind != kNoElementDescriptor; });
  // A set is created only when there is something to put in it, because having one at all takes an
  // object off the paths for plain data.
  if (!moved.empty() || any_new) {
    ElementDescriptorSet* set = view.entry.is_occupied() ? view.entry.set() : &view.entry.insert(ElementDescriptorSet());
    for (const auto& [slot, d] : moved) set->insert(slot + r, d);
    for (std::uint32_t j = 0; j < r; ++j) {
      if (elements[j].descriptor.kind != kNoElementDescriptor) set->insert(t + j, elements[j].descriptor);
    }
  }
  heap.object_values_moving(heap.slot_of(HeapKind::OrdinaryObjects, object.raw()));
  // Written last and in one store, so the word and the values index of the new layout arrive
  // together.
  heap.get(object) = ObjectRecord{next, values.index};
  return std::nullopt;
}

TryResult<std::optional<Value>> ordinary_chain_try_get(Agent& agent, BaseIndex<ObjectRecord> object, PropertyKey key) {
  using R = TryResult<std::optional<Value>>;
  Heap& heap = agent.heap;
  for (BaseIndex<ObjectRecord> o = object;;) {
    KeyPosition kp = shape_find_key(heap, o, key);
    if (kp.found) {
      PropertyStorageRef ref = shape_keys(heap, o);
      Value v = ref.values[kp.position];
      // An empty slot is an accessor. One without a getter reads as undefined; one with a getter
      // would need a call, so it is left to the caller.
      if (!v.is_empty()) return R::answer(v);
      std::optional<ElementDescriptor> d = ref.descriptors ? ref.descriptors->find(kp.position) : std::nullopt;
      if (d && descriptor_is_accessor(d->kind) && !descriptor_has_getter(d->kind)) return R::answer(Value::undefined());
      return R::cannot_answer();
    }
    Object p = ordinary_shape_prototype(heap, o);
    // The end of the chain is an answer too: an empty optional says that no object has the key,
    // unlike a property holding undefined.
    if (p.is_none()) return R::answer(std::nullopt);
    if (p.tag() != Tag::Object) return R::cannot_answer();
    o = BaseIndex<ObjectRecord>::from_raw(p.handle());
  }
}

}  // namespace kelvo
