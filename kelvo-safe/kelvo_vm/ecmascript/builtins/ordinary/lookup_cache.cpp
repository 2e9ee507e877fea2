/*
 * Caches property lookups by key: a key has a chain of four-entry records, and an entry maps an
 * object shape to an own slot, a slot in a prototype holder, or the fact that the key is absent.
 * Lookups reach the chain through a small front table and then the key table, and
 * property_lookup_with_cache walks the prototypes on a miss and records what it found. Holders sit
 * in an array parallel to the records, so both must grow together. Code that adds or removes a
 * key, moves slots or changes a prototype has to call the matching update, forget, clear or
 * invalidate function, or entries go stale. An empty Value from the cached reads means a miss,
 * while undefined means the key is known to be absent.
 */
#include "kelvo-safe/kelvo_vm/ecmascript/builtins/ordinary/lookup_cache.h"

#include <algorithm>
#include <cassert>
#include <vector>

#include "kelvo-safe/kelvo_vm/ecmascript/builtins/ordinary/shape.h"
#include "kelvo-safe/kelvo_vm/ecmascript/types/language/object/backing.h"
#include "kelvo-safe/kelvo_vm/ecmascript/types/language/object/internal_methods.h"
#include "kelvo-safe/kelvo_vm/ecmascript/types/language/object/slots.h"
#include "kelvo-safe/kelvo_vm/ecmascript/types/language/string.h"
#include "kelvo-safe/kelvo_vm/table/property_key_tables.h"

