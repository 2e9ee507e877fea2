/*
 * Stores, finds and redefines the properties of ordinary objects. An object record pairs a shape
 * word with the index of its values; the shape supplies the key list, the key count and the class
 * of the values, so one position serves for key, value slot and descriptor entry. Reads find a
 * position and decode it with storage_descriptor_at or take the slot directly. Definitions pass
 * from validate_and_apply_property_descriptor to property_storage_set, which overwrites an
 * existing key or appends a new one through property_storage_define. A slot has a descriptor entry
 * only when its attributes differ from the all-true default, and an accessor's value slot is
 * empty.
 */
#include "kelvo-safe/kelvo_vm/ecmascript/builtins/ordinary/property_storage.h"

#include <cmath>

#include "kelvo-safe/kelvo_vm/ecmascript/builtins/ordinary/lookup_cache.h"
#include "kelvo-safe/kelvo_vm/ecmascript/builtins/ordinary/shape.h"
#include "kelvo-safe/kelvo_vm/ecmascript/execution/intrinsics.h"
#include "kelvo-safe/kelvo_vm/ecmascript/types/language/number.h"
#include "kelvo-safe/kelvo_vm/ecmascript/types/language/object/intrinsics.h"
#include "kelvo-safe/kelvo_vm/ecmascript/types/language/property_key.h"
#include "kelvo-safe/kelvo_vm/ecmascript/types/language/string.h"
#include "kelvo-safe/kelvo_vm/table/property_key_tables.h"

