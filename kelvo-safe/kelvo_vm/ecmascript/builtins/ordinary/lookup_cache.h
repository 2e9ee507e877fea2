// Property lookup caches: one per property key per agent.
//
// A cache is a chain of records of four entries, each keyed by the full
// receiver shape word. An entry is an own hit (flags = slot), a prototype
// hit (0x8000 | slot, with its holder in the parallel holders record) or an
// absent entry (0x2000). Slots of 8192 and more are never cached. A chain
// holds at most 16 records: past them, a new shape's entry replaces one.
//
// Prototype hits and absent entries are recorded only when every object the
// walk crossed from the receiver's prototype up to the holder (or to the end
// of the chain) has a private shape: those change in place and rewrite the
// entries that depend on them, while a tree-shaped prototype that gains or
// loses the key would leave a stale answer behind.
#pragma once

#include <cstdint>
#include <optional>

#include "kelvo-safe/kelvo_vm/ecmascript/builtins/ordinary/property_storage.h"
#include "kelvo-safe/kelvo_vm/ecmascript/types/language/object/internal_methods.h"
#include "kelvo-safe/kelvo_vm/heap/builtin_strings.h"

namespace kelvo {

// The keys the engine's own steps read through their lookup caches (the
// promise resolve's "then" and "constructor", iterator results' "done" and
// "value", the iteration, instanceof and RegExp guards, the
// Object.prototype.toString tag). No compiled code
// holds their caches, so the collector marks them: they live as long as the
// agent, and what they hold is still dropped by the entries' own rules.
inline constexpr PropertyKey kAgentHeldCacheKeys[] = {
    small_key("then"),
    small_key("done"),
    small_key("value"),
    small_key("return"),
    small_key("exec"),
    PropertyKey::from_value_unchecked(Value::heap(Tag::String, kStrConstructor)),
    PropertyKey::from_value_unchecked(Value::heap(Tag::String, kStrPrototype)),
    PropertyKey::from_value_unchecked(Value::heap(Tag::Symbol, static_cast<std::uint32_t>(WellKnownSymbol::HasInstance))),
    PropertyKey::from_value_unchecked(Value::heap(Tag::Symbol, static_cast<std::uint32_t>(WellKnownSymbol::Iterator))),
    PropertyKey::from_value_unchecked(Value::heap(Tag::Symbol, static_cast<std::uint32_t>(WellKnownSymbol::ToStringTag))),
};

// The cache of a key, made on first request.
CacheHandle property_lookup_cache_for_key(Agent& agent, PropertyKey key);
// The key's cache if it has one.
CacheHandle property_lookup_cache_find(Heap& heap, PropertyKey key);
// The front-cache pair of a key: a multiplicative hash of its tag and
// payload, folded at compile time for a constant key.
constexpr std::uint32_t property_lookup_cache_front_slot(PropertyKey key) {
  std::uint64_t tag = key.tag_byte();
  std::uint64_t v;
  if (tag == 4 || tag == 6) {
    v = key.handle() - 1u;
  } else if (tag == PropertyKey::kPrivateNameTag) {
    v = key.handle();
  } else {
    v = (key.bits() >> 8) & 0xFFFFFFFFFFFFFFull;
  }
  std::uint64_t w = (tag << 56) | v;
  return static_cast<std::uint32_t>((w * 0x9E3779B97F4A7C15ull) >> 58);
}
// The key's cache past the first slot of its front pair `d`.
CacheHandle property_lookup_cache_existing_beyond_front(Heap& heap, PropertyKey key, std::uint32_t d);
// The key's cache through the front cache; never makes a cache, so never
// collects. The first slot is probed inline.
inline CacheHandle property_lookup_cache_existing(Heap& heap, PropertyKey key) {
  std::uint32_t d = property_lookup_cache_front_slot(key);
  if (heap.cache_front[d].key == key) [[likely]] return heap.cache_front[d].cache;
  return property_lookup_cache_existing_beyond_front(heap, key, d);
}
// The key a cache was made for (a scan of the key table: for listings only).
std::optional<PropertyKey> property_lookup_cache_key(Agent& agent, CacheHandle cache);

// One entry of a cache chain: its record's handle (0: none) and position.
// Eight bytes, so that it comes back in a register.
struct CacheEntryRef {
  std::uint32_t record_raw = 0;
  std::uint32_t entry = 0;
  bool found() const { return record_raw != 0; }
  BaseIndex<PropertyLookupCacheRecord> record() const { return BaseIndex<PropertyLookupCacheRecord>::from_raw(record_raw); }
};
// The holders record beside a cache record.
PropertyLookupCacheHolders& cache_holders_of(Heap& heap, BaseIndex<PropertyLookupCacheRecord> record);
inline Object& cache_entry_holder(Heap& heap, CacheEntryRef e) { return cache_holders_of(heap, e.record()).holders[e.entry]; }

// The entry of one cache record for the shape word, 4 when it has none.
inline std::uint32_t cache_record_entry_of(const PropertyLookupCacheRecord& r, ShapeWord shape) {
  // Unrolled: the record is probed on every cached read.
  if (r.shapes[0] == shape) return 0;
  if (r.shapes[1] == shape) return 1;
  if (r.shapes[2] == shape) return 2;
  return r.shapes[3] == shape ? 3 : 4;
}
// The first entry of the chain from `cache` on for the receiver shape word.
CacheEntryRef property_lookup_cache_probe_from(Heap& heap, CacheHandle cache, ShapeWord shape);
// The same with the chain's first record probed inline: most chains are one
// record long.
inline CacheEntryRef property_lookup_cache_probe(Heap& heap, CacheHandle cache, ShapeWord shape) {
  if (cache.is_none()) return CacheEntryRef{};
  const PropertyLookupCacheRecord& r = heap.get(cache.get());
  if (std::uint32_t i = cache_record_entry_of(r, shape); i < 4) return CacheEntryRef{cache.raw(), i};
  if (r.next.is_none()) return CacheEntryRef{};
  return property_lookup_cache_probe_from(heap, r.next, shape);
}

void property_lookup_cache_insert_own(Agent& agent, CacheHandle cache, ShapeWord shape, std::uint32_t slot);
void property_lookup_cache_insert_prototype(Agent& agent, CacheHandle cache, ShapeWord shape, std::uint32_t slot,
                                            Object holder);
void property_lookup_cache_insert_absent(Agent& agent, CacheHandle cache, ShapeWord shape);
// An own hit that reuses an entry of the same shape word when there is one.
void property_lookup_cache_replace_own(Agent& agent, CacheHandle cache, ShapeWord shape, std::uint32_t slot);

// Whether a prototype entry's holder keeps the key as a writable data
// property of its ordinary storage: a write to a receiver of the entry's
// shape then adds an own property, as a write of an absent key does.
bool cache_entry_shadows_writable_data(Heap& heap, CacheEntryRef e);

// Whether every object from the shape's prototype up to `holder` (none: to
// the end of the chain) has a private shape, so that an entry for the shape
// stays answered by in-place changes.
bool prototype_walk_is_private(Agent& agent, ShapeWord receiver_shape, Object holder);

// Cached reads: the value, undefined for an absent entry, or the empty word
// (a miss: the caller takes the general path). Misses are the empty word
// rather than an empty optional, so that the answer comes back in one
// register.
Value ordinary_cached_get(Agent& agent, BaseIndex<ObjectRecord> object, CacheHandle cache);
// A slot of a plain object's values (class byte 0: the shape's); empty for
// an out-of-range slot or an accessor's. Inline: cached reads call it on
// their hot path.
inline Value plain_slot_read(Heap& heap, BaseIndex<ObjectRecord> object, std::uint32_t slot, std::uint8_t cls) {
  std::uint32_t at = heap.slot_of(HeapKind::OrdinaryObjects, object.raw());
  if (at >= heap.objects.size()) return Value();
  ObjectRecord r = heap.objects[at];
  ElementArrayClass c = static_cast<ElementArrayClass>(cls);
  if (cls == 0) {
    const ObjectShape& s = heap_shape(heap, r.shape);
    if (slot >= s.key_count) return Value();
    c = s.values_class;
  }
  return elements_try_get(heap.elements, c, r.values, slot);
}

Value cached_property_get(Agent& agent, Object holder, std::uint16_t flags);
Value cached_slot_read_value(Agent& agent, Object holder, std::uint16_t flags);
Value kind_cached_get(Agent& agent, Object object, PropertyKey key, CacheHandle cache);

// The ECMAScript function that is the property's getter (setter), found
// through the cache and memoized; 0 when there is none or it cannot tell.
std::uint32_t cached_getter_lookup(Agent& agent, CacheHandle cache, BaseIndex<ObjectRecord> object);
// The getter of the last such look-up when `base` is an ordinary object of
// the shape it was made for and it is still trusted; 0 otherwise.
[[gnu::always_inline]] inline std::uint32_t getter_found_memo_hit(Heap& heap, CacheHandle cache, Value base) {
  const Heap::GetterFoundMemo& m = heap.getter_found_memo;
  if (base.tag() != Tag::Object || m.function == 0 || !(m.cache == cache) || m.epoch != heap.lookup_cache_epoch ||
      m.property_change_counter != heap.property_change_counter) {
    return 0;
  }
  const std::uint32_t at = heap.slot_of(HeapKind::OrdinaryObjects, base.handle());
  if (at >= heap.objects.size()) [[unlikely]] return 0;
  return heap.objects[at].shape == m.shape ? m.function : 0;
}
std::uint32_t cached_setter_lookup(Agent& agent, CacheHandle cache, BaseIndex<ObjectRecord> object);

// Appends a plain data property to an extensible object and records the new
// layout: true, false (not extensible) or an allocation error.
AllocResult<bool> ordinary_cached_define(Agent& agent, PropertyKey key, Value value, CacheHandle cache,
                                         BaseIndex<ObjectRecord> object);

// The memo's add to the object `record` of its shape `from`: the value
// appended to its values and the shape `to` (an allocation error changes
// nothing).
AllocStatus memo_add_append(Heap& heap, ObjectRecord& record, const Heap::AddTransitionMemo& memo, Value value);
// The add memo's append to the full small values of the object at slot `at`
// grown into the next class in its flat storage: false with nothing changed
// when the storage has no room in place. Out of line: the interpreter loop
// inlines the adds around it.
bool memo_add_grown(Heap& heap, std::uint32_t at, const Heap::AddTransitionMemo& memo, Value stored);
// The add of `key` through `cache` to an ordinary object whose shape an add
// memo knows (the interpreter's cached write before its cached set): true
// when done. Appends into a values array with room in line. `holds_key` is
// a shape the caller knows to hold the key (a read memo's, or none): an
// object of it writes an existing slot and is left to the cached set.
[[gnu::always_inline]] inline bool memo_cached_add(Heap& heap, BaseIndex<ObjectRecord> object, CacheHandle cache,
                                                   PropertyKey key, Value value, ShapeWord holds_key = ShapeWord()) {
  const std::uint32_t at = heap.slot_of(HeapKind::OrdinaryObjects, object.raw());
  if (at >= heap.objects.size()) [[unlikely]] return false;
  ObjectRecord& r = heap.objects[at];
  if (r.shape == holds_key) return false;
  const Heap::AddTransitionMemo* found = heap.add_transition_memo_find(r.shape, cache);
  if (found == nullptr || found->key.bits() != key.bits()) return false;
  const Heap::AddTransitionMemo& m = *found;
  const auto c = static_cast<std::uint8_t>(m.from_class);
  const Value stored = value.tag() == Tag::Empty ? Value() : value;
  if (m.slot == 0 && c < static_cast<std::uint8_t>(ElementArrayClass::E1)) {
    // The first key: a fresh E1 pair (two slots), when the flat storage has
    // room for it without moving.
    MeterVec<Value>& flat = heap.elements.values(ElementArrayClass::E1).flat;
    const std::size_t size = flat.size();
    if (flat.capacity() - size >= 2 && size < (std::size_t{1} << 32) - 4) {
      const Value pair[2] = {stored, Value()};
      flat.append_in_room(pair, 2);
      heap.charge(8);
      r = ObjectRecord{m.to, static_cast<std::uint32_t>((size + 2) >> 1)};
      return true;
    }
  } else if (c >= static_cast<std::uint8_t>(ElementArrayClass::E1) && c <= static_cast<std::uint8_t>(ElementArrayClass::E16) &&
      m.slot < kElementArrayCapacity[c] && r.values != 0) {
    ValueClassStorage& s = heap.elements.values(m.from_class);
    const std::uint64_t pos = elements_flat_position(c, r.values, m.slot);
    if (pos < s.flat.size()) {
      s.flat[pos] = stored;
      heap.charge(8);
      r.shape = m.to;
      return true;
    }
  } else if (r.values != 0) {
    // A full small array grown into the next class (a third or fifth key).
    if (memo_add_grown(heap, at, m, stored)) return true;
  }
  return !memo_add_append(heap, r, m, value);
}

// After the private shape `shape` of `changed` gained `key` in place at `slot`.
void property_lookup_caches_update_for_key(Agent& agent, Object changed, ShapeWord shape, PropertyKey key,
                                           std::uint32_t slot);

// After `changed`, whose backing object has the private shape `shape`, moved
// from `old_prototype` to `new_prototype` (none: null). Entries of that
// shape and of the shapes inheriting from `changed` that answered from above
// it are dropped; with a null prototype, hits on the old chain become absent
// entries instead. Scans every cache record.
void property_lookup_caches_invalidate_for_prototype(Agent& agent, Object changed, ShapeWord shape,
                                                     Object old_prototype, Object new_prototype);

// After `changed`, whose backing object has the private shape `shape`,
// gained `key` somewhere other than its ordinary storage (an array element):
// clears the key's prototype hits and absent entries of that shape and of
// the shapes inheriting from `changed`. Makes no cache.
void property_lookup_caches_forget_key(Agent& agent, Object changed, ShapeWord shape, PropertyKey key);

// After slots from `first_slot` on of the private shape `shape` (owned by
// `owner`) moved: clears the own entries of the shape and the prototype hits
// on `owner` that name such a slot, and with `whole_shape` every entry of
// the shape.
void property_lookup_caches_clear_moved_slots(Heap& heap, ShapeWord shape, Object owner, std::uint32_t first_slot,
                                              bool whole_shape);

// The global binding fast path's observation record and its stamp.
struct ChangeStampObservation {
  std::uint64_t word = 0;
  std::uint32_t words[4] = {0, 0, 0, 0};
  std::uint32_t extra = 0;
  std::uint8_t cls = kNoElementArrayClass;
  std::uint8_t more[3] = {0, 0, 0};
};
struct ChangeStamp {
  ChangeStampObservation stored;
  std::uint32_t stamp = 0;
};
std::uint32_t change_stamp_update(ChangeStamp& stamp, const ChangeStampObservation& observation);

// A generic lookup of `key` from `receiver` that fills the key's cache: the
// pending fill is set, the chain is walked through each object's ordinary
// storage, and an absent entry is recorded at the end. The own descriptor
// found and the object it was found on.
struct ChainLookup {
  std::optional<PropertyDescriptor> descriptor;
  Object holder;
};
ChainLookup property_lookup_with_cache(Agent& agent, Object receiver, PropertyKey key, CacheHandle cache);

}  // namespace kelvo
