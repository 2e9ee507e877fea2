// The interpreter's cached property reads and writes over the agent's
// property lookup caches: `cached_property_read` answers a read of any base
// value from the key's cache chain without running script code, allocating
// or throwing (the empty word is a miss, which sends the instruction to its
// general path), and the cached writes store into an own slot the cache
// names. The object model fills and invalidates the caches; nothing here
// adds an entry.
#pragma once

#include <cassert>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <memory>
#include <optional>

#include "kelvo-safe/kelvo_vm/ecmascript/builtins/ordinary/lookup_cache.h"
#include "kelvo-safe/kelvo_vm/ecmascript/execution/agent.h"
#include "kelvo-safe/kelvo_vm/ecmascript/types/language/object/internal_methods.h"
#include "kelvo-safe/kelvo_vm/engine/bytecode/executable/executable.h"

namespace kelvo {

inline constexpr PropertyKey kLengthKeyWord =
    PropertyKey::from_value_unchecked(Value::small_string(*SmallString::from_text("length")));

// The cached read of `base`[`key`]: the value, or the empty word for a miss.
Value cached_property_read(Agent& agent, Value base, PropertyKey key, CacheHandle cache);

// The cached read of an object of any kind other than a function: through its
// backing ordinary object, else the cache's entry for its shape (absent, or a
// prototype hit read from its holder). The empty word for a miss.
Value object_cached_get(Agent& agent, Object o, CacheHandle cache);

// A class's value storage named by its byte offset in the heap's element
// store: a read memo keeps the offset, taken from a checked class, and
// reaches the storage with one add.
static_assert(sizeof(ElementStore) <= 0xFFFF, "a read memo keeps a 16-bit offset");
inline std::uint16_t element_values_offset(ElementStore& store, ElementArrayClass cls) {
  return static_cast<std::uint16_t>(reinterpret_cast<const std::byte*>(&store.values(cls)) -
                                    reinterpret_cast<const std::byte*>(&store));
}
inline const ValueClassStorage& element_values_at_offset(const ElementStore& store, std::uint32_t offset) {
  return *reinterpret_cast<const ValueClassStorage*>(reinterpret_cast<const std::byte*>(&store) + offset);
}

// The largest values-class stride a read memo serves (2^16 slots).
inline constexpr unsigned kMemoStrideLog2Max = 16;

// A site's `memo_off` once the site has called a getter: still off, and its
// reads of ordinary objects go to the getter path before the cache while
// the getter memo is for the site's cache (`getter_site_skips_walk`).
inline constexpr std::uint8_t kGetterSite = 2;
[[gnu::always_inline]] inline bool getter_site_skips_walk(const Heap& heap, const LookupCacheSite& site) {
  return site.memo_off == kGetterSite && heap.getter_found_memo.cache == site.cache;
}

// A site's `memo_off` once its memo has held a method an array without own
// named properties finds on its prototype chain: the memo's `slot_bytes`
// then name the holder's ordinary record (its backing object for an array
// holder) above bit 16 and the slot below, and its shape stays the zero
// word, so no ordinary object reads it. Emptied with the other memos, when
// an entry changes or a collection runs.
inline constexpr std::uint8_t kArrayPrototypeSite = 3;

// A memoized prototype holder's slot, read as the cache's prototype entry
// reads it (plain_slot_read's steps with the shape read in line): true with
// a plain value in `out`, false for a slot past the holder's keys or one
// holding no plain value (an accessor).
[[gnu::always_inline]] inline bool memo_holder_slot_read(Heap& heap, std::uint32_t record, std::uint32_t slot,
                                                         Value& out) {
  const std::uint32_t holder = heap.slot_of(HeapKind::OrdinaryObjects, record);
  if (holder >= heap.objects.size()) [[unlikely]] return false;
  const ObjectRecord r = heap.objects[holder];
  const ObjectShape& s = heap.get_inlined(r.shape.handle());
  if (slot >= s.key_count) return false;
  out = elements_try_get(heap.elements, s.values_class, r.values, slot);
  return !out.is_empty();
}
// The array memo's answer for `base`, an Array value: the holder's slot read
// as the cache's prototype entry would read it. Only an array without a
// backing object is served: its shape is the home realm's array shape, the
// one the memo's entry was found for. False with nothing read otherwise, or
// for a slot holding no plain value (an accessor).
[[gnu::always_inline]] inline bool array_prototype_memo_get(Heap& heap, const LookupCacheSite& site, Value base,
                                                            Value& out) {
  const std::uint64_t m = site.memo.slot_bytes;
  if (site.memo_off != kArrayPrototypeSite || m == 0) return false;
  const std::uint32_t at = heap.slot_of(HeapKind::Arrays, base.handle());
  if (at >= heap.arrays.size()) [[unlikely]] return false;
  if (!heap.get_inlined(BaseIndex<ArrayRecord>::from_raw(base.handle())).backing.is_none()) return false;
  return memo_holder_slot_read(heap, static_cast<std::uint32_t>(m >> 16),
                               static_cast<std::uint32_t>(m & PropertyLookupCacheRecord::kSlotMask), out);
}

// A site's `memo_off` once its reads of ordinary objects have hit on an
// ordinary prototype holder: the memo then keeps the last such hit, its
// receiver shape word in the low half of `slot_bytes` and, in the high half,
// the byte offset of the holder's slot in the flat storage of its values
// class, which `storage` names; its `shape` stays the zero word, so the
// own-slot memo never answers. A filled memo is emptied with the others when
// an entry changes or a collection runs, and when the holder's values move
// to another index or class (`Heap::object_values_moving`), so while it is
// filled the cache's chain would find the same entry and read the same slot.
inline constexpr std::uint8_t kObjectPrototypeSite = 4;
// A site's `memo_off` once its memo has held a method a string primitive
// finds on %String.prototype%: the memo's `slot_bytes` then keep, in the
// high half, the byte offset of the slot in the flat storage of the backing
// object's values class (which `storage` names, `shift` being the class's
// stride in bytes, log 2) and, in the low half, the backing object's shape
// word; its `shape` stays the zero word, so no ordinary object reads it. It
// answers while the running realm's backing object has that shape and the
// values index the offset was taken from. Emptied with the other memos, and
// when the backing object's values move.
inline constexpr std::uint8_t kStringPrototypeSite = 5;
// A holder's slot read by address, `offset` bytes into the flat storage
// `storage` names: true with a plain value in `out`.
[[gnu::always_inline]] inline bool prototype_slot_at(Heap& heap, std::uint32_t storage, std::uint64_t offset,
                                                     Value& out) {
  const ValueClassStorage& s = element_values_at_offset(heap.elements, storage);
  const std::uintptr_t at_byte = reinterpret_cast<std::uintptr_t>(s.flat.data()) + offset;
  if (at_byte >= reinterpret_cast<std::uintptr_t>(std::to_address(s.flat.end()))) [[unlikely]] return false;
  std::memcpy(&out, reinterpret_cast<const void*>(at_byte), sizeof(Value));
  return !out.is_empty();
}
// The holder's read in line: a method read through the prototype memo
// (`o.m()` of a method on the prototype) is most calls' first step.
[[gnu::always_inline]] inline bool object_prototype_memo_get(Heap& heap, const LookupCacheSite& site, ShapeWord shape,
                                                             Value& out) {
  const std::uint64_t m = site.memo.slot_bytes;
  if (static_cast<std::uint32_t>(m) != shape.bits() || m == 0) return false;
  return prototype_slot_at(heap, site.storage, m >> 32, out);
}

// Stops a site's memo for good: the read takes the cache alone from then on.
// The site may stay in its table's chain of filled memos; emptying it again
// there does no harm.
inline void property_read_memo_turn_off(LookupCacheSite& site) {
  site.memo.shape = ShapeWord();
  site.memo_off = 1;
}

// A memo's record of an object value: an object value's handle names slot
// h - 1 until a stress collection moves handles (memos stay empty from then
// on); the bound keeps a moved handle from reading past the records. False
// past them. Worked out in 64 bits, apart from the cache's 32-bit form, so
// the slower paths do not keep it in a stack slot; handle 0 wraps past the
// bound.
[[gnu::always_inline]] inline bool memo_object_record(const Heap& heap, Value base, const ObjectRecord*& record) {
  const std::uint64_t at = (base.bits() >> 32) - 1u;
  const std::uintptr_t record_at = reinterpret_cast<std::uintptr_t>(heap.objects.data()) + at * sizeof(ObjectRecord);
  record = reinterpret_cast<const ObjectRecord*>(record_at);
  return record_at < reinterpret_cast<std::uintptr_t>(std::to_address(heap.objects.end()));
}

// The memo's slot of a record of the memo's shape: true with a plain value
// in `out`. Only a class in flat mode is memoized, and a class keeps its
// mode. The address is worked out as an integer: values index 0 wraps to
// 2^32 - 1, whose shifted offset (under 2^52) lands past any storage without
// wrapping the address, so one compare with the storage's end bounds it.
[[gnu::always_inline]] inline bool memo_slot_read(const Heap& heap, const LookupCacheSite& site, std::uint32_t values,
                                                  Value& out) {
  const ValueClassStorage& s = element_values_at_offset(heap.elements, site.storage);
  const std::uintptr_t at_byte = reinterpret_cast<std::uintptr_t>(s.flat.data()) +
                                 (std::uint64_t{values - 1u} << site.shift) + site.memo.slot_bytes;
  if (at_byte >= reinterpret_cast<std::uintptr_t>(std::to_address(s.flat.end()))) [[unlikely]] return false;
  std::memcpy(&out, reinterpret_cast<const void*>(at_byte), sizeof(Value));
  return !out.is_empty();
}

// The write of an existing property at a site whose read memo has the
// object's layout (`base` an ordinary object, read as `memo_object_record`
// reads it): the memo's slot overwritten in place when it holds a plain
// value its storage lets be written (the store check turns away a read-only
// slot); false with nothing written otherwise, and at once for a site
// without a memo. A private built-in memo (shift 0) never serves an
// ordinary object.
[[gnu::always_inline]] inline bool memo_slot_write(Heap& heap, const LookupCacheSite& site, Value base, Value value) {
  if (site.memo.shape.is_none() || site.shift == 0) return false;
  const ObjectRecord* record;
  if (!memo_object_record(heap, base, record) || !(record->shape == site.memo.shape)) return false;
  ValueClassStorage& s = const_cast<ValueClassStorage&>(element_values_at_offset(heap.elements, site.storage));
  const std::uintptr_t at_byte = reinterpret_cast<std::uintptr_t>(s.flat.data()) +
                                 (std::uint64_t{record->values - 1u} << site.shift) + site.memo.slot_bytes;
  if (at_byte >= reinterpret_cast<std::uintptr_t>(std::to_address(s.flat.end()))) [[unlikely]] return false;
  Value* slot = reinterpret_cast<Value*>(at_byte);
  if (slot->is_empty() ||
      !elements_store_check(s, record->values, static_cast<std::uint32_t>(site.memo.slot_bytes >> 3))) {
    return false;
  }
  *slot = value;
  return true;
}

// A read site's memo answers first: an ordinary object of the memo's shape.
// A filled memo is current (every cache change and every collection empties
// it), and an empty one holds the zero shape word, which no record has, so
// one shape compare decides. True with a plain value in `out`; false sends
// the read to the cache. A filled memo met by another kind of base or
// another shape is turned off.
[[gnu::always_inline]] inline bool property_read_memo_get(Heap& heap, LookupCacheSite& site, Value base,
                                                          Value& out) {
  const PropertyReadMemo& m = site.memo;
  if (base.tag() != Tag::Object) [[unlikely]] {
    if (!m.shape.is_none()) property_read_memo_turn_off(site);
    return false;
  }
  const ObjectRecord* r;
  if (!memo_object_record(heap, base, r)) [[unlikely]] return false;
  if (!(r->shape == m.shape)) [[unlikely]] {
    if (!m.shape.is_none()) property_read_memo_turn_off(site);
    return false;
  }
  return memo_slot_read(heap, site, r->values, out);
}

// The index of `site` in its table's buffer, the one the chain of filled
// memos names it by; none for a site outside the buffer (a table changed
// after its view was made), which is never filled.
inline std::optional<std::uint32_t> memo_site_index(const LookupCacheSite& site) {
  const FilledReadMemos& table = *site.table;
  const auto at = reinterpret_cast<std::uintptr_t>(&site) - reinterpret_cast<std::uintptr_t>(table.sites);
  if (at % sizeof(LookupCacheSite) != 0 || at / sizeof(LookupCacheSite) >= table.count) return std::nullopt;
  return static_cast<std::uint32_t>(at / sizeof(LookupCacheSite));
}

// Fills an empty memo that is on from an own hit of a plain object through
// the storage class `cls`, or turns it off when the class cannot be
// memoized; a filled one joins its table's chain.
inline void property_read_memo_fill(Heap& heap, LookupCacheSite& site, ShapeWord shape, std::uint8_t cls,
                                    std::uint16_t flags) {
  if (!site.memo.shape.is_none() || site.memo_off != 0 || site.table == nullptr) return;
  const unsigned stride_log2 = kElementArrayStrideLog2[cls];
  // Classes of huge strides (never in flat mode in practice) keep the
  // shifted index within 64 bits by taking the cache alone.
  const auto c = static_cast<ElementArrayClass>(cls);
  if (heap.elements.values(c).separate_mode || stride_log2 > kMemoStrideLog2Max) {
    property_read_memo_turn_off(site);
    return;
  }
  const std::optional<std::uint32_t> index = memo_site_index(site);
  if (!index) {
    property_read_memo_turn_off(site);
    return;
  }
  site.memo.shape = shape;
  site.memo.slot_bytes = std::uint64_t{flags} * 8;
  site.shift = static_cast<std::uint8_t>(stride_log2 + 3);
  site.storage = element_values_offset(heap.elements, c);
  heap.read_memo_filled(*site.table, *index);
}

// Keeps in the memo of `site` (its own-slot memo empty and off only for
// prototype hits) a prototype hit of an ordinary object of shape `shape` on
// the ordinary holder record `holder`, slot `slot`; a site whose memo cannot
// keep it is turned off, as is one whose holder keeps its values in a class
// the memo cannot reach by address (separate mode, an offset past 32 bits).
// A filled memo is overwritten in place: it is already in its table's chain.
// Out of line: the loop's copies of the chain walk keep a call.
void object_prototype_memo_fill(Heap& heap, LookupCacheSite& site, ShapeWord shape, std::uint32_t holder,
                                std::uint16_t slot);

// A prototype entry's slot on a built-in function holder, read from its
// backing object's storage as the cache's general read takes it: true with
// the slot's value in `out` (the empty word for an accessor's slot); false
// for another holder kind or one without a backing object.
bool builtin_holder_slot_read(Heap& heap, Object holder, std::uint16_t flags, Value& out);

// The chain walk of an ordinary object's record `r` (an Object or Arguments
// value, tag `t`, read while handles name slot h - 1): an own slot read
// through the entry's storage class or the shape's, an absent entry, a
// prototype hit on an ordinary holder. True with the answer in `out` (the
// empty word for a miss); false for every other case (a chain without the
// shape among them), which `hot_cached_property_read` answers. Needs no key:
// the cache alone finds an ordinary object's entry. An own hit of a plain
// object through a storage class the entry names fills the memo of `site`
// when one is given (and that memo is empty and on); any other hit turns it
// off.
[[gnu::always_inline]] inline bool ordinary_record_cached_read(Heap& heap, Value base, Tag t, ObjectRecord r,
                                                               CacheHandle cache, Value& out,
                                                               LookupCacheSite* site) {
  const std::size_t ncaches = heap.caches.size();
  // No cache, or the chain's end: the none handle's slot lies past every
  // record, and the out-of-line read answers the miss.
  for (CacheHandle h = cache;;) {
    const std::uint32_t cid = h.raw() - 1u;
    if (cid >= ncaches) return false;
    const PropertyLookupCacheRecord& c = heap.caches[cid];
    const std::uint32_t e = cache_record_entry_of(c, r.shape);
    if (e == 4) {
      h = c.next;
      continue;
    }
    const std::uint16_t flags = c.flags[e];
    if ((flags & 0xE000) != 0) {
      // A prototype hit on an ordinary holder, or on a built-in function's
      // backing object (call and apply on Function.prototype); other holders
      // out of line. An ordinary object's plain hit on an ordinary holder
      // fills the site's prototype memo; every other answer turns it off.
      const bool plain_prototype = (flags & 0x6000) == 0 && cid < heap.cache_holders.size() &&
                                   heap.cache_holders[cid].holders[e].tag() == Tag::Object;
      if (!plain_prototype || t != Tag::Object) {
        if (site != nullptr) property_read_memo_turn_off(*site);
        if ((flags & PropertyLookupCacheRecord::kAbsent) != 0) {
          out = Value::undefined();
          return true;
        }
        if ((flags & 0x6000) != 0 || cid >= heap.cache_holders.size()) return false;
      }
      const Object holder = heap.cache_holders[cid].holders[e];
      if (holder.tag() != Tag::Object) return builtin_holder_slot_read(heap, holder, flags, out);
      out = plain_slot_read(heap, BaseIndex<ObjectRecord>::from_raw(holder.handle()), flags & 0x1FFF, 0);
      if (site != nullptr && plain_prototype && t == Tag::Object) {
        if (out.is_empty()) {
          property_read_memo_turn_off(*site);
        } else {
          object_prototype_memo_fill(heap, *site, r.shape, holder.handle(), flags & 0x1FFF);
        }
      }
      return true;
    }
    // The entry's own values class (one test for a class with storage),
    // else the shape's.
    const std::uint8_t cls = c.classes[e];
    if (static_cast<std::uint8_t>(cls - 2u) <= 10u) [[likely]] {
      out = elements_try_get(heap.elements, static_cast<ElementArrayClass>(cls), r.values, flags);
      if (site != nullptr) {
        if (t != Tag::Object) {
          property_read_memo_turn_off(*site);
        } else if (!out.is_empty()) {
          property_read_memo_fill(heap, *site, r.shape, cls, flags);
        }
      }
    } else {
      if (site != nullptr) property_read_memo_turn_off(*site);
      out = cls == 0 ? plain_slot_read(heap, BaseIndex<ObjectRecord>::from_raw(base.handle()), flags, 0) : Value();
    }
    return true;
  }
}

// The inline part of the cached read of an ordinary object (Object or
// Arguments): the record, then its chain walk.
[[gnu::always_inline]] inline bool hot_ordinary_cached_read(Heap& heap, Value base, CacheHandle cache, Value& out,
                                                            LookupCacheSite* site = nullptr) {
  const Tag t = base.tag();
  if (t != Tag::Object && t != Tag::Arguments) return false;
  // Until a stress collection moves handles, a handle names slot h - 1 of
  // every kind; moved handles take the out-of-line read, which gives the
  // same answers.
  if (heap.handles_moved) [[unlikely]] return false;
  const std::uint32_t at = base.handle() - 1u;
  if (at >= heap.objects.size()) [[unlikely]] {
    out = Value();
    return true;
  }
  return ordinary_record_cached_read(heap, base, t, heap.objects[at], cache, out, site);
}

// The chain walk of an ordinary object's read at a site whose prototype memo
// missed, refilling the memo: out of line, so that the loop's copies of the
// read keep one walk in line.
bool object_prototype_site_walk(Heap& heap, Value base, const ObjectRecord& r, LookupCacheSite& site, Value& out);

// The loop's read at a site: its memo, then the cache's ordinary entries
// (which fill or turn off the memo). The same answers as
// `hot_ordinary_cached_read`; a memo miss on an object reuses the record
// it loaded. With `kGetterFirst`, a getter site whose walk is skipped
// answers an ordinary object's read with the empty word, as the cache's
// answer for an accessor is: the caller's getter path asks the getter memo,
// and on a miss walks the cache itself (the site is plain off again).
template <bool kGetterFirst = false>
[[gnu::always_inline]] inline bool site_cached_read(Heap& heap, LookupCacheSite& site, Value base, Value& out) {
  const ObjectRecord* rp;
  if (base.tag() == Tag::Object) [[likely]] {
    if (memo_object_record(heap, base, rp)) [[likely]] {
      if (rp->shape == site.memo.shape) [[likely]] {
        if (memo_slot_read(heap, site, rp->values, out)) [[likely]] return true;
      } else if (!site.memo.shape.is_none()) {
        property_read_memo_turn_off(site);
      }
      // The record is the object's unless handles moved. A site whose memo
      // is off walks the chain with no memo in reach.
      if (heap.handles_moved) [[unlikely]] return false;
      if (site.memo_off == kObjectPrototypeSite) {
        if (object_prototype_memo_get(heap, site, rp->shape, out)) [[likely]] return true;
        return object_prototype_site_walk(heap, base, *rp, site, out);
      }
      if (site.memo_off != 0) {
        if (kGetterFirst && getter_site_skips_walk(heap, site)) {
          out = Value();
          return true;
        }
        return ordinary_record_cached_read(heap, base, Tag::Object, *rp, site.cache, out, nullptr);
      }
      return ordinary_record_cached_read(heap, base, Tag::Object, *rp, site.cache, out, &site);
    }
  } else {
    if (base.tag() == Tag::Array && array_prototype_memo_get(heap, site, base, out)) return true;
    // A function's read keeps the memo: it is asked for the function's
    // backing object (`cached_property_read_other`).
    if (!site.memo.shape.is_none() && base.tag() != Tag::BuiltinFunction &&
        base.tag() != Tag::BuiltinConstructorFunction && base.tag() != Tag::ECMAScriptFunction) {
      property_read_memo_turn_off(site);
    }
  }
  // Another kind of base, or a handle past the records: no memo to fill.
  return hot_ordinary_cached_read(heap, base, site.cache, out);
}

// The expression-key shortcuts: an array element by an Integer key within
// the length, and an existing own property of an ordinary object by a
// String key (converted as a property key, without a cache); the read also
// answers an ordinary or arguments object's own data property by an Integer
// key and an arguments object's by a String key, and the write adds a String
// key that is no index and that the object lacks as a dot-name write adds
// it (through the key's lookup cache and add memo), and appends to an array
// at its length. The read gives a plain
// value or the empty word; the write answers whether it stored. The array
// element forms are in line; the rest is out of line.
Value expression_key_hot_read_other(Agent& agent, Value base, Value key);
bool expression_key_hot_write_other(Agent& agent, Value base, Value key, Value value);
// An object literal's property defined by key and value (ObjectDefineProperty):
// a String, Symbol or non-negative Integer key that an extensible ordinary
// object lacks is appended as a plain data property, as the define would;
// false with nothing changed otherwise (a repeated key, another kind of key
// or object, an allocation failure).
bool object_literal_hot_define(Agent& agent, Value object, Value key, Value value);
// `a[a.length] = value` on an Array: appended as a one-value push appends
// (the same [[Set]] where push's direct step applies: no element
// descriptors, a writable length, prototypes without index properties);
// false with nothing changed otherwise, or when the store cannot grow.
bool expression_key_hot_append(Agent& agent, Value array, Value value);
// `a[i] = value` on a hole of an Array's storage below its length: stored
// in place where [[Set]] would define a plain element (an extensible array
// without element descriptors, prototypes without index properties); false
// with nothing changed otherwise.
bool expression_key_hot_hole_store(Agent& agent, Value array, std::uint32_t i, Value value);
// `a[i]` of a hole or of an index past the length of an Array: undefined
// where [[Get]] finds the index nowhere on the chain (no backing object or
// element descriptors, prototypes without index properties); the empty word
// otherwise.
Value expression_key_hot_hole_read(Agent& agent, Value array, std::int64_t i);
// The Delete instruction on a property reference by a named key to an
// ordinary object (the Object kind alone: every exotic kind takes the
// general path): the answer, with the reference spent, or the empty word
// with nothing changed when the general path decides (another reference or
// base, a strict delete of a key that is not configurable).
Value vm_hot_delete_reference(Agent& agent, Vm& vm);
// The HasProperty instruction, `key in target` with the target in `acc` and
// the key on the stack above the frame base `fb`, for an ordinary object and
// a String, Symbol or non-negative Integer key, walking the prototype chain
// while it holds ordinary objects alone: the answer, with the key popped, or
// the empty word with nothing changed (any other kind or key, a chain with
// another kind or deeper than eight).
Value vm_hot_has_operands(Agent& agent, Vm& vm, Value acc, std::uint64_t fb);
// The element vector of an Array value (stops on a handle that names no array).
// Only the elements column is read, bounded by the record count and by the
// column's own length in bytes (the row reference would test every column
// and the count again, the column's length by a division).
[[gnu::always_inline]] inline ElementsVector array_value_elements(Heap& heap, Value array) {
  const std::uint32_t slot = heap.slot_of(HeapKind::Arrays, array.handle());
  if (slot >= heap.arrays.size()) [[unlikely]] engine_fatal("Invalid Array reference");
  auto& elements = heap.arrays.column<0>();
  static_assert(std::is_same_v<std::remove_cvref_t<decltype(elements[0])>, ElementsVector>,
                "the first column of the array records is their elements");
  if (std::uint64_t{slot} * sizeof(ElementsVector) >= elements.size() * sizeof(ElementsVector)) [[unlikely]] {
    engine_fatal("SoAVec column too short");
  }
  return elements.data()[slot];
}
[[gnu::always_inline]] inline Value expression_key_hot_read(Agent& agent, Value base, Value key) {
  if (key.tag() == Tag::Integer && base.tag() == Tag::Array) [[likely]] {
    Heap& heap = agent.heap;
    const ElementsVector e = array_value_elements(heap, base);
    // A hole or an accessor element is an empty slot: the full read walks on.
    const std::int64_t i = key.int_payload();
    if (i < 0) return Value();
    if (i < e.length) {
      const Value v = elements_try_get(heap.elements, e.cls, e.index, static_cast<std::uint32_t>(i));
      if (!v.is_empty()) [[likely]] return v;
    }
    return expression_key_hot_hole_read(agent, base, i);
  }
  return expression_key_hot_read_other(agent, base, key);
}
[[gnu::always_inline]] inline bool expression_key_hot_write(Agent& agent, Value base, Value key, Value value) {
  if (key.tag() == Tag::Integer && base.tag() == Tag::Array) [[likely]] {
    Heap& heap = agent.heap;
    const ElementsVector e = array_value_elements(heap, base);
    const std::int64_t i = key.int_payload();
    if (i == e.length) return expression_key_hot_append(agent, base, value);
    if (i < 0 || i >= e.length) return false;
    if (elements_try_set(heap.elements, e.cls, e.index, e.length, static_cast<std::uint32_t>(i), value)) [[likely]] {
      return true;
    }
    return expression_key_hot_hole_store(agent, base, static_cast<std::uint32_t>(i), value);
  }
  return expression_key_hot_write_other(agent, base, key, value);
}

// The cached read of every base the inline ordinary read above does not
// answer: array "length" without a probe inline, every other case (a
// generator's backing object, the other kinds) out of line. With the read's
// site, a built-in function's backing object is read through the site's
// memo first, as an ordinary object's is, and fills it.
Value cached_property_read_other(Agent& agent, Value base, PropertyKey key, CacheHandle cache,
                                 LookupCacheSite* site);
[[gnu::always_inline]] inline Value hot_cached_property_read_rest(Agent& agent, Value base, PropertyKey key,
                                                                  CacheHandle cache) {
  if (key == kLengthKeyWord && base.tag() == Tag::Array) {
    Heap& heap = agent.heap;
    if (heap.slot_of(HeapKind::Arrays, base.handle()) < heap.arrays.size()) [[likely]] {
      return Value::integer(heap.get(BaseIndex<ArrayRecord>::from_raw(base.handle())).elements.length);
    }
  }
  return cached_property_read_other(agent, base, key, cache, nullptr);
}

// The same read at a site: an array's "length" in line; its read from its
// prototype chain may fill the site's array memo (not with the Array
// methods' direct paths off).
Value array_cached_read_at_site(Agent& agent, Value base, PropertyKey key, LookupCacheSite& site);
[[gnu::always_inline]] inline Value hot_cached_property_read_rest_at(Agent& agent, Value base, PropertyKey key,
                                                                     LookupCacheSite& site) {
  if (base.tag() != Tag::Array) return cached_property_read_other(agent, base, key, site.cache, &site);
  // "length" is a small string key: equal keys have equal bits.
  if (key.bits() != kLengthKeyWord.bits()) return array_cached_read_at_site(agent, base, key, site);
  Heap& heap = agent.heap;
  if (heap.slot_of(HeapKind::Arrays, base.handle()) < heap.arrays.size()) [[likely]] {
    return Value::integer(heap.get_inlined(BaseIndex<ArrayRecord>::from_raw(base.handle())).elements.length);
  }
  return cached_property_read_other(agent, base, key, site.cache, &site);
}

// The interpreter loop's form of the cached read: the inline ordinary read,
// then the rest. Gives the same answers as `cached_property_read`.
[[gnu::always_inline]] inline Value hot_cached_property_read(Agent& agent, Value base, PropertyKey key,
                                                             CacheHandle cache) {
  Value out;
  if (hot_ordinary_cached_read(agent.heap, base, cache, out)) return out;
  return hot_cached_property_read_rest(agent, base, key, cache);
}

// The out-of-line form the general paths use: the same answers, counted in
// the attached counters.
Value vm_cached_property_get(Agent& agent, Value base, PropertyKey key, CacheHandle cache);

// The cached write of an ordinary object.
enum class CachedSet : std::uint8_t { Written, Absent, Other };
// An own-slot entry holding a plain writable value is overwritten (Written);
// an absent entry, or a prototype entry whose holder keeps the key as a
// writable data property, answers Absent (an own add is the write); any
// other prototype entry, no entry or a restricted slot answers Other. Runs no script code.
CachedSet ordinary_cached_set(Agent& agent, BaseIndex<ObjectRecord> object, CacheHandle cache, Value value);

// The cached write of a function's own data property (a counter kept on a
// constructor, `F.count++`, or a key added to a new closure): through the
// function's backing object, whose entries answer as an ordinary object's,
// an own plain writable slot takes the value and a key the cache shows
// absent along the chain is appended (an ECMAScript function's pending
// "prototype" made first, as the general write makes it). True when stored;
// false with nothing stored for every other base, entry or key (accessors,
// read-only slots, a function without a backing object, one that is not
// extensible), which the general path answers. A backing shape the cache
// does not know gets the recording lookup first. A RegExp's "lastIndex" is
// stored in its record while it has no backing object.
bool function_cached_write(Agent& agent, Value base, PropertyKey key, CacheHandle cache, Value value);

// The write of an existing own plain writable property named by a non-private
// key: an ordinary object's slot through the cache, a function's (or its add)
// through `function_cached_write`. True when stored; false with nothing stored.
[[gnu::always_inline]] inline bool reference_cached_write(Agent& agent, Value base, PropertyKey key, CacheHandle cache,
                                                          Value value) {
  if (base.tag() == Tag::Object) {
    return ordinary_cached_set(agent, BaseIndex<ObjectRecord>::from_raw(base.handle()), cache, value) ==
           CachedSet::Written;
  }
  return function_cached_write(agent, base, key, cache, value);
}
// The store through a property reference of the interpreter loop (a
// compound, chained or conditional assignment, `a.b = c.d = v`, `a[0] = c ?
// x : y`), as the named write stores: an add an earlier object of the
// ordinary object's shape took through the cache, the cached writes above,
// an array element by an array-index key. True when stored; false with
// nothing stored. Out of line, so that the loop keeps one call.
bool reference_cached_store(Agent& agent, Value base, PropertyKey key, CacheHandle cache, Value value);

// An ordinary object whose shape the key's cache does not know gets a
// no-script lookup through the cache, so that the object model records
// where the key lives (before a general write, and before the accessor
// lookups of a first read or write).
void vm_cached_fill(Agent& agent, Value base, PropertyKey key, CacheHandle cache);
// Before the general read of a number or string primitive, an array or a
// function: a
// base whose shape (its prototype's, for a primitive) the key's cache does
// not know gets the recording lookup, whose data value is the answer (empty
// when the general read must run).
Value vm_cached_read_fill(Agent& agent, Value base, PropertyKey key, CacheHandle cache);

}  // namespace kelvo