namespace kelvo {

namespace {

using CacheRecord = PropertyLookupCacheRecord;

// Slots d and d ^ 1 form a pair, for example 4 and 5. The newest key takes d, the one it displaces
// moves to the partner, and the partner's former key drops out of the front table but stays in the
// key table.
void front_put(Heap& heap, std::uint32_t d, PropertyKey key, CacheHandle cache) {
  heap.cache_front[d ^ 1u] = heap.cache_front[d];
  heap.cache_front[d] = Heap::FrontCacheSlot{key, cache};
}

// Pushes the record and its holders together so that one index serves both arrays; the functions
// that scan all records stop if the sizes differ. Handle 0 stands for no cache and cannot be given
// out.
CacheHandle push_cache_record(Heap& heap) {
  BaseIndex<CacheRecord> h = heap.push(CacheRecord{});
  heap.cache_holders.push_back(PropertyLookupCacheHolders{});
  if (h.raw() == 0) engine_fatal("PropertyLookupCache index out of bounds");
  return CacheHandle::from_raw(h.raw());
}


// Frees one entry for reuse by free_entry. The holder is passed separately because it lives in the
// parallel array. The name filter keeps the entry's bits, which can cost a needless scan but
// cannot hide an entry.
void clear_slot(Heap& heap, CacheRecord& r, Object& holder, std::uint32_t i) {
  heap.lookup_caches_changed();
  r.shapes[i] = ShapeWord();
  r.flags[i] = 0;
  r.classes[i] = 0;
  holder = Object::none();
}

void clear_entry(Heap& heap, CacheEntryRef e) { clear_slot(heap, heap.get(e.record()), cache_entry_holder(heap, e), e.entry); }

// A chain grows to this many records at most: a key read on objects of ever
// new shapes (one object gaining hundreds of keys, read by every key in
// turn) would otherwise make every miss walk an unbounded chain. Past it, a
// new shape's entry takes the place of the entry its shape word picks.
constexpr std::uint32_t kMaxCacheChainRecords = 16;

// The entry of a full chain of the bound's length that a shape replaces.
CacheEntryRef evicted_entry(Heap& heap, CacheHandle cache, ShapeWord shape) {
  // The shift leaves six bits, 0 to 63: the upper four pick the record and the lower two the
  // entry. A pick of 37 follows nine links to the tenth record and takes entry 1. The chain must
  // have all 16 records, or the walk would run off its end.
  const auto pick = static_cast<std::uint32_t>((std::uint64_t{shape.bits()} * 0x9E3779B97F4A7C15ull) >> 58);
  BaseIndex<CacheRecord> at = cache.get();
  for (std::uint32_t k = pick / 4; k != 0; --k) at = heap.get(at).next.get();
  return CacheEntryRef{at.raw(), pick % 4};
}

// The first free entry of the chain, appending a record when all are taken
// and the chain is shorter than its bound (past it, an entry to replace).
// With `keep` given, an entry for that shape met before a free one is kept
// and no entry is answered.
CacheEntryRef free_entry(Heap& heap, CacheHandle cache, ShapeWord shape, ShapeWord keep = ShapeWord()) {
  static_assert(kMaxCacheChainRecords * 4 == 64, "the eviction pick is six bits");
  BaseIndex<CacheRecord> at = cache.get();
  for (std::uint32_t records = 1;; ++records) {
    CacheRecord& r = heap.get(at);
    for (std::uint32_t i = 0; i < 4; ++i) {
      if (!keep.is_none() && r.shapes[i] == keep) return CacheEntryRef{};
      // Cleared entries are refilled wherever they stand, so free places can occur in the middle
      // of a chain and not just at its end.
      if (r.shapes[i].is_none()) return CacheEntryRef{at.raw(), i};
    }
    if (r.next.is_none()) {
      if (records >= kMaxCacheChainRecords) return evicted_entry(heap, cache, shape);
      break;
    }
    at = r.next.get();
  }
  CacheHandle fresh = push_cache_record(heap);
  // The last record is looked up again by its handle instead of through `r`, since pushing a
  // record may move the store that `r` refers to.
  heap.get(at).next = fresh;
  return CacheEntryRef{fresh.raw(), 0};
}

// The bits of the name filter that stand for a shape and for a holder.
std::uint32_t filter_bit_of_shape(ShapeWord shape) {
  // The shift leaves twelve bits, a number from 0 to 4095. The index is hashed without the word's
  // flags, so an extensible shape and its non-extensible form share a bit.
  return static_cast<std::uint32_t>((std::uint64_t{shape.index()} * 0x9E3779B97F4A7C15ull) >> 52);
}
std::uint32_t filter_bit_of_holder(Object holder) {
  // The tag goes above the 32-bit handle, so holders of different kinds with equal handles give
  // different words.
  const std::uint64_t word = (std::uint64_t{static_cast<std::uint8_t>(holder.tag())} << 32) | holder.handle();
  return static_cast<std::uint32_t>(((word ^ 0x5BD1E995ull) * 0xC2B2AE3D27D4EB4Full) >> 52);
}
// The upper part of the number picks the 64-bit word and the lower six bits the place in it: bit
// 200 is bit 8 of word 3.
void filter_set(Heap::CacheNameFilter& f, std::uint32_t bit) { f.bits[bit >> 6] |= std::uint64_t{1} << (bit & 63); }
bool filter_has(const Heap::CacheNameFilter& f, std::uint32_t bit) {
  return (f.bits[bit >> 6] & (std::uint64_t{1} << (bit & 63))) != 0;
}
void filter_note(Heap::CacheNameFilter& f, ShapeWord shape, Object holder) {
  filter_set(f, filter_bit_of_shape(shape));
  if (!holder.is_none()) filter_set(f, filter_bit_of_holder(holder));
}

// The name filter, rebuilt from every entry when a collection ran since it
// was made.
const Heap::CacheNameFilter& current_name_filter(Heap& heap) {
  Heap::CacheNameFilter& f = heap.cache_name_filter;
  // Within one epoch write_entry adds the bits of new entries, and bits of cleared ones stay. The
  // filter can therefore report a name that is gone, but a missing bit proves that no entry has
  // that name.
  if (f.epoch == heap.collection_epoch) return f;
  f.bits.fill(0);
  const std::size_t records = std::min(heap.caches.size(), heap.cache_holders.size());
  for (std::size_t n = 0; n < records; ++n) {
    const CacheRecord& r = heap.caches[n];
    for (std::uint32_t i = 0; i < 4; ++i) {
      if (!r.shapes[i].is_none()) filter_note(f, r.shapes[i], heap.cache_holders[n].holders[i]);
    }
  }
  f.epoch = heap.collection_epoch;
  return f;
}

// Fills or overwrites one entry. The change is announced first so that memos resting on the old
// cache state are dropped. Shape, class, flags and holder must be written together, as readers
// combine them without further checks.
void write_entry(Heap& heap, CacheEntryRef e, ShapeWord shape, std::uint8_t cls, std::uint16_t flags, Object holder) {
  heap.lookup_caches_changed();
  // A stale filter sees this entry when it is rebuilt.
  if (heap.cache_name_filter.epoch == heap.collection_epoch) filter_note(heap.cache_name_filter, shape, holder);
  CacheRecord& r = heap.get(e.record());
  r.shapes[e.entry] = shape;
  r.classes[e.entry] = cls;
  r.flags[e.entry] = flags;
  cache_entry_holder(heap, e) = holder;
}

std::uint8_t own_class_byte(Heap& heap, ShapeWord shape) {
  // A private shape can change its values class in place while its word stays the same, as a
  // delete does, so a class stored with the entry could go out of date. Class 0 records none.
  if (shape_is_private(heap, shape)) return 0;
  ElementArrayClass c = shape_values_class(heap, shape);
  return c == ElementArrayClass::EmptyIntrinsic ? 0 : static_cast<std::uint8_t>(c);
}

// Visits free entries as well, so callbacks test the shape for none. The link is read after a
// record's four callbacks, which may clear or rewrite entries.
template <class F>
void for_each_entry(Heap& heap, CacheHandle cache, F&& f) {
  for (CacheHandle at = cache; !at.is_none();) {
    for (std::uint32_t i = 0; i < 4; ++i) f(CacheEntryRef{at.raw(), i});
    at = heap.get(at.get()).next;
  }
}

// The prototype chain from `from`, stopping before an object whose
// prototype cannot be read without user code (a proxy).
std::vector<Object> collect_chain(Agent& agent, Object from) {
  std::vector<Object> chain;
  for (Object o = from; !o.is_none();) {
    TryResult<Object> next = object_try_get_prototype_of(agent, o);
    // The walk ends without an error, so the result may be only the lower part of the real chain.
    if (next.kind() != TryResult<Object>::Kind::Answer) break;
    chain.push_back(o);
    o = next.value();
  }
  return chain;
}

// Whether `target` lies on the prototype chain of objects of `shape`.
bool shape_inherits_from(Agent& agent, ShapeWord shape, Object target) {
  // The search starts at the prototype, so an object of this shape is not found as its own
  // ancestor. Where the chain cannot be read further the answer is false; entries are not recorded
  // across a proxy either.
  for (Object o = heap_shape(agent.heap, shape).prototype; !o.is_none();) {
    if (o == target) return true;
    TryResult<Object> next = object_try_get_prototype_of(agent, o);
    if (next.kind() != TryResult<Object>::Kind::Answer) return false;
    o = next.value();
  }
  return false;
}

// Orders by tag, then by handle. Sorting and the binary searches over holder chains must use this
// same order.
bool object_less(Object a, Object b) {
  if (a.tag() != b.tag()) return a.tag() < b.tag();
  return a.handle() < b.handle();
}

template <class T, class Less>
void sort_small(std::vector<T>& v, Less less) {
  // Short lists use insertion sort: with 3, 1, 2 the 1 moves before the 3, then the 2 goes between
  // them. Equal elements keep their order here but need not in std::sort; the callers' equal
  // elements are interchangeable.
  if (v.size() <= 20) {
    for (std::size_t i = 1; i < v.size(); ++i) {
      T x = v[i];
      std::size_t j = i;
      for (; j > 0 && less(x, v[j - 1]); --j) v[j] = v[j - 1];
      v[j] = x;
    }
  } else {
    std::sort(v.begin(), v.end(), less);
  }
}

// The shape words named by the entries of one cache chain.
std::vector<std::uint32_t> chain_shapes(Heap& heap, CacheHandle cache) {
  std::vector<std::uint32_t> words;
  for_each_entry(heap, cache, [&](CacheEntryRef e) {
    ShapeWord w = heap.get(e.record()).shapes[e.entry];
    if (!w.is_none()) words.push_back(w.bits());
  });
  return words;
}

// Of the shape words in `words`, those that are `shape` itself or whose
// prototype chain reaches `changed`: the entries that may depend on what
// `changed` held or inherited. Sorted, without repeats.
std::vector<std::uint32_t> dependent_shapes(Agent& agent, std::vector<std::uint32_t> words, Object changed,
                                            ShapeWord shape) {
  // std::unique drops only neighbouring repeats, so the sort must come first. It also leaves the
  // result ready for binary search, and a shape named by several entries has its prototype chain
  // walked just once.
  sort_small(words, std::less<std::uint32_t>());
  words.erase(std::unique(words.begin(), words.end()), words.end());
  std::vector<std::uint32_t> kept;
  for (std::uint32_t bits : words) {
    ShapeWord w = ShapeWord::from_bits(bits);
    if (w == shape || shape_inherits_from(agent, w, changed)) kept.push_back(bits);
  }
  return kept;
}

}  // namespace

PropertyLookupCacheHolders& cache_holders_of(Heap& heap, BaseIndex<PropertyLookupCacheRecord> record) {
  std::uint32_t slot = heap.slot_of(HeapKind::PropertyLookupCaches, record.raw());
  if (slot >= heap.cache_holders.size()) heap.fatal_handle(HeapKind::PropertyLookupCaches, record.raw());
  return heap.cache_holders[slot];
}

CacheHandle property_lookup_cache_find(Heap& heap, PropertyKey key) {
  return CacheHandle::from_raw(heap.cache_key_table.find(heap, key));
}

std::optional<PropertyKey> property_lookup_cache_key(Agent& agent, CacheHandle cache) {
  if (cache.is_none()) return std::nullopt;
  return agent.heap.cache_key_table.key_of(cache.raw());
}

// Finds the chain for a key or starts an empty one. A new chain goes into the key table as well as
// the front, because the front alone forgets keys as others arrive.
CacheHandle property_lookup_cache_for_key(Agent& agent, PropertyKey key) {
  Heap& heap = agent.heap;
  CacheHandle found = property_lookup_cache_existing(heap, key);
  if (!found.is_none()) return found;
  found = push_cache_record(heap);
  heap.cache_key_table.insert(heap, key, found.raw());
  front_put(heap, property_lookup_cache_front_slot(key), key, found);
  return found;
}

// Continues a lookup that missed front slot d. A hit in the partner slot is answered without
// swapping the two; a hit in the key table is moved to the front, and a miss leaves the front
// unchanged.
CacheHandle property_lookup_cache_existing_beyond_front(Heap& heap, PropertyKey key, std::uint32_t d) {
  if (heap.cache_front[d ^ 1u].key == key) return heap.cache_front[d ^ 1u].cache;
  CacheHandle found = property_lookup_cache_find(heap, key);
  if (!found.is_none()) front_put(heap, d, key, found);
  return found;
}

CacheEntryRef property_lookup_cache_probe_from(Heap& heap, CacheHandle cache, ShapeWord shape) {
  for (CacheHandle at = cache; !at.is_none();) {
    const CacheRecord& r = heap.get(at.get());
    // cache_record_entry_of gives a number below 4 for a match; otherwise the walk goes on to the
    // next record. The first match in the chain wins.
    if (std::uint32_t i = cache_record_entry_of(r, shape); i < 4) return CacheEntryRef{at.raw(), i};
    at = r.next;
  }
  return CacheEntryRef{};
}

void property_lookup_cache_insert_own(Agent& agent, CacheHandle cache, ShapeWord shape, std::uint32_t slot) {
  // The slot shares a 16-bit flags word with the marks for prototype and absent entries, and slots
  // from 8192 up are not recorded. Such properties simply miss each time.
  if (slot >= 8192 || cache.is_none()) return;
  Heap& heap = agent.heap;
  // The first answer for a shape stays.
  CacheEntryRef e = free_entry(heap, cache, shape, shape);
  if (!e.found()) return;
  write_entry(heap, e, shape, own_class_byte(heap, shape), static_cast<std::uint16_t>(slot), Object::none());
}

// Records that objects of `shape` find the key in `holder`. The objects from the shape's prototype
// up to the holder must have private shapes; the assertion checks this only in builds that keep
// assertions. An existing entry for the shape is not looked for, so callers should have missed
// first.
void property_lookup_cache_insert_prototype(Agent& agent, CacheHandle cache, ShapeWord shape, std::uint32_t slot,
                                            Object holder) {
  if (slot >= 8192 || cache.is_none()) return;
  assert(prototype_walk_is_private(agent, shape, holder) && "prototype hit recorded across a shared shape");
  write_entry(agent.heap, free_entry(agent.heap, cache, shape), shape, 0,
              static_cast<std::uint16_t>(slot | CacheRecord::kPrototype), holder);
}

// Records that the key is nowhere on the chain, which requires a private shape for every prototype
// up to the end.
void property_lookup_cache_insert_absent(Agent& agent, CacheHandle cache, ShapeWord shape) {
  if (cache.is_none()) return;
  assert(prototype_walk_is_private(agent, shape, Object::none()) && "absent entry recorded across a shared shape");
  write_entry(agent.heap, free_entry(agent.heap, cache, shape), shape, 0, CacheRecord::kAbsent, Object::none());
}

// Makes the shape's entry an own hit at `slot`, overwriting an entry that said something else,
// such as absent, or taking a free one.
void property_lookup_cache_replace_own(Agent& agent, CacheHandle cache, ShapeWord shape, std::uint32_t slot) {
  if (slot >= 8192 || cache.is_none()) return;
  Heap& heap = agent.heap;
  auto e = property_lookup_cache_probe(heap, cache, shape);
  std::uint8_t cls = own_class_byte(heap, shape);
  if (e.found()) {
    // The same own entry again (each object taking a shared transition):
    // nothing changes, so no cache memo is dropped.
    const CacheRecord& r = heap.get(e.record());
    // Flags equal to the bare slot number also prove that neither the prototype nor the absent
    // mark is set.
    if (r.flags[e.entry] == slot && r.classes[e.entry] == cls && cache_entry_holder(heap, e).is_none()) return;
  }
  write_entry(heap, e.found() ? e : free_entry(heap, cache, shape), shape, cls, static_cast<std::uint16_t>(slot), Object::none());
}

// True when the objects from the receiver's prototype up to and including `holder` have private
// shapes. With no holder the whole chain must pass. For a chain A then B and holder A, only A is
// examined; a holder that is not on the chain gives false.
bool prototype_walk_is_private(Agent& agent, ShapeWord receiver_shape, Object holder) {
  Heap& heap = agent.heap;
  for (Object o = heap_shape(heap, receiver_shape).prototype; !o.is_none();) {
    if (o.tag() == Tag::Proxy || o.tag() == Tag::Module) return false;
    std::optional<BaseIndex<ObjectRecord>> b = object_get_backing_object(agent, o);
    if (!b || !shape_is_private(heap, heap.get(*b).shape)) return false;
    if (o == holder) return true;
    o = object_internal_prototype(agent, o);
  }
  return holder.is_none();
}

// Reads a property through the cache for an object with ordinary storage. An own hit uses the
// class stored in the entry, an ordinary holder is read directly, and other holders go through
// cached_slot_read_value.
Value ordinary_cached_get(Agent& agent, BaseIndex<ObjectRecord> object, CacheHandle cache) {
  Heap& heap = agent.heap;
  std::uint32_t at = heap.slot_of(HeapKind::OrdinaryObjects, object.raw());
  if (cache.is_none() || at >= heap.objects.size()) return Value();
  auto e = property_lookup_cache_probe(heap, cache, heap.objects[at].shape);
  if (!e.found()) return Value();
  const CacheRecord& r = heap.get(e.record());
  std::uint16_t f = r.flags[e.entry];
  if ((f & CacheRecord::kAbsent) != 0) return Value::undefined();
  std::uint32_t slot = f & CacheRecord::kSlotMask;
  if ((f & CacheRecord::kPrototype) == 0) return plain_slot_read(heap, object, slot, r.classes[e.entry]);
  Object holder = cache_entry_holder(heap, e);
  if (holder.is_none()) return Value();
  if (holder.tag() == Tag::Object) return plain_slot_read(heap, BaseIndex<ObjectRecord>::from_raw(holder.handle()), slot, 0);
  return cached_slot_read_value(agent, holder, f);
}

Value cached_slot_read_value(Agent& agent, Object holder, std::uint16_t flags) {
  Heap& heap = agent.heap;
  // This index is meaningful only for the Object and Arguments tags; the branch below returns
  // before it is used for other kinds.
  BaseIndex<ObjectRecord> h = BaseIndex<ObjectRecord>::from_raw(holder.handle());
  if (holder.tag() != Tag::Object && holder.tag() != Tag::Arguments) {
    // A function's own properties a lookup found live in its backing object
    // (Function.prototype holds call, apply and bind): the slot is read
    // there. Holders of other kinds read through their kind's cached-slot
    // reader, which the internal-method layer provides; until then they miss.
    if (!is_function_tag(holder.tag()) || (flags & CacheRecord::kKindReader) != 0) return Value();
    std::optional<BaseIndex<ObjectRecord>> b = object_get_backing_object(agent, holder);
    return b ? plain_slot_read(heap, *b, flags & CacheRecord::kSlotMask, 0) : Value();
  }
  std::uint32_t slot = flags & CacheRecord::kSlotMask;
  // The slot is tested against the holder's present key count before it is read, so a position
  // past the end is a miss.
  if (slot >= heap_shape(heap, heap.get(h).shape).key_count) return Value();
  CachedSlotRead read = ordinary_read_cached_slot(heap, h, slot);
  // A getter would have to be called, which this read does not do, so the caller takes the full
  // path.
  if (!read.getter.is_none()) return Value();
  return read.value;
}

Value cached_property_get(Agent& agent, Object holder, std::uint16_t flags) {
  Heap& heap = agent.heap;
  std::uint32_t slot = flags & CacheRecord::kSlotMask;
  bool direct = (flags & CacheRecord::kKindReader) == 0 && (holder.tag() == Tag::Object || holder.tag() == Tag::Array);
  if (direct && holder.tag() == Tag::Array) {
    if (heap.slot_of(HeapKind::Arrays, holder.handle()) >= heap.arrays.size()) return Value();
    BackingSlot b = heap.get(BaseIndex<ArrayRecord>::from_raw(holder.handle())).backing;
    // An array without a backing object has no stored slot here, and the called function answers a
    // miss for the Array tag.
    if (b.is_none()) return cached_slot_read_value(agent, holder, flags);
    return plain_slot_read(heap, b.get(), slot, 0);
  }
  if (!direct) return cached_slot_read_value(agent, holder, flags);
  return plain_slot_read(heap, BaseIndex<ObjectRecord>::from_raw(holder.handle()), slot, 0);
}

// Cached read for objects of any kind. One with a backing object is read like an ordinary object;
// one without can only be answered from its prototypes or as absent, using the shape its kind
// stands for.
Value kind_cached_get(Agent& agent, Object object, PropertyKey key, CacheHandle cache) {
  Heap& heap = agent.heap;
  if (cache.is_none() || !key.is_string()) return Value();
  // Small-string bytes live in the value word: keep it alive here.
  const Value key_value = key.as_value();
  if (is_typed_array_tag(object.tag())) {
    std::string_view text = string_bytes(heap, key_value);
    if (text.empty()) return Value();
    char c = text[0];
    // On a typed array, numeric strings such as "12", "-0", "Infinity" and "NaN" are not looked up
    // on the prototype, so the cache must not answer for them. The first letter is a coarse test:
    // "Name" is turned away too and just takes the full path.
    if ((c >= '0' && c <= '9') || c == '-' || c == 'I' || c == 'N') return Value();
  }
  // lastIndex is an own property of every regular expression, so an answer cached from the
  // prototypes would be wrong for it.
  if (object.tag() == Tag::RegExp && string_bytes(heap, key_value) == "lastIndex") return Value();
  if (auto b = object_get_backing_object(agent, object)) return ordinary_cached_get(agent, *b, cache);
  // The memo serves kinds whose standing shape depends on the realm alone;
  // wrappers, errors and script and builtin functions pick it from their
  // record.
  bool by_record = object.tag() == Tag::PrimitiveObject || object.tag() == Tag::Error ||
                   object.tag() == Tag::ECMAScriptFunction || object.tag() == Tag::BuiltinFunction;
  ShapeWord shape;
  Heap::KindShapeMemo& memo = heap.kind_shape_memo;
  std::uint32_t realm = agent_current_realm(agent).raw();
  std::uint8_t kind = static_cast<std::uint8_t>(object.tag());
  // One memo entry serves all these kinds, so the tag, realm and collection epoch must all match
  // before its shape is reused.
  if (!by_record && memo.epoch == heap.collection_epoch && memo.realm == realm && memo.kind == kind && !memo.shape.is_none()) {
    shape = memo.shape;
  } else {
    shape = object_get_shape(agent, object);
    if (!by_record) memo = Heap::KindShapeMemo{heap.collection_epoch, realm, kind, shape};
  }
  auto e = property_lookup_cache_probe(heap, cache, shape);
  if (!e.found()) return Value();
  std::uint16_t f = heap.get(e.record()).flags[e.entry];
  if ((f & CacheRecord::kAbsent) != 0) return Value::undefined();
  if ((f & CacheRecord::kPrototype) != 0) {
    Object holder = cache_entry_holder(heap, e);
    if (!holder.is_none()) return cached_property_get(agent, holder, f);
  }
  // An own hit ends here as a miss, since an object without a backing object has no storage to
  // read the slot from.
  return Value();
}

namespace {

// Answers the handle of the script function that is the property's getter or setter, or 0 when the
// caller must use the full path. Builtin accessors, data properties and holders other than
// ordinary objects all give 0.
std::uint32_t cached_accessor_lookup(Agent& agent, CacheHandle cache, BaseIndex<ObjectRecord> object, bool getter) {
  Heap& heap = agent.heap;
  if (cache.is_none()) return 0;
  const ShapeWord shape = heap.get(object).shape;
  auto e = property_lookup_cache_probe(heap, cache, shape);
  if (!e.found()) return 0;
  // For getters the result is also noted by shape and cache, together with the cache epoch and the
  // property change counter, so that a change to either makes the note unusable.
  auto found = [&](std::uint32_t fn) {
    if (getter) {
      heap.getter_found_memo =
          Heap::GetterFoundMemo{heap.lookup_cache_epoch, heap.property_change_counter, shape, cache, fn};
    }
    return fn;
  };
  std::uint16_t f = heap.get(e.record()).flags[e.entry];
  if ((f & CacheRecord::kAbsent) != 0) return 0;
  BaseIndex<ObjectRecord> on = object;
  if ((f & CacheRecord::kPrototype) != 0) {
    Object holder = cache_entry_holder(heap, e);
    if (holder.tag() != Tag::Object || holder.handle() == 0) return 0;
    on = BaseIndex<ObjectRecord>::from_raw(holder.handle());
  }
  std::uint32_t slot = f & CacheRecord::kSlotMask;
  Heap::AccessorMemo& memo = getter ? heap.getter_memo : heap.setter_memo;
  // The memo belongs to a slot of a given object. The property change counter, which a delete
  // raises, and the collection epoch must be unchanged, because the same slot number could
  // otherwise belong to another property.
  if (memo.function != 0 && memo.epoch == heap.collection_epoch && memo.slot == slot &&
      memo.property_change_counter == heap.property_change_counter && memo.object == on.raw()) {
    return found(memo.function);
  }
  PropertyStorageRef ref = shape_keys(heap, on);
  if (slot >= ref.values.size() || !ref.descriptors) return 0;
  auto ed = ref.descriptors->find(slot);
  if (!ed) return 0;
  Value fn;
  if (getter && descriptor_has_getter(ed->kind)) fn = ed->first;
  if (!getter && descriptor_has_setter(ed->kind)) fn = ed->kind >= 20 ? ed->second : ed->first;
  // `fn` is still empty when the descriptor lacks the half asked for, and that case is turned away
  // here as well.
  if (fn.tag() != Tag::ECMAScriptFunction) return 0;
  memo = Heap::AccessorMemo{heap.collection_epoch, heap.property_change_counter, slot, on.raw(), fn.handle()};
  return found(fn.handle());
}

}  // namespace

std::uint32_t cached_getter_lookup(Agent& agent, CacheHandle cache, BaseIndex<ObjectRecord> object) {
  return cached_accessor_lookup(agent, cache, object, true);
}
std::uint32_t cached_setter_lookup(Agent& agent, CacheHandle cache, BaseIndex<ObjectRecord> object) {
  return cached_accessor_lookup(agent, cache, object, false);
}

// Tells whether an inherited hit is a writable data property, over which an assignment may create
// an own property. A read-only property or a setter on the prototype would forbid that, so those
// must give false.
bool cache_entry_shadows_writable_data(Heap& heap, CacheEntryRef e) {
  const std::uint16_t f = heap.get(e.record()).flags[e.entry];
  if ((f & (CacheRecord::kPrototype | CacheRecord::kAbsent | CacheRecord::kKindReader)) != CacheRecord::kPrototype) {
    return false;
  }
  const Object holder = cache_entry_holder(heap, e);
  if (holder.tag() != Tag::Object || holder.handle() == 0) return false;
  const std::uint32_t slot = f & CacheRecord::kSlotMask;
  const PropertyStorageRef ref = shape_keys(heap, BaseIndex<ObjectRecord>::from_raw(holder.handle()));
  if (slot >= ref.values.size()) return false;
  // Without a descriptor a slot is a plain data property, which is writable; the same holds below
  // when the slot has no entry in the set.
  if (ref.descriptors == nullptr) return true;
  const std::optional<ElementDescriptor> ed = ref.descriptors->find(slot);
  return !ed || descriptor_is_writable_data(ed->kind);
}

// Adds a key that the object does not have yet. False means that the object is not extensible, and
// a failed allocation comes back as the error.
AllocResult<bool> ordinary_cached_define(Agent& agent, PropertyKey key, Value value, CacheHandle cache,
                                         BaseIndex<ObjectRecord> object) {
  Heap& heap = agent.heap;
  const ShapeWord from = heap.get(object).shape;
  if (from.not_extensible()) return false;
  if (const Heap::AddTransitionMemo* memo = heap.add_transition_memo_find(from, cache);
      memo != nullptr && memo->key == key && !cache.is_none()) {
    // The add the memo saw before: the same tree child, whose cache entry
    // stands, so only the values grow.
    if (auto e = memo_add_append(heap, heap.get(object), *memo, value)) return *e;
    return true;
  }
  if (auto e = property_storage_define(agent, object, Object::make(Tag::Object, object.raw()), key, value,
                                       ElementDescriptor{})) {
    return *e;
  }
  ShapeWord shape = heap.get(object).shape;
  if (shape_is_private(heap, shape)) return true;
  // The added key is the last one of the new shape: going from three keys to four puts it in slot
  // 3. This must come before the memo is stored, because a cache write here would make a memo
  // holding the earlier epoch useless.
  property_lookup_cache_replace_own(agent, cache, shape, heap_shape(heap, shape).key_count - 1u);
  // A tree parent keeps its child for this key while both live: the next
  // add from `from` may take it straight away.
  if (!cache.is_none() && shape_sort(heap, from) != ShapeSort::Private && !(shape == from)) {
    // Only while the entry that let this add skip the chain stands: an
    // absent one, or a prototype's writable data property the add shadows
    // (trusted while no property changes its attributes or goes, too).
    const CacheEntryRef before = property_lookup_cache_probe(heap, cache, from);
    if (before.found()) {
      const bool absent = (heap.get(before.record()).flags[before.entry] & CacheRecord::kAbsent) != 0;
      if (absent || cache_entry_shadows_writable_data(heap, before)) {
        const ObjectShape& s = heap_shape(heap, from);
        heap.add_transition_memo_put(Heap::AddTransitionMemo{heap.lookup_cache_epoch, from, cache, shape, key,
                                                             s.key_count, s.values_class, !absent,
                                                             heap.property_change_counter});
      }
    }
  }
  return true;
}

// Tries the remembered add by growing the values in place. On false the record is untouched and
// the caller has to add the property another way. On success shape and values index are replaced
// together, so the key count and the stored values agree.
bool memo_add_grown(Heap& heap, std::uint32_t at, const Heap::AddTransitionMemo& memo, Value stored) {
  ObjectRecord& r = heap.objects[at];
  ElementsVector v{memo.slot, r.values, memo.from_class, true};
  if (!elements_grow_small_flat(heap.elements, v, stored)) return false;
  heap.charge(8);
  heap.object_values_moving(at);
  r = ObjectRecord{memo.to, v.index};
  return true;
}

// The remembered add through the general push. A failed push returns before the record changes,
// leaving the object without the key; no error means success.
AllocStatus memo_add_append(Heap& heap, ObjectRecord& record, const Heap::AddTransitionMemo& memo, Value value) {
  ElementsVector values{memo.slot, record.values, memo.from_class, true};
  if (auto e = elements_push(values, heap.elements, value, std::nullopt)) return e;
  heap.charge(8);
  // The slot number comes from the record's address, so `record` must be an element of
  // heap.objects and not a copy.
  heap.object_values_moving(static_cast<std::uint32_t>(&record - heap.objects.data()));
  record = ObjectRecord{memo.to, values.index};
  return std::nullopt;
}

// Repairs the key's cache after `changed`, whose shape is `shape`, gained the key at `slot`.
void property_lookup_caches_update_for_key(Agent& agent, Object changed, ShapeWord shape, PropertyKey key,
                                           std::uint32_t slot) {
  Heap& heap = agent.heap;
  // Raised even when the key has no cache, since other memos, such as the construct memo, test
  // this counter too.
  ++heap.layout_change_counter;
  CacheHandle cache = property_lookup_cache_find(heap, key);
  if (cache.is_none()) return;
  std::vector<Object> chain = collect_chain(agent, heap_shape(heap, shape).prototype);
  sort_small(chain, object_less);
  std::vector<std::uint32_t> affected = dependent_shapes(agent, chain_shapes(heap, cache), changed, shape);
  if (affected.empty()) return;
  for_each_entry(heap, cache, [&](CacheEntryRef e) {
    ShapeWord w = heap.get(e.record()).shapes[e.entry];
    if (w.is_none() || !std::binary_search(affected.begin(), affected.end(), w.bits())) return;
    std::uint16_t f = heap.get(e.record()).flags[e.entry];
    bool rewrite = (f & CacheRecord::kAbsent) != 0;
    if (!rewrite && (f & CacheRecord::kPrototype) != 0) {
      // A hit is now shadowed only if its holder lies above `changed`. With a receiver inheriting
      // from A and A from B, a hit on B is redirected when A gains the key, but a hit on A stays
      // when B gains it.
      rewrite = std::binary_search(chain.begin(), chain.end(), cache_entry_holder(heap, e), object_less);
    }
    if (!rewrite) return;
    if (slot > 8191) {
      clear_entry(heap, e);
    } else if (w == shape) {
      // Objects of the changed shape itself now own the key; for the other dependent shapes
      // `changed` becomes the holder.
      write_entry(heap, e, w, 0, static_cast<std::uint16_t>(slot), Object::none());
    } else {
      write_entry(heap, e, w, 0, static_cast<std::uint16_t>(slot | CacheRecord::kPrototype), changed);
    }
  });
}

void property_lookup_caches_invalidate_for_prototype(Agent& agent, Object changed, ShapeWord shape,
                                                     Object old_prototype, Object new_prototype) {
  Heap& heap = agent.heap;
  if (heap.layout_change_counter == ~std::uint64_t(0)) fatal_arithmetic_overflow();
  ++heap.layout_change_counter;
  std::vector<Object> chain = collect_chain(agent, old_prototype);
  sort_small(chain, object_less);
  std::size_t records = heap.caches.size();
  if (heap.cache_holders.size() != records) engine_fatal("PropertyLookupCache index out of bounds");
  // Whether a shape's chain reaches `changed`, worked out once per shape:
  // 0 not yet known, 1 it does, 2 it does not.
  std::vector<std::uint8_t> reaches(heap.object_shapes.size(), 0);
  auto depends = [&](ShapeWord w) {
    if (w == shape) return true;
    std::uint32_t slot = heap.slot_of(HeapKind::ObjectShapes, w.index());
    if (slot >= reaches.size()) heap.fatal_handle(HeapKind::ObjectShapes, w.index());
    if (reaches[slot] == 0) reaches[slot] = shape_inherits_from(agent, w, changed) ? 1 : 2;
    return reaches[slot] == 1;
  };
  const bool to_null = new_prototype.is_none();
  for (std::size_t n = 0; n < records; ++n) {
    CacheRecord& r = heap.caches[n];
    Object* holders = heap.cache_holders[n].holders;
    for (std::uint32_t i = 0; i < 4; ++i) {
      if (r.shapes[i].is_none() || !depends(r.shapes[i])) continue;
      // Every answer found above `changed` is stale once it has a new
      // prototype object; with a null prototype the old chain's hits become
      // absent entries and the rest stays true.
      bool above = (r.flags[i] & (CacheRecord::kPrototype | CacheRecord::kAbsent)) != 0;
      bool from_old_chain =
          !holders[i].is_none() && std::binary_search(chain.begin(), chain.end(), holders[i], object_less);
      if (!to_null && (above || from_old_chain)) {
        clear_slot(heap, r, holders[i], i);
      } else if (to_null && from_old_chain) {
        // The entry is changed directly, without write_entry: its shape is already in the name
        // filter and it no longer has a holder to add.
        heap.lookup_caches_changed();
        r.flags[i] = CacheRecord::kAbsent;
        r.classes[i] = 0;
        holders[i] = Object::none();
      }
    }
  }
}

// Drops the inherited and absent answers for one key in shapes that are `shape` or inherit from
// `changed`. Own hits are left in place.
void property_lookup_caches_forget_key(Agent& agent, Object changed, ShapeWord shape, PropertyKey key) {
  Heap& heap = agent.heap;
  CacheHandle cache = property_lookup_cache_find(heap, key);
  if (cache.is_none()) return;
  std::vector<std::uint32_t> affected = dependent_shapes(agent, chain_shapes(heap, cache), changed, shape);
  if (affected.empty()) return;
  ++heap.layout_change_counter;
  for_each_entry(heap, cache, [&](CacheEntryRef e) {
    const CacheRecord& r = heap.get(e.record());
    ShapeWord w = r.shapes[e.entry];
    if (w.is_none() || !std::binary_search(affected.begin(), affected.end(), w.bits())) return;
    if ((r.flags[e.entry] & (CacheRecord::kPrototype | CacheRecord::kAbsent)) != 0) clear_entry(heap, e);
  });
}

// Clears the entries that name a slot at or after first_slot in the given shape or owner. With
// first_slot 2, an own hit in slot 1 stays and hits in slots 2 and 3 go. whole_shape drops every
// entry of the shape, whatever its slot.
void property_lookup_caches_clear_moved_slots(Heap& heap, ShapeWord shape, Object owner, std::uint32_t first_slot,
                                              bool whole_shape) {
  std::size_t records = heap.caches.size();
  if (heap.cache_holders.size() != records) engine_fatal("PropertyLookupCache index out of bounds");
  // No entry names the shape or has the owner as its holder: nothing moved
  // is cached.
  const Heap::CacheNameFilter& filter = current_name_filter(heap);
  if (!filter_has(filter, filter_bit_of_shape(shape)) && !filter_has(filter, filter_bit_of_holder(owner))) return;
  for (std::size_t n = 0; n < records; ++n) {
    CacheRecord& r = heap.caches[n];
    Object* holders = heap.cache_holders[n].holders;
    for (std::uint32_t i = 0; i < 4; ++i) {
      std::uint16_t f = r.flags[i];
      if (r.shapes[i].is_none()) continue;
      bool mine = r.shapes[i] == shape;
      if (!(mine && whole_shape)) {
        // An absent entry names no slot, so moving slots does not affect it.
        if ((f & CacheRecord::kAbsent) != 0 || (f & CacheRecord::kSlotMask) < first_slot) continue;
        if (!mine && !(holders[i] == owner)) continue;
      }
      clear_slot(heap, r, holders[i], i);
    }
  }
}

// Gives a number that stays the same while the observation does and goes up when it differs. A
// stored class of kNoElementArrayClass means that nothing usable is stored, so the comparison
// fails.
std::uint32_t change_stamp_update(ChangeStamp& s, const ChangeStampObservation& o) {
  const ChangeStampObservation& c = s.stored;
  if (c.cls != kNoElementArrayClass && c.word == o.word && std::equal(c.words, c.words + 4, o.words) &&
      c.extra == o.extra && c.cls == o.cls) {
    return s.stamp;
  }
  std::uint32_t old = s.stamp;
  // The stamp stops at 0xFFFFFFFF instead of wrapping to 0 and repeating old values. On the step
  // from 0xFFFFFFFE, and on each later call, the stored class is erased, so no observation counts
  // as unchanged from then on.
  if (s.stamp != 0xFFFFFFFFu) ++s.stamp;
  s.stored = o;
  if (old >= 0xFFFFFFFEu) s.stored.cls = kNoElementArrayClass;
  return s.stamp;
}

// Walks the receiver and its prototypes for the key. Objects without a backing object are passed
// over, and a proxy ends the walk with an empty result.
ChainLookup property_lookup_with_cache(Agent& agent, Object receiver, PropertyKey key, CacheHandle cache) {
  Heap& heap = agent.heap;
  ShapeWord shape = object_get_shape(agent, receiver);
  bool fill = !cache.is_none() && !property_lookup_cache_probe(heap, cache, shape).found();
  // The fill is left on the heap for the search below to complete when it finds the property. It
  // uses the receiver's shape as it was before the walk.
  if (fill) heap.pending_fill = Heap::PendingCacheFill{receiver.value(), key, cache, shape};
  ++heap.lookup_depth;
  ChainLookup result;
  bool reached_end = true;
  for (Object o = receiver; !o.is_none();) {
    if (o.tag() == Tag::Proxy) {
      reached_end = false;
      break;
    }
    if (auto b = object_get_backing_object(agent, o)) {
      if (auto d = ordinary_find_own_property(agent, o, *b, key, cache)) {
        result = ChainLookup{d, o};
        reached_end = false;
        break;
      }
    }
    o = object_internal_prototype(agent, o);
  }
  // A fill the walk did not consume ends here: at the end of the chain as
  // an absent entry, behind a proxy as nothing.
  if (!heap.pending_fill.receiver.is_empty()) {
    heap.pending_fill = Heap::PendingCacheFill{};
    // Absence is recorded only if the walk reached the end of the chain and every prototype has a
    // private shape; stopping at a proxy proves nothing about the key.
    if (reached_end && prototype_walk_is_private(agent, shape, Object::none())) {
      property_lookup_cache_insert_absent(agent, cache, shape);
    }
  }
  --heap.lookup_depth;
  assert(heap.lookup_depth != 0 || heap.pending_fill.receiver.is_empty());
  return result;
}

}  // namespace kelvo