namespace kelvo {

namespace {

[[noreturn, gnu::cold]] void fatal_missing_value() { engine_fatal("called `Option::unwrap()` on a `None` value"); }

// Key equality as one masked compare of words: a heap-kind key (String,
// Symbol, private name) equals one of the same tag byte and handle, any
// other one of the same tag byte and payload, that is the same word. A miss
// (a character looked up in a table that lacks it, and then in its
// prototypes) compares every key.
std::uint32_t linear_find(std::span<const PropertyKey> keys, PropertyKey key) {
  const std::uint8_t t = static_cast<std::uint8_t>(key.bits() & 0xFF);
  const bool heap_kind = t == 4 || t == 6 || t == PropertyKey::kPrivateNameTag;
  // For heap kinds the mask keeps the low tag byte and the upper 32 bits, so keys that differ only
  // in bits 8 to 31 still match.
  const std::uint64_t mask = heap_kind ? 0xFFFFFFFF000000FFull : ~std::uint64_t{0};
  const std::uint64_t want = key.bits() & mask;
  for (std::uint32_t i = 0; i < keys.size(); ++i) {
    if ((keys[i].bits() & mask) == want) return i;
  }
  // A miss returns the key count, which callers detect by comparing the position with it.
  return static_cast<std::uint32_t>(keys.size());
}

// SameValue over the words ordinary storage holds.
bool same_value(Heap& heap, Value a, Value b) {
  if (a == b) return true;
  if (a.is_number() && b.is_number()) {
    // Different words can hold the same number, so both are compared as doubles. NaN equals NaN,
    // while 0.0 and -0.0 pass the == test but differ in sign and count as different.
    double x = number_to_f64(heap, a), y = number_to_f64(heap, b);
    if (std::isnan(x) && std::isnan(y)) return true;
    return x == y && std::signbit(x) == std::signbit(y);
  }
  if (a.tag() == Tag::BigInt && b.tag() == Tag::BigInt) {
    return heap.get(BaseIndex<BigIntHeapData>::from_raw(a.handle())).value ==
           heap.get(BaseIndex<BigIntHeapData>::from_raw(b.handle())).value;
  }
  return false;
}

// An accessor's stored getter or setter: a function, or a proxy that was
// found callable when the descriptor was made; none for undefined.
OptionalFunction accessor_function(Value v) {
  if (v.is_callable() || v.tag() == Tag::Proxy) return OptionalFunction(CallableValue::unchecked(v));
  return OptionalFunction();
}

}  // namespace

// Reverses element_descriptor_of. The slot and the kind must agree: a filled slot goes with no
// entry or a kind up to 7, an empty slot with a kind from 8 up, and a mismatch is fatal. Kind 5,
// for example, decodes to a data property that is read-only, enumerable and not configurable.
PropertyDescriptor storage_descriptor_at(const PropertyStorageRef& ref, std::uint32_t p) {
  Value v = ref.values[p];
  std::optional<ElementDescriptor> ed;
  if (ref.descriptors) ed = ref.descriptors->find(p);
  if (!ed) {
    if (v.is_empty()) fatal_missing_value();
    return PropertyDescriptor::data(v, true, true, true);
  }
  std::uint8_t k = ed->kind;
  bool enumerable = descriptor_is_enumerable(k), configurable = descriptor_is_configurable(k);
  if (!v.is_empty()) {
    if (k > 7) fatal_missing_value();
    return PropertyDescriptor::data(v, k < 4, enumerable, configurable);
  }
  if (k < 8) fatal_missing_value();
  Value getter = descriptor_has_getter(k) ? ed->first : Value::undefined();
  Value setter = Value::undefined();
  // A setter without a getter is stored in first; second is used only when both exist.
  if (k >= 16 && k <= 19) setter = ed->first;
  if (k >= 20) setter = ed->second;
  return PropertyDescriptor::accessor(getter, setter, enumerable, configurable);
}

BaseIndex<ObjectRecord> heap_push_object_record(Heap& heap) { return heap.push(ObjectRecord{}); }

// The spans in the result view the heap's element storage and are no copies. An object without
// keys gets empty spans and no descriptors.
PropertyStorageRef shape_keys(Heap& heap, BaseIndex<ObjectRecord> object) {
  ObjectRecord r = heap.get(object);
  const ObjectShape& s = heap_shape(heap, r.shape);
  PropertyStorageRef ref;
  if (s.key_count == 0) return ref;
  ref.keys = property_key_array_get(heap.elements, s.keys.cls, s.keys.index, s.key_count);
  ElementsView view = elements_get_with_descriptors(heap.elements, r.values, s.values_class, s.key_count);
  ref.values = view.slots;
  ref.descriptors = view.descriptors;
  return ref;
}

// Scans key lists shorter than 32 and asks the heap's position index for longer ones. On a miss
// both ways give the key count as the position, so the position may be used as a slot only when
// found is true.
KeyPosition shape_find_key(Heap& heap, BaseIndex<ObjectRecord> object, PropertyKey key) {
  const ObjectShape& s = heap_shape(heap, heap.get(object).shape);
  std::uint32_t n = s.key_count;
  if (n == 0) return KeyPosition{false, 0};
  std::span<const PropertyKey> keys = property_key_array_get(heap.elements, s.keys.cls, s.keys.index, n);
  if (n < 32) {
    std::uint32_t p = linear_find(keys, key);
    return KeyPosition{p < n, p};
  }
  // Puts the class of the key array in the top byte and its index minus one below, so arrays of
  // different classes with the same index stay apart: class byte 3 and index 10 give 3 << 56 | 9.
  std::uint64_t identity = (std::uint64_t(static_cast<std::uint8_t>(s.keys.cls)) << 56) | (s.keys.index - 1u);
  auto p = key_array_find_position(heap, heap.position_index, identity, keys, n, key);
  return p ? KeyPosition{true, *p} : KeyPosition{false, n};
}

std::span<const Value> ordinary_values_slice(Heap& heap, BaseIndex<ObjectRecord> object) {
  return shape_keys(heap, object).values;
}

// The vector is a copy, so a caller that reallocates through it must write the new index back to
// the record, as property_storage_define does.
ElementsVector ordinary_values_vector(Heap& heap, BaseIndex<ObjectRecord> object) {
  ObjectRecord r = heap.get(object);
  const ObjectShape& s = heap_shape(heap, r.shape);
  return ElementsVector{s.key_count, r.values, s.values_class, !r.shape.not_extensible()};
}

Object ordinary_shape_prototype(Heap& heap, BaseIndex<ObjectRecord> object) {
  return heap_shape(heap, heap.get(object).shape).prototype;
}

// Looks in the record's own keys only and answers nullopt when the key is not there. A cache hit
// can settle the absence or supply the position; a successful search may in turn serve the heap's
// pending cache fill.
std::optional<PropertyDescriptor> ordinary_find_own_property(Agent& agent, Object asked, BaseIndex<ObjectRecord> record,
                                                             PropertyKey key, CacheHandle cache) {
  Heap& heap = agent.heap;
  ShapeWord w = heap.get(record).shape;
  std::optional<std::uint32_t> position;
  if (!cache.is_none()) {
    if (CacheEntryRef e = property_lookup_cache_probe(heap, cache, w); e.found()) {
      std::uint16_t f = heap.get(e.record()).flags[e.entry];
      if ((f & PropertyLookupCacheRecord::kAbsent) != 0) return std::nullopt;
      if ((f & PropertyLookupCacheRecord::kPrototype) != 0) {
        // An entry that names a prototype as holder implies that the object itself lacks the key.
        // Without a holder the entry decides nothing here, and the key list is searched.
        if (!cache_entry_holder(heap, e).is_none()) return std::nullopt;
      } else {
        position = f & PropertyLookupCacheRecord::kSlotMask;
      }
    }
  }
  // The key is looked for in the key list alone: the values and their
  // descriptors are read only for a key that is there.
  const ObjectShape& shape = heap_shape(heap, w);
  std::span<const PropertyKey> keys;
  if (shape.key_count != 0) keys = property_key_array_get(heap.elements, shape.keys.cls, shape.keys.index, shape.key_count);
  std::uint32_t n = static_cast<std::uint32_t>(keys.size());
  // A cached position beyond the key list is dropped and the key is searched for as on a cache
  // miss.
  if (!position || *position >= n) {
    if (n < 32) {
      position = linear_find(keys, key);
      if (*position >= n) return std::nullopt;
    } else {
      KeyPosition kp = shape_find_key(heap, record, key);
      if (!kp.found) return std::nullopt;
      position = kp.position;
    }
  }
  std::uint32_t p = *position;
  PropertyStorageRef ref;
  ref.keys = keys;
  ElementsView view = elements_get_with_descriptors(heap.elements, heap.get(record).values, shape.values_class, shape.key_count);
  ref.values = view.slots;
  ref.descriptors = view.descriptors;
  PropertyDescriptor d = storage_descriptor_at(ref, p);
  Heap::PendingCacheFill& fill = heap.pending_fill;
  if (!fill.receiver.is_empty() && fill.key == key) {
    // The request is copied and cleared before it is served, so it is used once at most. It is
    // also used up when the position is 8192 or more, though nothing is cached then.
    Heap::PendingCacheFill taken = fill;
    fill = Heap::PendingCacheFill{};
    if (p < 8192) {
      // When the receiver is the object asked, the property is its own; otherwise this object was
      // reached as a prototype and is recorded as the holder.
      if (taken.receiver == asked.value()) {
        property_lookup_cache_insert_own(agent, taken.cache, taken.shape, p);
      } else if (prototype_walk_is_private(agent, taken.shape, asked)) {
        property_lookup_cache_insert_prototype(agent, taken.cache, taken.shape, p, asked);
      }
    }
  }
  return d;
}

// Gives one of three results: a value, an empty value with the getter that the caller has to call,
// or undefined for an accessor without a getter. A slot out of range, or an empty one without a
// descriptor entry, is fatal.
CachedSlotRead ordinary_read_cached_slot(Heap& heap, BaseIndex<ObjectRecord> object, std::uint32_t slot) {
  PropertyStorageRef ref = shape_keys(heap, object);
  if (slot >= ref.values.size()) fatal_missing_value();
  Value v = ref.values[slot];
  if (!v.is_empty()) return CachedSlotRead{v, OptionalFunction()};
  std::optional<ElementDescriptor> ed;
  if (ref.descriptors) ed = ref.descriptors->find(slot);
  if (!ed) fatal_missing_value();
  if (descriptor_has_getter(ed->kind)) return CachedSlotRead{Value(), accessor_function(ed->first)};
  return CachedSlotRead{Value::undefined(), OptionalFunction()};
}

std::optional<Value> ordinary_small_get_own(Heap& heap, Object object, PropertyKey key) {
  if (object.tag() != Tag::Object) return std::nullopt;
  return storage_small_get_own(heap, BaseIndex<ObjectRecord>::from_raw(object.handle()), key);
}

// Here nullopt means no quick answer rather than no property: it also covers objects with more
// than 8 keys and accessors, whose slot is empty. The caller still needs the full lookup.
std::optional<Value> storage_small_get_own(Heap& heap, BaseIndex<ObjectRecord> record, PropertyKey key) {
  ObjectRecord r = heap.get(record);
  const ObjectShape& s = heap_shape(heap, r.shape);
  if (s.key_count == 0 || s.key_count > 8) return std::nullopt;
  std::span<const PropertyKey> keys = property_key_array_get(heap.elements, s.keys.cls, s.keys.index, s.key_count);
  std::uint32_t p = linear_find(keys, key);
  if (p >= s.key_count) return std::nullopt;
  const Value* v = elements_try_read(heap.elements, s.values_class, r.values, p);
  if (!v || v->is_empty()) return std::nullopt;
  return *v;
}

std::optional<Value> arguments_fast_get(Heap& heap, BaseIndex<ObjectRecord> arguments, std::uint32_t n) {
  PropertyStorageRef ref = shape_keys(heap, arguments);
  // Element n is expected at position n + 3, so element 0 is at position 3. The sum is taken in 64
  // bits, as a large n would wrap in 32, and the key found there is compared so that a changed
  // layout gives nullopt.
  std::uint64_t at = std::uint64_t(n) + 3;
  if (at >= ref.keys.size() || !(ref.keys[at] == PropertyKey::integer(n))) return std::nullopt;
  Value v = ref.values[at];
  if (v.is_empty()) return std::nullopt;
  return v;
}

IntegerKeyCheck ordinary_has_no_integer_keys(Heap& heap, BaseIndex<ObjectRecord> object) {
  PropertyStorageRef ref = shape_keys(heap, object);
  IntegerKeyCheck c{true, static_cast<std::uint32_t>(ref.keys.size())};
  for (PropertyKey k : ref.keys) {
    if (k.is_integer()) c.none = false;
  }
  return c;
}

std::uint64_t object_hash(Object object, const KeyedHasher& hasher) {
  std::uint64_t s = hasher.feed_u64(hasher.seed, static_cast<std::uint8_t>(object.tag()));
  if (object.tag() == Tag::BuiltinProxyRevokerFunction) return s;
  return hasher.feed_u64(s, object.handle());
}

// Tells whether "next" on the array iterator prototype is still the realm's own function, without
// running user code. A deleted or replaced property gives false, and so does an accessor, because
// its empty slot does not equal the function.
bool array_iterator_next_is_intrinsic(Agent& agent) {
  Heap& heap = agent.heap;
  const RealmIntrinsics& in = heap.get(agent_current_realm(agent)).intrinsics;
  BaseIndex<ObjectRecord> proto = BaseIndex<ObjectRecord>::from_raw(
      realm_intrinsic_default_prototype(in, PrototypeIntrinsicId::ArrayIteratorPrototype).handle());
  PropertyKey next = property_key_from_text(heap, "next");
  KeyPosition kp = shape_find_key(heap, proto, next);
  if (!kp.found) return false;
  Value v = shape_keys(heap, proto).values[kp.position];
  return v == intrinsic_function(in, IntrinsicFunction::ArrayIteratorPrototype_next).value();
}

// Packs the attributes into one kind number: a base of 0 for writable data, 4 for read-only data,
// 8 for an accessor with no function, 12 for a getter, 16 for a setter and 20 for both, plus 1 if
// not configurable and 2 if not enumerable. A getter on a configurable, non-enumerable property
// gives 12 + 2 = 14.
ElementDescriptor element_descriptor_of(const PropertyDescriptor& d) {
  std::uint8_t attrs = static_cast<std::uint8_t>((d.is_enumerable() ? 0 : 2) + (d.is_configurable() ? 0 : 1));
  if (d.is_accessor_descriptor()) {
    bool g = d.has_get() && !d.get.is_undefined();
    bool s = d.has_set() && !d.set.is_undefined();
    ElementDescriptor e;
    e.kind = static_cast<std::uint8_t>((g && s ? 20 : g ? 12 : s ? 16 : 8) + attrs);
    if (g) e.first = d.get;
    if (s) (g ? e.second : e.first) = d.set;
    return e;
  }
  bool writable = d.writable == kFlagTrue;
  // Plain data with all attributes true needs no entry, since storage_descriptor_at reads a
  // missing entry as exactly that.
  if (writable && attrs == 0) return ElementDescriptor{};
  return ElementDescriptor{static_cast<std::uint8_t>((writable ? 0 : 4) + attrs), Value(), Value()};
}

// Appends the key at position n, the old key count. The key must not be there yet, which
// property_storage_set checks; this function does not look for it.
AllocStatus property_storage_define(Agent& agent, BaseIndex<ObjectRecord> record, Object changed, PropertyKey key,
                                    Value value, ElementDescriptor descriptor) {
  Heap& heap = agent.heap;
  ObjectRecord r = heap.get(record);
  const ObjectShape& s = heap_shape(heap, r.shape);
  std::uint32_t n = s.key_count;
  // One more key would overflow the 32-bit count.
  if (n == 0xFFFFFFFFu) fatal_missing_value();
  ElementsVector values{n, r.values, s.values_class, true};
  const ElementsVector before = values;
  if (auto e = elements_reallocate(heap.elements, values, std::uint64_t(n) + 1)) return e;
  // What is needed from s has been copied into values by now, and s is not read after this call,
  // which may change the shapes.
  auto next = shape_add_key(heap, r.shape, key);
  if (!next.ok()) return next.error();
  if (descriptor.kind != kNoElementDescriptor) heap.charge(24);
  values.length = n + 1;
  elements_get_mut(heap.elements, values)[n] = value.tag() == Tag::Empty ? Value() : value;
  if (descriptor.kind != kNoElementDescriptor) {
    // Keeps only the functions that the kind uses: none for data or an accessor without functions,
    // first for a lone getter or setter, both from kind 20 up.
    if (!descriptor_has_getter(descriptor.kind) && !descriptor_has_setter(descriptor.kind)) {
      descriptor.first = Value();
      descriptor.second = Value();
    } else if (descriptor.kind < 20) {
      descriptor.second = Value();
    }
    ElementsMutView view = elements_get_mut_with_descriptor_entry(heap.elements, values);
    ElementDescriptorSet* set = view.entry.is_occupied() ? view.entry.set() : &view.entry.insert(ElementDescriptorSet());
    set->insert(n, descriptor);
  }
  // An unchanged shape word means that the shape gained the key in place. Caches find their
  // entries by shape, so they must be told, or an entry recording the key as absent would go on
  // matching.
  if (next.value() == r.shape) property_lookup_caches_update_for_key(agent, changed, r.shape, key, n);
  if (values.index != before.index || values.cls != before.cls) {
    heap.object_values_moving(heap.slot_of(HeapKind::OrdinaryObjects, record.raw()));
  }
  // The shape word and the values index are replaced together, because the shape supplies the
  // length and class with which the values are read.
  heap.get(record) = ObjectRecord{next.value(), values.index};
  return std::nullopt;
}

// Replaces the whole property, so the descriptor should be complete: nothing is merged from the
// old one, a missing value becomes undefined and a missing attribute counts as false.
AllocStatus property_storage_set(Agent& agent, BaseIndex<ObjectRecord> record, Object changed, PropertyKey key,
                                 const PropertyDescriptor& d) {
  Heap& heap = agent.heap;
  ElementDescriptor ed = element_descriptor_of(d);
  Value value = d.is_accessor_descriptor() ? Value() : (d.has_value() ? d.value : Value::undefined());
  KeyPosition kp = shape_find_key(heap, record, key);
  if (!kp.found) return property_storage_define(agent, record, changed, key, value, ed);
  ElementsMutView view = elements_get_mut_with_descriptor_entry(heap.elements, ordinary_values_vector(heap, record));
  view.slots[kp.position] = value;
  if (ed.kind == kNoElementDescriptor) {
    if (view.entry.is_occupied()) {
      // A leftover entry would keep the old attributes in force. The set goes with its last entry,
      // so the values count again as having no descriptors, which object_assign_fast_copy tests
      // for.
      view.entry.set()->remove(kp.position);
      if (view.entry.set()->size() == 0) view.entry.remove();
    }
  } else {
    ElementDescriptorSet* set = view.entry.is_occupied() ? view.entry.set() : &view.entry.insert(ElementDescriptorSet());
    set->insert(kp.position, ed);
  }
  // The shape stays the same when a property is overwritten, even if data turns into an accessor,
  // so the counter is what records the change.
  ++heap.property_change_counter;
  return std::nullopt;
}

bool optional_function_eq(OptionalFunction a, OptionalFunction b) {
  auto fa = a.get(), fb = b.get();
  if (!fa || !fb) return !fa && !fb;
  if (fa->tag() != fb->tag()) return false;
  return static_cast<std::uint8_t>(fa->tag()) >= 19 || fa->handle() == fb->handle();
}

// Without current the property does not exist yet; without target the change is only judged and
// nothing is stored. The result is false for a refused change and an error when storing fails.
AllocResult<bool> validate_and_apply_property_descriptor(Agent& agent, std::optional<StorageTarget> target,
                                                         PropertyKey key, bool extensible,
                                                         const PropertyDescriptor& desc,
                                                         std::optional<PropertyDescriptor> current) {
  Heap& heap = agent.heap;
  auto flag_or = [](std::uint8_t f, bool fallback) { return f == kFlagAbsent ? fallback : f == kFlagTrue; };
  auto or_undefined = [](Value v) { return v.is_empty() ? Value::undefined() : v; };
  if (!current) {
    if (!extensible) return false;
    if (!target) return true;
    // Fields missing from a new property become false or undefined: {value: 1} is stored
    // read-only, non-enumerable and non-configurable, which is kind 4 + 2 + 1 = 7.
    PropertyDescriptor full;
    if (desc.is_accessor_descriptor()) {
      full = PropertyDescriptor::accessor(or_undefined(desc.get), or_undefined(desc.set), flag_or(desc.enumerable, false),
                                          flag_or(desc.configurable, false));
    } else {
      full = PropertyDescriptor::data(or_undefined(desc.value), flag_or(desc.writable, false),
                                      flag_or(desc.enumerable, false), flag_or(desc.configurable, false));
    }
    if (auto e = property_storage_set(agent, target->record, target->object, key, full)) return *e;
    return true;
  }
  if (!desc.has_fields()) return true;
  const PropertyDescriptor& cur = *current;
  // A non-configurable property can't be made configurable, change its enumerability or switch
  // between data and accessor. While it is still writable, its value may change and writable may
  // be turned off; after that neither can be undone.
  if (!cur.is_configurable()) {
    if (desc.configurable == kFlagTrue) return false;
    if (desc.has_enumerable() && desc.is_enumerable() != cur.is_enumerable()) return false;
    if (!desc.is_generic_descriptor() && desc.is_accessor_descriptor() != cur.is_accessor_descriptor()) return false;
    if (cur.is_accessor_descriptor()) {
      // An undefined and an empty function both turn into none, so {get: undefined} is accepted
      // when there is no getter.
      if (desc.has_get() && !optional_function_eq(accessor_function(desc.get), accessor_function(cur.get))) return false;
      if (desc.has_set() && !optional_function_eq(accessor_function(desc.set), accessor_function(cur.set))) return false;
    } else if (cur.writable != kFlagTrue) {
      if (desc.writable == kFlagTrue) return false;
      if (desc.has_value() && !same_value(heap, desc.value, cur.value)) return false;
    }
  }
  if (!target) return true;
  bool enumerable = flag_or(desc.enumerable, cur.is_enumerable());
  bool configurable = flag_or(desc.configurable, cur.is_configurable());
  PropertyDescriptor full;
  // From here a complete descriptor is built, as property_storage_set does not merge. A switch of
  // form keeps enumerable and configurable but resets the rest: an accessor redefined with {value:
  // 2} becomes read-only.
  if (cur.is_data_descriptor() && desc.is_accessor_descriptor()) {
    full = PropertyDescriptor::accessor(or_undefined(desc.get), or_undefined(desc.set), enumerable, configurable);
  } else if (cur.is_accessor_descriptor() && desc.is_data_descriptor()) {
    full = PropertyDescriptor::data(or_undefined(desc.value), flag_or(desc.writable, false), enumerable, configurable);
  } else if (cur.is_accessor_descriptor()) {
    full = PropertyDescriptor::accessor(desc.has_get() ? desc.get : cur.get, desc.has_set() ? desc.set : cur.set,
                                        enumerable, configurable);
  } else {
    full = PropertyDescriptor::data(desc.has_value() ? desc.value : cur.value,
                                    flag_or(desc.writable, cur.writable == kFlagTrue), enumerable, configurable);
  }
  if (auto e = property_storage_set(agent, target->record, target->object, key, full)) return *e;
  return true;
}

bool ordinary_try_set_slot(Heap& heap, BaseIndex<ObjectRecord> object, std::uint32_t slot, Value value) {
  ObjectRecord r = heap.get(object);
  const ObjectShape& s = heap_shape(heap, r.shape);
  if (static_cast<std::uint8_t>(s.values_class) < 2) return false;
  return elements_try_set(heap.elements, s.values_class, r.values, s.key_count, slot, value);
}

// True means the copy is complete, which includes a source without keys; false means the target is
// untouched and the caller has to copy property by property. The fast way gives the target the
// source's shape and a clone of its values, so each check rules out a case where sharing the shape
// would be wrong.
bool object_assign_fast_copy(Heap& heap, BaseIndex<ObjectRecord> source, BaseIndex<ObjectRecord> target) {
  ObjectRecord src = heap.get(source);
  if (src.shape.bits() == 1) return true;
  const ObjectShape& ss = heap_shape(heap, src.shape);
  if (ss.key_count == 0) return true;
  if (source == target) return false;
  ObjectRecord dst = heap.get(target);
  if (dst.shape.bits() != 1) {
    if (dst.shape.not_extensible() || heap_shape(heap, dst.shape).key_count != 0) return false;
    // A private shape (a prototype's) gains keys in place, so that the
    // caches of the objects inheriting from it hear of them: the general
    // copy adds them so.
    if (shape_is_private(heap, dst.shape)) return false;
  }
  // The prototype belongs to the shape, so taking over the source's shape must not change the
  // target's prototype.
  if (!(heap_shape(heap, dst.shape).prototype == ss.prototype)) return false;
  // A private shape gains keys in place, so two objects sharing it would both seem to gain them.
  if (shape_is_private(heap, src.shape)) return false;
  PropertyStorageRef ref = shape_keys(heap, source);
  // An entry may hold a getter, which has to be called rather than copied, or attributes such as
  // read-only that the target must not inherit.
  if (ref.descriptors) return false;
  for (PropertyKey k : ref.keys) {
    std::uint8_t t = k.tag_byte();
    if (t != 4 && t != 5 && t != 8) return false;
  }
  // The clone stays in the same class because the shared shape states the class for both objects.
  // With separate storage, later writes to one object don't show in the other.
  ElementsVector clone = elements_clone_in_class(heap.elements, ElementsVector{ss.key_count, src.values, ss.values_class, true});
  heap.object_values_moving(heap.slot_of(HeapKind::OrdinaryObjects, target.raw()));
  // Only the shape's index is taken over, so a source that is not extensible does not pass that
  // flag on.
  heap.get(target) = ObjectRecord{ShapeWord::make(src.shape.index()), clone.index};
  return true;
}

// A canonical index becomes an integer key, so "7" and 7 name the same property while "07" stays a
// string. Heap strings are interned because linear_find compares handles, not characters.
PropertyKey property_key_from_str(Heap& heap, StringValue s) {
  PropertyKey k = canonical_index_from_string(string_bytes(heap, s.value()));
  if (!k.is_no_key()) return k;
  const Value v = s.value();
  if (v.tag() == Tag::String) return PropertyKey::from_value_unchecked(Value::heap(Tag::String, heap.interned_string(v.handle())));
  return PropertyKey::from_value_unchecked(v);
}

}  // namespace kelvo
