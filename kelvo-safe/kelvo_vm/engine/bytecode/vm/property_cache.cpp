#include "kelvo-safe/kelvo_vm/engine/bytecode/vm/property_cache.h"

#include "kelvo-safe/kelvo_vm/ecmascript/abstract_operations/fast_paths.h"
#include "kelvo-safe/kelvo_vm/ecmascript/abstract_operations/type_conversion.h"
#include "kelvo-safe/kelvo_vm/ecmascript/builtins/arguments.h"
#include "kelvo-safe/kelvo_vm/ecmascript/builtins/array/array_guards.h"
#include "kelvo-safe/kelvo_vm/ecmascript/builtins/ordinary/delete.h"
#include "kelvo-safe/kelvo_vm/ecmascript/builtins/ordinary/property_storage.h"
#include "kelvo-safe/kelvo_vm/ecmascript/builtins/ordinary/shape.h"
#include "kelvo-safe/kelvo_vm/ecmascript/builtins/regexp/execution.h"
#include "kelvo-safe/kelvo_vm/ecmascript/builtins/regexp/regexp_object.h"
#include "kelvo-safe/kelvo_vm/ecmascript/builtins/regexp/support.h"
#include "kelvo-safe/kelvo_vm/ecmascript/types/language/number.h"
#include "kelvo-safe/kelvo_vm/ecmascript/types/language/object/backing.h"
#include "kelvo-safe/kelvo_vm/ecmascript/types/language/object/internal_methods.h"
#include "kelvo-safe/kelvo_vm/ecmascript/types/language/object/intrinsics.h"
#include "kelvo-safe/kelvo_vm/ecmascript/types/language/object/slots.h"
#include "kelvo-safe/kelvo_vm/ecmascript/types/language/property_key.h"
#include "kelvo-safe/kelvo_vm/ecmascript/types/language/string.h"
#include "kelvo-safe/kelvo_vm/engine/bytecode/vm/vm.h"
#include "kelvo-safe/kelvo_vm/heap/builtin_strings.h"

namespace kelvo {

namespace {

using CacheRecord = PropertyLookupCacheRecord;

Object object_of(Value v) { return Object::make(v.tag(), v.handle()); }

// The running realm's prototype for a number or string primitive.
Object primitive_prototype(Agent& agent, bool number) {
  return realm_intrinsic_default_prototype(
      agent.heap.get(agent_current_realm(agent)).intrinsics,
      number ? PrototypeIntrinsicId::NumberPrototype : PrototypeIntrinsicId::StringPrototype);
}

// Where a key lies on the prototype chain of an ordinary object, past the
// object itself, walked while the chain holds ordinary objects alone: on a
// prototype (its record and slot), nowhere, or unknown (another kind on the
// chain, or a chain deeper than eight).
struct ChainKey {
  enum class Where : std::uint8_t { Found, Absent, Unknown };
  Where where = Where::Unknown;
  BaseIndex<ObjectRecord> holder = BaseIndex<ObjectRecord>::from_raw(0);
  std::uint32_t slot = 0;
};
ChainKey ordinary_chain_find(Heap& heap, BaseIndex<ObjectRecord> o, PropertyKey k) {
  Object p = ordinary_shape_prototype(heap, o);
  for (int depth = 0;; ++depth) {
    if (p.is_none()) return ChainKey{ChainKey::Where::Absent};
    if (depth == 8 || p.tag() != Tag::Object) return ChainKey{};
    const BaseIndex<ObjectRecord> r = BaseIndex<ObjectRecord>::from_raw(p.handle());
    const KeyPosition at = shape_find_key(heap, r, k);
    if (at.found) return ChainKey{ChainKey::Where::Found, r, at.position};
    p = ordinary_shape_prototype(heap, r);
  }
}

// Notes in the heap's absent-key memo that the key whose value word is
// `key` is on no object of the chain of the ordinary object `o`, which the
// caller found so: kept only when every prototype of the chain is an
// ordinary object with a private shape (see Heap::AbsentKeyMemo).
void absent_key_note(Heap& heap, BaseIndex<ObjectRecord> o, std::uint64_t key) {
  const ShapeWord shape = heap.get(o).shape;
  Object p = heap_shape(heap, shape).prototype;
  for (int depth = 0; !p.is_none(); ++depth) {
    if (depth == 8 || p.tag() != Tag::Object) return;
    const BaseIndex<ObjectRecord> r = BaseIndex<ObjectRecord>::from_raw(p.handle());
    if (!shape_is_private(heap, heap.get(r).shape)) return;
    p = ordinary_shape_prototype(heap, r);
  }
  heap.absent_key_memos[Heap::absent_key_memo_index(shape.bits(), key)] =
      Heap::AbsentKeyMemo{heap.absent_key_epoch, key, shape.bits()};
}

// Whether the memo knows the key of value word `key` to be on no object of
// the chain of the ordinary object `o`.
[[gnu::always_inline]] inline bool absent_key_known(Heap& heap, BaseIndex<ObjectRecord> o, std::uint64_t key) {
  // Until a stress collection moves handles, the record is found as the
  // read memos find it, with one bound test.
  const ObjectRecord* r;
  if (!heap.handles_moved && memo_object_record(heap, Value::heap(Tag::Object, o.raw()), r)) [[likely]] {
    return heap.absent_key_memo_has(r->shape.bits(), key);
  }
  return heap.absent_key_memo_has(heap.get(o).shape.bits(), key);
}

// `k`, which the object of storage record `record` lacks, read from its
// prototypes while they are ordinary objects: as `storage_chain_read`
// answers. Out of line, so that the own read keeps its short path.
[[gnu::noinline]] Value inherited_chain_read(Heap& heap, BaseIndex<ObjectRecord> record, PropertyKey k,
                                             std::optional<std::uint64_t> key) {
  const ChainKey on_chain = ordinary_chain_find(heap, record, k);
  if (on_chain.where == ChainKey::Where::Absent) {
    if (key) absent_key_note(heap, record, *key);
    return Value::undefined();
  }
  if (on_chain.where == ChainKey::Where::Found) return plain_slot_read(heap, on_chain.holder, on_chain.slot, 0);
  return Value();
}

// `k` read from an object's storage record and then from its prototypes
// while they are ordinary objects: an own or inherited plain data value,
// undefined where no object of the chain has the key, or the empty word
// where the general read must answer (an accessor, another kind). With
// `key`, the key's value word, an absent answer is noted in the absent-key
// memo, which the callers ask first (one probe, where the key lists of the
// object and its prototypes take a search each).
[[gnu::always_inline]] inline Value storage_chain_read(Heap& heap, BaseIndex<ObjectRecord> record, PropertyKey k,
                                                       std::optional<std::uint64_t> key = std::nullopt) {
  const KeyPosition at = shape_find_key(heap, record, k);
  if (at.found) return plain_slot_read(heap, record, at.position, 0);
  return inherited_chain_read(heap, record, k, key);
}

// An index past the end of a string primitive (`index`, an Integer),
// read from the running realm's String.prototype (a wrapper of the empty
// string, whose own keys and prototype its storage record holds) and on:
// undefined unless some prototype has the index; the empty word where the
// general read decides. A chain found to lack the index is noted in the
// absent-key memo under the storage record's shape.
Value string_prototype_chain_read(Agent& agent, Value index) {
  Heap& heap = agent.heap;
  const Object prototype = primitive_prototype(agent, false);
  if (prototype.tag() != Tag::PrimitiveObject) return Value();
  const PrimitiveObjectRecord& r = heap.get(BaseIndex<PrimitiveObjectRecord>::from_raw(prototype.handle()));
  if (r.backing.is_none() || !r.value.is_string() || string_utf16_len(heap, r.value) != 0) return Value();
  const BaseIndex<ObjectRecord> b = r.backing.get();
  if (absent_key_known(heap, b, index.bits())) return Value::undefined();
  return storage_chain_read(heap, b, PropertyKey::integer(index.int_payload()), index.bits());
}

// A String or non-negative Integer key read on a boolean or number
// primitive: from the running realm's Boolean.prototype or Number.prototype
// (a wrapper with no own keys but its storage record's) and on, as
// string_prototype_chain_read reads; undefined where the chain lacks the
// key (a table of flags read with `true` in place of the table, say), the
// empty word where the general read decides (an accessor, with the
// primitive as its receiver, or another kind on the chain).
[[gnu::noinline]] Value wrapper_prototype_chain_read(Agent& agent, Value base, Value key) {
  Heap& heap = agent.heap;
  const Object prototype = primitive_prototype(agent, base);
  if (prototype.tag() != Tag::PrimitiveObject) return Value();
  const PrimitiveObjectRecord& r = heap.get(BaseIndex<PrimitiveObjectRecord>::from_raw(prototype.handle()));
  if (r.backing.is_none() || (r.value.tag() != Tag::Boolean && !r.value.is_number())) return Value();
  const BaseIndex<ObjectRecord> b = r.backing.get();
  if (absent_key_known(heap, b, key.bits())) return Value::undefined();
  return storage_chain_read(heap, b, value_to_property_key(heap, key), key.bits());
}

// The cached read of an object through its backing ordinary object.
Value backing_cached_get(Agent& agent, Object o, CacheHandle cache) {
  std::optional<BaseIndex<ObjectRecord>> b = object_get_backing_object(agent, o);
  return b ? ordinary_cached_get(agent, *b, cache) : Value();
}

// A prototype entry's slot on its holder: ordinary objects and arrays
// directly, other kinds through their backing object's storage (the slot
// the lookup recorded); a kind's own special property misses.
Value holder_slot_read(Agent& agent, Object holder, std::uint16_t flags) {
  if (holder.tag() == Tag::Object || holder.tag() == Tag::Array) return cached_property_get(agent, holder, flags);
  if (holder.tag() == Tag::Proxy || holder.tag() == Tag::Module || (flags & CacheRecord::kKindReader) != 0) {
    return Value();
  }
  if (!object_get_backing_object(agent, holder)) return Value();
  CachedSlotAnswer r = object_read_cached_slot(agent, holder, flags);
  return r.kind == CachedSlotAnswer::Kind::Value ? r.value : Value();
}

// The chain walk for a shape that no own storage stands behind: an absent
// entry is undefined, a prototype entry is read from its holder, and an
// own entry misses (the kind's record answers its own keys).
Value inherited_cached_get(Agent& agent, ShapeWord shape, CacheHandle cache) {
  Heap& heap = agent.heap;
  CacheEntryRef e = property_lookup_cache_probe(heap, cache, shape);
  if (!e.found()) return Value();
  const std::uint16_t f = heap.get(e.record()).flags[e.entry];
  if ((f & CacheRecord::kAbsent) != 0) return Value::undefined();
  if ((f & CacheRecord::kPrototype) == 0) return Value();
  Object holder = cache_entry_holder(heap, e);
  return holder.is_none() ? Value() : holder_slot_read(agent, holder, f);
}

// Fills the array memo of `site` from the prototype entry (`flags`, holder
// `holder`) that answered a read of `array`, when the array has no backing
// object, the holder's slot is in an ordinary record and the memo is empty
// and not turned off.
void array_prototype_memo_fill(Agent& agent, LookupCacheSite& site, Object array, Object holder, std::uint16_t flags) {
  Heap& heap = agent.heap;
  if (agent.array_direct_paths_disabled || site.table == nullptr || (flags & CacheRecord::kKindReader) != 0) return;
  if ((site.memo_off != 0 && site.memo_off != kArrayPrototypeSite) || !site.memo.shape.is_none() ||
      site.memo.slot_bytes != 0) {
    return;
  }
  if (!heap.get(BaseIndex<ArrayRecord>::from_raw(array.handle())).backing.is_none()) return;
  std::uint32_t record = 0;
  if (holder.tag() == Tag::Object) {
    record = holder.handle();
  } else if (holder.tag() == Tag::Array) {
    if (heap.slot_of(HeapKind::Arrays, holder.handle()) >= heap.arrays.size()) return;
    const BackingSlot b = heap.get(BaseIndex<ArrayRecord>::from_raw(holder.handle())).backing;
    if (b.is_none()) return;
    record = b.get().raw();
  }
  if (record == 0) return;
  // As for an ordinary memo: a site outside its table's buffer is never filled.
  const std::optional<std::uint32_t> index = memo_site_index(site);
  if (!index) return;
  site.memo_off = kArrayPrototypeSite;
  site.memo.slot_bytes = (std::uint64_t{record} << 16) | (flags & CacheRecord::kSlotMask);
  heap.read_memo_filled(*site.table, *index);
}

Value array_cached_get(Agent& agent, Value base, PropertyKey key, CacheHandle cache, LookupCacheSite* site = nullptr) {
  Heap& heap = agent.heap;
  if (heap.slot_of(HeapKind::Arrays, base.handle()) >= heap.arrays.size()) [[unlikely]] {
    engine_fatal("Invalid Array reference");
  }
  if (key == kLengthKey) {
    return Value::integer(heap.get(BaseIndex<ArrayRecord>::from_raw(base.handle())).elements.length);
  }
  // An array-index key, which no cache entry answers: the element, as the
  // expression-key read gives it (a hole or an accessor misses).
  if (array_index_of(key)) return expression_key_hot_read(agent, base, key.as_value());
  Object array = object_of(base);
  CacheEntryRef e = property_lookup_cache_probe(heap, cache, object_get_shape(agent, array));
  if (!e.found()) return Value();
  const std::uint16_t f = heap.get(e.record()).flags[e.entry];
  if ((f & CacheRecord::kAbsent) != 0) return Value::undefined();
  if ((f & CacheRecord::kPrototype) == 0) return cached_property_get(agent, array, f);
  Object holder = cache_entry_holder(heap, e);
  if (holder.is_none()) return Value();
  Value v = holder_slot_read(agent, holder, f);
  if (site != nullptr && !v.is_empty()) array_prototype_memo_fill(agent, *site, array, holder, f);
  return v;
}

// A string method's slot on the backing object of %String.prototype%
// through the memo entry of its read's cache: the slot's value while the
// entry is trusted and the object keeps the shape and values index it had,
// else the empty word (the cache then answers as before).
Value string_method_memo_read(Heap& heap, const Heap::StringMethodMemo& e, std::uint32_t backing, CacheHandle cache) {
  if (e.epoch != heap.lookup_cache_epoch || !(e.cache == cache) || e.backing != backing) return Value();
  const std::uint32_t at = heap.slot_of(HeapKind::OrdinaryObjects, backing);
  if (at >= heap.objects.size()) [[unlikely]] return Value();
  const ObjectRecord r = heap.objects[at];
  if (!(r.shape == e.shape) || r.values != e.values) return Value();
  return elements_try_get(heap.elements, e.cls, e.values, e.slot);
}

// Fills the memo entry from the cache's own entry for the backing object's
// shape, the one its read just answered from; no entry of another form is
// kept (an absent or a prototype entry, a kind reader's).
void string_method_memo_fill(Heap& heap, Heap::StringMethodMemo& e, std::uint32_t backing, CacheHandle cache) {
  const std::uint32_t at = heap.slot_of(HeapKind::OrdinaryObjects, backing);
  if (at >= heap.objects.size()) return;
  const ObjectRecord r = heap.objects[at];
  const CacheEntryRef ref = property_lookup_cache_probe(heap, cache, r.shape);
  if (!ref.found()) return;
  const CacheRecord& c = heap.get(ref.record());
  const std::uint16_t f = c.flags[ref.entry];
  if ((f & ~CacheRecord::kSlotMask) != 0) return;
  const std::uint8_t cls = c.classes[ref.entry];
  ElementArrayClass k;
  if (static_cast<std::uint8_t>(cls - 2u) <= 10u) {
    k = static_cast<ElementArrayClass>(cls);
  } else if (cls == 0) {
    // The shape's values class, as a plain slot read takes it.
    const ObjectShape& shape = heap_shape(heap, r.shape);
    if (f >= shape.key_count) return;
    k = shape.values_class;
  } else {
    return;
  }
  e = Heap::StringMethodMemo{heap.lookup_cache_epoch, cache, r.shape, backing, r.values, f, k};
}

// The rest of a cached read on a string primitive: a length not known yet,
// an index, a method read whose memo entry misses. Out of line, so that the
// usual answers below stay small.
[[gnu::noinline]] Value string_cached_get_rest(Agent& agent, Value base, PropertyKey key, CacheHandle cache) {
  if (key == kLengthKey) {
    std::uint64_t n = string_utf16_len(agent.heap, base);
    return n <= static_cast<std::uint64_t>(kMaxSafeInteger) ? Value::integer(static_cast<std::int64_t>(n)) : Value();
  }
  // An index inside the string is its code unit; one past it misses.
  if (array_index_of(key)) return expression_key_hot_read(agent, base, key.as_value());
  Heap& heap = agent.heap;
  Heap::StringPrototypeMemo& m = heap.string_prototype_memo;
  const std::uint32_t realm = agent_current_realm(agent).raw();
  if (m.epoch != heap.collection_epoch || m.realm != realm) {
    std::optional<BaseIndex<ObjectRecord>> b = object_get_backing_object(agent, primitive_prototype(agent, false));
    if (!b) return Value();
    m = Heap::StringPrototypeMemo{heap.collection_epoch, realm, b->raw()};
  }
  const bool memo_on = !agent.string_shortcuts_disabled;
  Heap::StringMethodMemo& memo = heap.string_method_memos[cache.raw() & (heap.string_method_memos.size() - 1)];
  if (memo_on) {
    if (Value v = string_method_memo_read(heap, memo, m.backing, cache); !v.is_empty()) return v;
  }
  // The backing object's entries read as an ordinary object's, as for a
  // function's own properties.
  Value out;
  if (!hot_ordinary_cached_read(heap, Value::heap(Tag::Object, m.backing), cache, out)) {
    out = ordinary_cached_get(agent, BaseIndex<ObjectRecord>::from_raw(m.backing), cache);
  }
  if (memo_on && !out.is_empty()) string_method_memo_fill(heap, memo, m.backing, cache);
  return out;
}

// A method read on a string primitive that its memo entry answers, else the
// rest. Out of line, so that a length read keeps a short entry.
[[gnu::noinline]] Value string_method_cached_get(Agent& agent, Value base, PropertyKey key, CacheHandle cache) {
  Heap& heap = agent.heap;
  // The memo entry's own cache first: an entry is filled only for a read
  // by a key that is no index (each cache serves one key), so a match needs
  // no index test of the key.
  const Heap::StringMethodMemo& memo = heap.string_method_memos[cache.raw() & (heap.string_method_memos.size() - 1)];
  const Heap::StringPrototypeMemo& m = heap.string_prototype_memo;
  if (memo.cache == cache && m.epoch == heap.collection_epoch && !agent.string_shortcuts_disabled &&
      !agent.execution_contexts.empty() &&
      m.realm == agent.execution_contexts[agent.execution_contexts.size() - 1].realm.raw()) {
    if (Value v = string_method_memo_read(heap, memo, m.backing, cache); !v.is_empty()) return v;
  }
  return string_cached_get_rest(agent, base, key, cache);
}

// A string's length when its record already knows it, and a method read that
// its memo entry answers; everything else goes to the rest.
[[gnu::always_inline]] inline Value string_cached_get(Agent& agent, Value base, PropertyKey key, CacheHandle cache) {
  Heap& heap = agent.heap;
  if (key == kLengthKey) {
    if (base.tag() == Tag::SmallString) return Value::integer(static_cast<std::int64_t>(base.small_string_value().utf16_len()));
    const std::uint32_t at = heap.slot_of(HeapKind::HeapStrings, base.handle());
    if (at < heap.strings.size()) [[likely]] {
      const StringRecord& r = heap.strings[at];
      // A record's UTF-16 length stays below 2^53 (its bytes are fewer).
      if (r.kind() == StringRecord::Text::Shared) return Value::integer(static_cast<std::int64_t>(r.slice()->utf16_length));
      if (r.cell.set) {
        return Value::integer(static_cast<std::int64_t>(r.cell.entries ? r.cell.utf16_len : r.byte_len()));
      }
    }
    return string_cached_get_rest(agent, base, key, cache);
  }
  return string_method_cached_get(agent, base, key, cache);
}

Value function_cached_get(Agent& agent, Value base, PropertyKey key, CacheHandle cache) {
  Object f = object_of(base);
  if (std::optional<BaseIndex<ObjectRecord>> b = object_get_backing_object(agent, f)) {
    // Its own properties live in its backing object, whose entries read as
    // an ordinary object's (a method such as Object.keys, or call and apply
    // found on Function.prototype's backing object).
    Value out;
    if (hot_ordinary_cached_read(agent.heap, Value::heap(Tag::Object, b->raw()), cache, out)) return out;
    return ordinary_cached_get(agent, *b, cache);
  }
  // The function record answers these two itself.
  if (key == kLengthKey || key == kNameKey) return Value();
  return inherited_cached_get(agent, object_get_shape(agent, f), cache);
}

bool is_cached_function_kind(Tag t) {
  return t == Tag::BoundFunction || t == Tag::BuiltinFunction || t == Tag::ECMAScriptFunction ||
         t == Tag::BuiltinConstructorFunction || t == Tag::BuiltinPromiseResolvingFunction;
}

// The kinds whose cached reads go through the object model's per-kind
// reader; every other kind misses.
bool kind_reader_serves(Tag t) {
  if (is_typed_array_tag(t)) return true;
  switch (t) {
    case Tag::Date:
    case Tag::Map:
    case Tag::Promise:
    case Tag::RegExp:
    case Tag::Set:
    case Tag::WeakMap:
    case Tag::WeakRef:
    case Tag::WeakSet:
    case Tag::ArrayBuffer:
    case Tag::DataView:
    case Tag::ArrayIterator:
    case Tag::SetIterator:
    case Tag::MapIterator:
    case Tag::Generator:
      return true;
    default:
      return false;
  }
}

}  // namespace

Value object_cached_get(Agent& agent, Object o, CacheHandle cache) {
  if (std::optional<BaseIndex<ObjectRecord>> b = object_get_backing_object(agent, o)) {
    return ordinary_cached_get(agent, *b, cache);
  }
  return inherited_cached_get(agent, object_get_shape(agent, o), cache);
}

Value cached_property_read(Agent& agent, Value base, PropertyKey key, CacheHandle cache) {
  switch (base.tag()) {
    case Tag::Object:
    case Tag::Arguments:
      return ordinary_cached_get(agent, BaseIndex<ObjectRecord>::from_raw(base.handle()), cache);
    case Tag::Array:
      return array_cached_get(agent, base, key, cache);
    case Tag::Number:
    case Tag::Integer:
    case Tag::SmallF64:
      return backing_cached_get(agent, primitive_prototype(agent, true), cache);
    case Tag::String:
    case Tag::SmallString:
      return string_cached_get(agent, base, key, cache);
    case Tag::BoundFunction:
    case Tag::BuiltinFunction:
    case Tag::ECMAScriptFunction:
    case Tag::BuiltinConstructorFunction:
    case Tag::BuiltinPromiseResolvingFunction:
      return function_cached_get(agent, base, key, cache);
    default:
      // Typed arrays answer "length" through the kind reader until their
      // length routine has a memo of its own.
      if (base.is_object() && kind_reader_serves(base.tag())) return kind_cached_get(agent, object_of(base), key, cache);
      return Value();
  }
}

namespace {

// A built-in function's memo for its backing object's private shape, which
// changes in place (keys added, the values class grown) under one word: the
// memo keeps the shape word and the slot, with shift 0 for "the class from
// the shape", and the read takes the values class and the key count from
// the shape as the cache's class-0 entry does. Slots moving, and every entry
// change, empty the memo with every other. Only the function's backing
// object has the shape, and no script value names a backing object, so an
// ordinary base never meets such a memo.
bool builtin_private_memo_read(Heap& heap, const LookupCacheSite& site, const ObjectRecord& r, Value& out) {
  const std::uint64_t slot = site.memo.slot_bytes >> 3;
  const ObjectShape& shape = heap_shape(heap, r.shape);
  if (slot >= shape.key_count) return false;
  out = elements_try_get(heap.elements, shape.values_class, r.values, static_cast<std::uint32_t>(slot));
  return !out.is_empty();
}

// Fills an empty memo that is on from an own class-0 hit of a backing object
// on a private shape (slot `slot`), as `property_read_memo_fill` fills one.
void builtin_private_memo_fill(Heap& heap, LookupCacheSite& site, ShapeWord shape, std::uint16_t slot) {
  if (!site.memo.shape.is_none() || site.memo_off != 0 || site.table == nullptr) return;
  const std::optional<std::uint32_t> index = memo_site_index(site);
  if (!index) {
    property_read_memo_turn_off(site);
    return;
  }
  site.memo.shape = shape;
  site.memo.slot_bytes = std::uint64_t{slot} * 8;
  site.shift = 0;
  heap.read_memo_filled(*site.table, *index);
}

// The read of a built-in function's backing object `backing` (record `r`)
// at a site whose memo is on: the memo, else the cache's entry for the
// shape, which fills the memo (a class entry as an ordinary object's read
// does, a private shape's class-0 entry as above) or turns it off. False
// when the cache has no own answer for the shape.
bool builtin_backing_site_read(Heap& heap, LookupCacheSite& site, Value backing, const ObjectRecord& r,
                               CacheHandle cache, Value& out) {
  if (r.shape == site.memo.shape) {
    if (site.shift == 0 ? builtin_private_memo_read(heap, site, r, out) : memo_slot_read(heap, site, r.values, out)) {
      return true;
    }
  } else if (!site.memo.shape.is_none()) {
    property_read_memo_turn_off(site);
  }
  if (site.memo_off != 0) return ordinary_record_cached_read(heap, backing, Tag::Object, r, cache, out, nullptr);
  const CacheEntryRef e = property_lookup_cache_probe(heap, cache, r.shape);
  if (e.found()) {
    const PropertyLookupCacheRecord& c = heap.get(e.record());
    const std::uint16_t flags = c.flags[e.entry];
    if ((flags & 0xE000) == 0 && c.classes[e.entry] == 0 && shape_is_private(heap, r.shape)) {
      out = plain_slot_read(heap, BaseIndex<ObjectRecord>::from_raw(backing.handle()), flags, 0);
      if (!out.is_empty()) builtin_private_memo_fill(heap, site, r.shape, flags);
      return true;
    }
  }
  return ordinary_record_cached_read(heap, backing, Tag::Object, r, cache, out, &site);
}

// The data value of a function's backing object that its cache entry (or
// the read's site memo) gives: true with it in `out`.
bool backing_cached_read(Agent& agent, BackingSlot b, CacheHandle cache, LookupCacheSite* site, Value& out) {
  Heap& heap = agent.heap;
  const Value backing = Value::heap(Tag::Object, b.get().raw());
  const ObjectRecord* rp;
  if (site != nullptr && !agent.fast_paths_disabled && memo_object_record(heap, backing, rp)) [[likely]] {
    return builtin_backing_site_read(heap, *site, backing, *rp, cache, out);
  }
  return hot_ordinary_cached_read(heap, backing, cache, out);
}

// Where slot `slot` of the ordinary object at record slot `at` lies for a
// read by address: the byte offset in its values class's flat storage and
// that storage's offset in the element store. False when a memo may not
// read it so (another storage mode, a stride or offset past the memo's).
bool holder_slot_address(Heap& heap, std::uint32_t at, std::uint16_t slot, std::uint32_t& byte_offset,
                         std::uint16_t& storage) {
  const ObjectRecord r = heap.objects[at];
  const ObjectShape& hs = heap.get_inlined(r.shape.handle());
  const auto cls = static_cast<std::uint8_t>(hs.values_class);
  const bool reachable = static_cast<std::uint8_t>(cls - 2u) <= 10u && slot < hs.key_count && r.values != 0 &&
                         kElementArrayStrideLog2[cls] <= kMemoStrideLog2Max &&
                         (std::uint32_t{slot} >> kElementArrayStrideLog2[cls]) == 0 &&
                         !heap.elements.values(hs.values_class).separate_mode;
  const std::uint64_t offset =
      reachable ? (std::uint64_t{r.values - 1u} << (kElementArrayStrideLog2[cls] + 3)) + std::uint64_t{slot} * 8 : 0;
  if (!reachable || offset > 0xFFFFFFFFu) return false;
  byte_offset = static_cast<std::uint32_t>(offset);
  storage = element_values_offset(heap.elements, hs.values_class);
  return true;
}

// The prototype hit the heap's memo holds for the cache and the shape of the
// function's backing object `b`: true with the holder's value in `out`.
// Trusted as the site memos are (every emptying of them advances the
// lookup-cache epoch, and a holder whose values move empties them).
[[gnu::always_inline]] inline bool function_prototype_hit_read(Heap& heap, BackingSlot b, CacheHandle cache, Value& out) {
  const std::uint32_t at = heap.slot_of(HeapKind::OrdinaryObjects, b.get().raw());
  if (at >= heap.objects.size()) [[unlikely]] return false;
  const std::uint32_t shape = heap.objects[at].shape.bits();
  const Heap::PrototypeHitMemo& e = heap.prototype_hit_memos[Heap::prototype_hit_memo_index(cache.raw(), shape)];
  return e.epoch == heap.lookup_cache_epoch && e.cache == cache.raw() && e.shape == shape &&
         prototype_slot_at(heap, e.storage, e.offset, out);
}

// After a cached read of the function's backing object `b`: when the
// cache's entry for its shape is a data hit on a prototype that is an
// ordinary object or a built-in function's backing object (call and apply
// on Function.prototype), the heap's prototype-hit memo takes it.
void function_prototype_hit_fill(Heap& heap, BackingSlot b, CacheHandle cache) {
  const std::uint32_t at = heap.slot_of(HeapKind::OrdinaryObjects, b.get().raw());
  if (at >= heap.objects.size()) return;
  const ShapeWord shape = heap.objects[at].shape;
  const CacheEntryRef e = property_lookup_cache_probe(heap, cache, shape);
  if (!e.found()) return;
  const std::uint16_t flags = heap.get(e.record()).flags[e.entry];
  if ((flags & (CacheRecord::kPrototype | CacheRecord::kAbsent | CacheRecord::kKindReader)) != CacheRecord::kPrototype) {
    return;
  }
  const Object holder = cache_entry_holder(heap, e);
  BackingSlot holder_object;
  if (holder.tag() == Tag::Object) {
    holder_object = BackingSlot(BaseIndex<ObjectRecord>::from_raw(holder.handle()));
  } else if (holder.tag() == Tag::BuiltinFunction) {
    const std::uint32_t h = heap.slot_of(HeapKind::BuiltinFunctions, holder.handle());
    if (h < heap.builtin_functions.size()) holder_object = heap.builtin_functions[h].backing;
  } else if (holder.tag() == Tag::BuiltinConstructorFunction) {
    const std::uint32_t h = heap.slot_of(HeapKind::BuiltinConstructors, holder.handle());
    if (h < heap.builtin_constructors.size()) holder_object = heap.builtin_constructors[h].backing;
  }
  if (holder_object.is_none()) return;
  const std::uint32_t holder_at = heap.slot_of(HeapKind::OrdinaryObjects, holder_object.get().raw());
  std::uint32_t byte_offset = 0;
  std::uint16_t storage = 0;
  if (holder_at >= heap.objects.size() ||
      !holder_slot_address(heap, holder_at, flags & CacheRecord::kSlotMask, byte_offset, storage)) {
    return;
  }
  heap.memo_holder_note(holder_at);
  heap.prototype_hit_memos[Heap::prototype_hit_memo_index(cache.raw(), shape.bits())] =
      Heap::PrototypeHitMemo{heap.lookup_cache_epoch, cache.raw(), shape.bits(), byte_offset, storage};
}

// A function with a backing object keeps all its own properties there; the
// in-line read of that object is the first answer `function_cached_get`
// would give, found without the kind dispatch (`Object.keys`,
// `Array.isArray`, `Shape.call`, a counter on a constructor). An ECMAScript
// function whose "prototype" is still pending is left to the general read,
// which makes it. With the read's site (and the fast paths on), through the
// site's memo first. Handles name slot h - 1 until a stress collection moves
// them. Out of line, so that the other bases' reads keep their short entry.
[[gnu::noinline]] Value function_backing_cached_read(Agent& agent, Value base, PropertyKey key, CacheHandle cache,
                                                     LookupCacheSite* site) {
  Heap& heap = agent.heap;
  const std::uint32_t at = base.handle() - 1u;
  BackingSlot b;
  if (heap.handles_moved) {
  } else if (base.tag() == Tag::ECMAScriptFunction) {
    if (at < heap.ecmascript_functions.size() && !heap.ecmascript_functions[at].prototype_pending) {
      b = heap.ecmascript_functions[at].backing_slot;
    }
  } else if (base.tag() == Tag::BuiltinFunction) {
    if (at < heap.builtin_functions.size()) b = heap.builtin_functions[at].backing;
  } else if (at < heap.builtin_constructors.size()) {
    b = heap.builtin_constructors[at].backing;
  }
  Value out;
  if (b.is_none()) {
    // A builtin without a backing object owns "length" and "name" alone:
    // any other key (`hasOwnProperty.call`) is its prototype's, whose data
    // value its backing object's entry gives for any receiver.
    if (base.tag() == Tag::BuiltinFunction && !heap.handles_moved && at < heap.builtin_functions.size() &&
        !(key == kLengthKey) && !(key == kNameKey)) {
      const Object proto = object_internal_prototype(agent, object_of(base));
      if (proto.tag() == Tag::BuiltinFunction && heap.slot_of(HeapKind::BuiltinFunctions, proto.handle()) <
                                                     heap.builtin_functions.size()) {
        b = heap.get(BaseIndex<BuiltinFunctionRecord>::from_raw(proto.handle())).backing;
        // Without the site's memo, which the site's other bases keep.
        if (!b.is_none()) {
          if (backing_cached_read(agent, b, cache, nullptr, out)) return out;
          // A prototype shape the cache does not know yet gets the recording
          // lookup once.
          if (!property_lookup_cache_probe(heap, cache, heap.get(b.get()).shape).found()) {
            vm_cached_fill(agent, Value::heap(Tag::Object, b.get().raw()), key, cache);
            if (backing_cached_read(agent, b, cache, nullptr, out)) return out;
          }
        }
      }
    }
    return cached_property_read(agent, base, key, cache);
  }
  if (backing_cached_read(agent, b, cache, site, out)) {
    // A script function read at a site whose memo is off (a prototype hit
    // turns it off: `f.call`, `f.apply`, a static method inherited from a
    // parent) fills the prototype-hit memo its next read takes in line. A
    // built-in's reads are mostly of its own keys (String.fromCharCode).
    if (base.tag() == Tag::ECMAScriptFunction && (site == nullptr || site->memo_off != 0) &&
        !agent.fast_paths_disabled) {
      function_prototype_hit_fill(heap, b, cache);
    }
    return out;
  }
  return cached_property_read(agent, base, key, cache);
}

}  // namespace

namespace {

// The cached read of the kinds the dispatch below does not name: a
// generator's backing object in line, the rest through the kind dispatch.
// Out of line, so that the string and function reads keep a short entry.
[[gnu::noinline]] Value other_kind_cached_read(Agent& agent, Value base, PropertyKey key, CacheHandle cache) {
  // A RegExp's lastIndex, its own data property, from its record.
  if (base.tag() == Tag::RegExp && key == kLastIndexKey) {
    if (const Value v = regexp_last_index_direct_read(agent.heap, object_of(base)); !v.is_empty()) return v;
  }
  // `re.test(s)`: the method from where the RegExp builtins memo found it;
  // the first read of a memo's life finds it and notes it there.
  if (base.tag() == Tag::RegExp && key == regexp_key("test")) {
    if (const Value v = regexp_test_method_read(agent, object_of(base)); !v.is_empty()) return v;
    const std::uint64_t epoch = agent.heap.collection_epoch;
    const Value v = cached_property_read(agent, base, key, cache);
    if (!v.is_empty() && agent.heap.collection_epoch == epoch) regexp_test_method_note(agent, object_of(base), v);
    return v;
  }
  if (base.tag() == Tag::Generator && key.is_string()) {
    // A generator's properties live on its backing object, whose shape all
    // generators of one prototype share: its entry reads as an ordinary one.
    Heap& heap = agent.heap;
    if (heap.slot_of(HeapKind::Generators, base.handle()) < heap.generators.size()) [[likely]] {
      BackingSlot b = heap.get(BaseIndex<GeneratorRecord>::from_raw(base.handle())).backing;
      Value out;
      if (!b.is_none() && hot_ordinary_cached_read(heap, Object::make(Tag::Object, b.get().raw()).value(), cache, out)) {
        return out;
      }
    }
  }
  return cached_property_read(agent, base, key, cache);
}

}  // namespace

namespace {

// The string site memo's answer: the slot it names, while the running
// realm's %String.prototype% backing object keeps the shape and the values
// index the memo was filled from. True with a plain value in `out`. A
// filled memo was filled from the heap's prototype memo of this collection
// epoch (a collection empties it), so only that memo's realm is compared.
[[gnu::always_inline]] inline bool string_prototype_site_get(Agent& agent, const LookupCacheSite& site, Value& out) {
  const std::uint64_t m = site.memo.slot_bytes;
  if (site.memo_off != kStringPrototypeSite || m == 0 || agent.execution_contexts.empty()) return false;
  Heap& heap = agent.heap;
  const Heap::StringPrototypeMemo& p = heap.string_prototype_memo;
  if (p.realm != agent.execution_contexts[agent.execution_contexts.size() - 1].realm.raw()) return false;
  const std::uint32_t at = heap.slot_of(HeapKind::OrdinaryObjects, p.backing);
  if (at >= heap.objects.size()) [[unlikely]] return false;
  const ObjectRecord& r = heap.objects[at];
  const std::uint64_t offset = m >> 32;
  if (r.shape.bits() != static_cast<std::uint32_t>(m) || std::uint64_t{r.values - 1u} != offset >> site.shift) {
    return false;
  }
  return prototype_slot_at(heap, site.storage, offset, out);
}

// After a method read `v` on a string primitive at `site` (a key that is
// neither "length" nor an index): when the cache's own entry for the running
// realm's %String.prototype% backing object names the plain slot `v` came
// from and the site's memo is free, the memo keeps that slot.
[[gnu::noinline]] void string_prototype_site_fill(Agent& agent, LookupCacheSite& site, CacheHandle cache, Value v) {
  Heap& heap = agent.heap;
  if ((site.memo_off != 0 && site.memo_off != kStringPrototypeSite) || !site.memo.shape.is_none() ||
      site.table == nullptr || agent.string_shortcuts_disabled || agent.execution_contexts.empty()) {
    return;
  }
  const Heap::StringPrototypeMemo& p = heap.string_prototype_memo;
  if (p.epoch != heap.collection_epoch || p.realm != agent_current_realm(agent).raw()) return;
  const std::uint32_t at = heap.slot_of(HeapKind::OrdinaryObjects, p.backing);
  if (at >= heap.objects.size()) return;
  const ObjectRecord r = heap.objects[at];
  const CacheEntryRef ref = property_lookup_cache_probe(heap, cache, r.shape);
  if (!ref.found()) return;
  const std::uint16_t f = heap.get(ref.record()).flags[ref.entry];
  if ((f & ~CacheRecord::kSlotMask) != 0) return;
  std::uint32_t byte_offset = 0;
  std::uint16_t storage = 0;
  if (!holder_slot_address(heap, at, f, byte_offset, storage)) return;
  Value here;
  if (!prototype_slot_at(heap, storage, byte_offset, here) || here.bits() != v.bits()) return;
  const ObjectShape& shape = heap.get_inlined(r.shape.handle());
  const bool filled = site.memo_off == kStringPrototypeSite && site.memo.slot_bytes != 0;
  std::optional<std::uint32_t> index;
  if (!filled) {
    index = memo_site_index(site);
    if (!index) return;
  }
  heap.memo_holder_note(at);
  site.memo_off = kStringPrototypeSite;
  site.memo.slot_bytes = (std::uint64_t{byte_offset} << 32) | r.shape.bits();
  site.shift = static_cast<std::uint8_t>(kElementArrayStrideLog2[static_cast<std::uint8_t>(shape.values_class)] + 3);
  site.storage = storage;
  if (!filled) heap.read_memo_filled(*site.table, *index);
}

// A method read on a string primitive at a site (a key other than
// "length") that the site's memo does not answer: the cache, whose answer
// from %String.prototype% fills the memo. Out of line, so that the memo's
// answer stays short.
[[gnu::noinline]] Value string_method_get_at(Agent& agent, Value base, PropertyKey key, LookupCacheSite& site) {
  const Value out = string_method_cached_get(agent, base, key, site.cache);
  if (!out.is_empty() && !array_index_of(key)) string_prototype_site_fill(agent, site, site.cache, out);
  return out;
}

}  // namespace

Value cached_property_read_other(Agent& agent, Value base, PropertyKey key, CacheHandle cache,
                                 LookupCacheSite* site) {
  if (base.is_string()) {
    if (site != nullptr && !(key == kLengthKey)) {
      Value out;
      if (string_prototype_site_get(agent, *site, out)) [[likely]] return out;
      return string_method_get_at(agent, base, key, *site);
    }
    return string_cached_get(agent, base, key, cache);
  }
  if (base.tag() == Tag::ECMAScriptFunction) {
    // A script function's inherited property at a site whose memo is off
    // (`this.init.apply`, `f.call`) in line: the prototype-hit memo of its
    // backing object's shape.
    Heap& heap = agent.heap;
    const std::uint32_t at = base.handle() - 1u;
    if ((site == nullptr || site->memo_off != 0) && !heap.handles_moved && !agent.fast_paths_disabled &&
        at < heap.ecmascript_functions.size()) {
      const ECMAScriptFunctionRecord& r = heap.ecmascript_functions[at];
      Value out;
      if (!r.prototype_pending && !r.backing_slot.is_none() &&
          function_prototype_hit_read(heap, r.backing_slot, cache, out)) {
        return out;
      }
    }
    return function_backing_cached_read(agent, base, key, cache, site);
  }
  if (base.tag() == Tag::BuiltinFunction || base.tag() == Tag::BuiltinConstructorFunction) {
    return function_backing_cached_read(agent, base, key, cache, site);
  }
  return other_kind_cached_read(agent, base, key, cache);
}

bool builtin_holder_slot_read(Heap& heap, Object holder, std::uint16_t flags, Value& out) {
  BackingSlot b;
  if (holder.tag() == Tag::BuiltinFunction) {
    const std::uint32_t at = heap.slot_of(HeapKind::BuiltinFunctions, holder.handle());
    if (at >= heap.builtin_functions.size()) return false;
    b = heap.builtin_functions[at].backing;
  } else if (holder.tag() == Tag::BuiltinConstructorFunction) {
    const std::uint32_t at = heap.slot_of(HeapKind::BuiltinConstructors, holder.handle());
    if (at >= heap.builtin_constructors.size()) return false;
    b = heap.builtin_constructors[at].backing;
  } else {
    return false;
  }
  if (b.is_none()) return false;
  out = plain_slot_read(heap, b.get(), flags & CacheRecord::kSlotMask, 0);
  return true;
}

Value array_cached_read_at_site(Agent& agent, Value base, PropertyKey key, LookupCacheSite& site) {
  return array_cached_get(agent, base, key, site.cache, &site);
}

Value vm_cached_property_get(Agent& agent, Value base, PropertyKey key, CacheHandle cache) {
  Value v = cached_property_read(agent, base, key, cache);
  if (VmCounters* c = agent.vm_counters) {
    const bool direct = key == kLengthKey && (base.tag() == Tag::Array || base.is_string());
    if (!direct) {
      ++c->cache_probes;
      ++(v.is_empty() ? c->cache_misses : c->cache_hits);
    }
  }
  return v;
}

bool function_cached_write(Agent& agent, Value base, PropertyKey key, CacheHandle cache, Value value) {
  // A RegExp's lastIndex goes straight into its record (`re.lastIndex = 0`).
  if (base.tag() == Tag::RegExp) {
    return key == kLastIndexKey && regexp_last_index_direct_write(agent.heap, object_of(base), value);
  }
  if (!is_cached_function_kind(base.tag()) || cache.is_none() || key.is_private_name()) return false;
  Heap& heap = agent.heap;
  std::optional<BaseIndex<ObjectRecord>> b;
  if (base.tag() == Tag::ECMAScriptFunction) {
    // A function whose "prototype" is still pending gets it, with its
    // backing object, as the general write would make them.
    const auto f = BaseIndex<ECMAScriptFunctionRecord>::from_raw(base.handle());
    const BackingSlot slot = ecmascript_function_backing(agent, f);
    if (slot.is_none()) return false;
    b = slot.get();
  } else {
    b = object_get_backing_object(agent, object_of(base));
    if (!b) return false;
  }
  // Its own properties live in its backing object, whose entries answer as
  // an ordinary object's: an own plain writable slot takes the value, and a
  // key the cache shows absent along the chain is appended (`fn.depth = 1`).
  // A private shape (Function.prototype's, say) is left to the general
  // write, which tells the caches of the objects inheriting from it.
  auto add = [&] {
    if (shape_is_private(heap, heap.get(*b).shape)) return false;
    if (memo_cached_add(heap, *b, cache, key, value)) return true;
    const AllocResult<bool> added = ordinary_cached_define(agent, key, value, cache, *b);
    return added.ok() && added.value();
  };
  switch (ordinary_cached_set(agent, *b, cache, value)) {
    case CachedSet::Written: return true;
    case CachedSet::Absent: return add();
    case CachedSet::Other: break;
  }
  // A shape the cache does not know yet gets the recording lookup once.
  if (property_lookup_cache_probe(heap, cache, heap.get(*b).shape).found()) return false;
  vm_cached_fill(agent, Value::heap(Tag::Object, b->raw()), key, cache);
  switch (ordinary_cached_set(agent, *b, cache, value)) {
    case CachedSet::Written: return true;
    case CachedSet::Absent: return add();
    case CachedSet::Other: return false;
  }
  return false;
}

bool reference_cached_store(Agent& agent, Value base, PropertyKey key, CacheHandle cache, Value value) {
  if (base.tag() == Tag::Object) {
    return memo_cached_add(agent.heap, BaseIndex<ObjectRecord>::from_raw(base.handle()), cache, key, value) ||
           reference_cached_write(agent, base, key, cache, value);
  }
  if (base.tag() == Tag::Array) return array_index_of(key) && expression_key_hot_write(agent, base, key.as_value(), value);
  return function_cached_write(agent, base, key, cache, value);
}

CachedSet ordinary_cached_set(Agent& agent, BaseIndex<ObjectRecord> object, CacheHandle cache, Value value) {
  switch (cached_property_set(agent, object, cache, value)) {
    case 0: return CachedSet::Written;
    case 1: return CachedSet::Absent;
    default: return CachedSet::Other;
  }
}

Value expression_key_hot_read_other(Agent& agent, Value base, Value key) {
  Heap& heap = agent.heap;
  if (key.tag() == Tag::Integer) {
    if (key.int_payload() < 0) return Value();
    // An index inside a string is the string's own property, whatever its
    // prototype holds; one past it is looked up on the prototype.
    if (base.is_string()) {
      const std::int32_t unit = string_code_unit_or_end(heap, base, static_cast<std::uint64_t>(key.int_payload()));
      if (unit >= 0) return string_from_code_unit(static_cast<std::uint16_t>(unit));
      return string_prototype_chain_read(agent, key);
    }
  } else if (key.is_undefined()) {
    // The key "undefined" (a table read with a key that is missing itself).
    key = Value::heap(Tag::String, kStrUndefined);
  } else if (!key.is_string()) {
    return Value();
  }
  // An ordinary object (an arguments object above all) keeps its index keys
  // with its other keys: an own data property answers.
  if (base.tag() != Tag::Object && base.tag() != Tag::Arguments) [[unlikely]] {
    return base.tag() == Tag::Boolean || base.is_number() ? wrapper_prototype_chain_read(agent, base, key) : Value();
  }
  const BaseIndex<ObjectRecord> o = BaseIndex<ObjectRecord>::from_raw(base.handle());
  if (base.tag() == Tag::Arguments && key.tag() == Tag::Integer) {
    // An arguments object still on the shape it was made with keeps its
    // three named keys first and then argument i at position 3 + i; any
    // other answers the key lookup below.
    const Value v = arguments_made_element(heap, o, static_cast<std::uint64_t>(key.int_payload()));
    if (!v.is_empty()) return v;
  }
  // A key the object lacks (a character looked up in a table of a few, say)
  // is read from its prototypes as well; an ordinary object's chain found
  // to lack it is noted, and the next read of the key on the same shape
  // answers from the note.
  if (base.tag() != Tag::Object) return storage_chain_read(heap, o, value_to_property_key(heap, key));
  const ObjectRecord record = heap.get(o);
  if (const std::optional<std::uint32_t> p = own_key_memo_position(heap, record.shape, key.bits())) {
    // Its value slot answers (empty for an accessor's: the general read).
    return elements_try_get(heap.elements, heap_shape(heap, record.shape).values_class, record.values, *p);
  }
  if (absent_key_known(heap, o, key.bits())) return Value::undefined();
  const PropertyKey k = value_to_property_key(heap, key);
  const KeyPosition at = shape_find_key(heap, o, k);
  if (at.found) {
    own_key_memo_note(heap, record.shape, key.bits(), k, at.position);
    return plain_slot_read(heap, o, at.position, 0);
  }
  return inherited_chain_read(heap, o, k, key.bits());
}

namespace {

// The add of a key without a cache to an extensible ordinary object that
// lacks it (an object used as a map of many keys), as [[Set]] makes it when
// no object of the receiver's chain has the key: the chain is walked while
// it holds ordinary objects alone and appended to at once. False with
// nothing changed for a key some object of the chain has (a setter, a
// read-only or writable property the general steps answer), another kind
// on the chain, a chain deeper than eight, a receiver that is not
// extensible or an allocation failure.
bool expression_key_uncached_add(Agent& agent, BaseIndex<ObjectRecord> o, Value key, PropertyKey k, Value value) {
  Heap& heap = agent.heap;
  if (agent.set_shortcuts_disabled || heap.get(o).shape.not_extensible()) return false;
  // A read of the key just before (`if (!map[k]) map[k] = v`) noted that
  // the chain lacks it.
  if (!absent_key_known(heap, o, key.bits()) && ordinary_chain_find(heap, o, k).where != ChainKey::Where::Absent) {
    return false;
  }
  return !property_storage_define(agent, o, Object::make(Tag::Object, o.raw()), k, value, ElementDescriptor{});
}

}  // namespace

// The caches an expression-key add may make between collections, and the
// key count from which an object's adds make none.
constexpr std::uint32_t kExpressionKeyCachesPerCycle = 256;
constexpr std::uint32_t kExpressionKeyCacheMaxKeys = 16;

bool expression_key_hot_append(Agent& agent, Value array, Value value) {
  if (agent.array_direct_paths_disabled) return false;
  std::uint32_t new_length = 0;
  const std::optional<AllocStatus> pushed =
      array_push_if_fast_settable(agent, Object::make(Tag::Array, array.handle()), value, new_length);
  return pushed && !*pushed;
}

Value expression_key_hot_hole_read(Agent& agent, Value array, std::int64_t i) {
  if (i >= 0xFFFFFFFFll) return Value();
  const Object a = Object::make(Tag::Array, array.handle());
  return array_hole_reads_undefined(agent, a, static_cast<std::uint32_t>(i)) ? Value::undefined() : Value();
}

bool expression_key_hot_hole_store(Agent& agent, Value array, std::uint32_t i, Value value) {
  // The elements column read again here rather than passed: an argument
  // more in the loop's in-line write costs every keyed write there.
  return array_store_hole_given_elements(agent, Object::make(Tag::Array, array.handle()),
                                         array_value_elements(agent.heap, array), i, value);
}

bool object_literal_hot_define(Agent& agent, Value object, Value key, Value value) {
  Heap& heap = agent.heap;
  if (object.tag() != Tag::Object || value.is_empty()) return false;
  if (!key.is_string() && key.tag() != Tag::Symbol && !(key.tag() == Tag::Integer && key.int_payload() >= 0)) {
    return false;
  }
  const BaseIndex<ObjectRecord> o = BaseIndex<ObjectRecord>::from_raw(object.handle());
  if (heap.get(o).shape.not_extensible()) return false;
  const PropertyKey k = value_to_property_key(heap, key);
  if (shape_find_key(heap, o, k).found) return false;
  return !property_storage_define(agent, o, Object::make(Tag::Object, o.raw()), k, value, ElementDescriptor{});
}

bool expression_key_hot_write_other(Agent& agent, Value base, Value key, Value value) {
  Heap& heap = agent.heap;
  if (!key.is_string() || base.tag() != Tag::Object) return false;
  const BaseIndex<ObjectRecord> o = BaseIndex<ObjectRecord>::from_raw(base.handle());
  const ShapeWord shape = heap.get(o).shape;
  if (const std::optional<std::uint32_t> p = own_key_memo_position(heap, shape, key.bits())) {
    return ordinary_try_set_slot(heap, o, *p, value);
  }
  const PropertyKey k = value_to_property_key(heap, key);
  const KeyPosition at = shape_find_key(heap, o, k);
  if (at.found) {
    own_key_memo_note(heap, shape, key.bits(), k, at.position);
    return ordinary_try_set_slot(heap, o, at.position, value);
  }
  // A key the object lacks (a name, not an index) is added as a dot-name
  // write adds it: through the key's lookup cache, whose entry for the
  // object's shape says the chain lacks the key or holds it as a writable
  // data property, and the add memo of the object's shape.
  if (!k.is_string()) return false;
  // An object used as a map of many keys takes its adds without the key's
  // cache: caching them would give each key a cache and every cache many
  // shapes of one object.
  if (heap_shape(heap, heap.get(o).shape).key_count >= kExpressionKeyCacheMaxKeys) {
    return expression_key_uncached_add(agent, o, key, k, value);
  }
  CacheHandle cache = property_lookup_cache_existing(heap, k);
  if (cache.is_none()) {
    // A key without a cache gets one for a small object, a few hundred per
    // collection cycle.
    if (heap.expression_key_caches_made >= kExpressionKeyCachesPerCycle) {
      return expression_key_uncached_add(agent, o, key, k, value);
    }
    ++heap.expression_key_caches_made;
    cache = property_lookup_cache_for_key(agent, k);
  }
  if (memo_cached_add(heap, o, cache, k, value)) return true;
  CachedSet set = ordinary_cached_set(agent, o, cache, value);
  if (set == CachedSet::Other && !property_lookup_cache_probe(heap, cache, heap.get(o).shape).found()) {
    // A shape the cache does not know yet gets the recording lookup once.
    vm_cached_fill(agent, base, k, cache);
    set = ordinary_cached_set(agent, o, cache, value);
  }
  if (set == CachedSet::Written) return true;
  if (set == CachedSet::Other) return false;
  const AllocResult<bool> added = ordinary_cached_define(agent, k, value, cache, o);
  return added.ok() && added.value();
}

namespace {

// `delete base[key]`: 1 when the key is absent or was removed, 0 when it is
// not configurable, -1 for a base that is not an ordinary object.
int hot_delete(Agent& agent, Value base, PropertyKey key) {
  if (base.tag() != Tag::Object || key.is_private_name()) return -1;
  NoGcGuard no_gc(agent.heap);
  const BaseIndex<ObjectRecord> o = BaseIndex<ObjectRecord>::from_raw(base.handle());
  return ordinary_delete_property(agent, object_of(base), o, key) ? 1 : 0;
}

// `in`'s answer from the key's cache entry for `shape` while the key's
// cache sits in the front cache (a key asked about often; no table search
// for a key without a cache): 1 own or on a prototype that still holds it,
// 0 nowhere on the chain, -1 no entry in the chain's first record.
int front_cached_has(Heap& heap, PropertyKey k, ShapeWord shape) {
  const std::uint32_t d = property_lookup_cache_front_slot(k);
  CacheHandle cache;
  if (heap.cache_front[d].key == k) {
    cache = heap.cache_front[d].cache;
  } else if (heap.cache_front[d ^ 1u].key == k) {
    cache = heap.cache_front[d ^ 1u].cache;
  } else {
    return -1;
  }
  // The chain's first record alone: a key met on many shapes has a long
  // chain, which a miss would walk whole before the walk below.
  const CacheRecord& r = heap.get(cache.get());
  const std::uint32_t i = cache_record_entry_of(r, shape);
  if (i >= 4) return -1;
  const std::uint16_t f = r.flags[i];
  if ((f & CacheRecord::kAbsent) != 0) return 0;
  if ((f & CacheRecord::kPrototype) != 0 && cache_entry_holder(heap, CacheEntryRef{cache.raw(), i}).is_none()) {
    return -1;
  }
  return 1;
}

// `k` (no index key) looked up from the prototype `p` on, while the chain
// holds ordinary objects and arrays (an array's own keys past "length" are
// its backing object's): 1 found, 0 absent, -1 for another kind on the
// chain or one deeper than eight.
int has_chain_find(Agent& agent, Object p, PropertyKey k) {
  Heap& heap = agent.heap;
  for (int depth = 0;; ++depth) {
    if (p.is_none()) return 0;
    if (depth == 8) return -1;
    if (p.tag() == Tag::Object) {
      const BaseIndex<ObjectRecord> r = BaseIndex<ObjectRecord>::from_raw(p.handle());
      if (shape_find_key(heap, r, k).found) return 1;
      p = ordinary_shape_prototype(heap, r);
      continue;
    }
    if (p.tag() != Tag::Array) return -1;
    if (heap.slot_of(HeapKind::Arrays, p.handle()) >= heap.arrays.size()) [[unlikely]] return -1;
    if (k == kLengthKey) return 1;
    const BackingSlot b = heap.get(BaseIndex<ArrayRecord>::from_raw(p.handle())).backing;
    if (!b.is_none() && shape_find_key(heap, b.get(), k).found) return 1;
    p = object_internal_prototype(agent, p);
  }
}

// `key in target` for an Array: "length" and its elements are its own; a
// hole or an index past the length takes the general walk. Any other key is
// its backing object's, then its prototypes'.
int hot_array_has(Agent& agent, Value target, PropertyKey k) {
  Heap& heap = agent.heap;
  if (heap.slot_of(HeapKind::Arrays, target.handle()) >= heap.arrays.size()) [[unlikely]] return -1;
  if (k == kLengthKey) return 1;
  if (const std::optional<std::uint32_t> i = array_index_of(k)) {
    const ElementsVector e = array_value_elements(heap, target);
    if (*i < e.length && !elements_try_get(heap.elements, e.cls, e.index, *i).is_empty()) return 1;
    return -1;
  }
  if (const int c = front_cached_has(heap, k, object_get_shape(agent, Object::make(Tag::Array, target.handle())));
      c >= 0) {
    return c;
  }
  return has_chain_find(agent, Object::make(Tag::Array, target.handle()), k);
}

// `key in target`: 1 found, 0 absent, -1 for the general path. An ordinary
// object is answered by its own keys, then by the key's cache entry for its
// shape, then by a chain of ordinary objects and arrays.
int hot_has(Agent& agent, Value target, Value key) {
  const Tag tt = target.tag();
  if (tt != Tag::Object && tt != Tag::Array) return -1;
  const Tag kt = key.tag();
  if (!(key.is_string() || kt == Tag::Symbol || (kt == Tag::Integer && key.int_payload() >= 0))) return -1;
  Heap& heap = agent.heap;
  const PropertyKey k = value_to_property_key(heap, key);
  if (tt == Tag::Array) return hot_array_has(agent, target, k);
  const BaseIndex<ObjectRecord> o = BaseIndex<ObjectRecord>::from_raw(target.handle());
  if (absent_key_known(heap, o, key.bits())) return 0;
  if (shape_find_key(heap, o, k).found) return 1;
  // An index key has no cache entries.
  if (kt != Tag::Integer) {
    if (const int c = front_cached_has(heap, k, heap.get(o).shape); c >= 0) return c;
  }
  switch (ordinary_chain_find(heap, o, k).where) {
    case ChainKey::Where::Found: return 1;
    case ChainKey::Where::Absent:
      absent_key_note(heap, o, key.bits());
      return 0;
    case ChainKey::Where::Unknown: break;
  }
  // An index key on a chain holding an array is the general walk's.
  if (array_index_of(k)) return -1;
  return has_chain_find(agent, ordinary_shape_prototype(heap, o), k);
}

}  // namespace

Value vm_hot_delete_reference(Agent& agent, Vm& vm) {
  const Reference& r = vm.reference;
  if (!reference_is(r, ReferenceVariant::Property)) return Value();
  const int deleted = hot_delete(agent, reference_base(r), reference_key(r));
  if (deleted < 0 || (deleted == 0 && reference_is_strict(r))) return Value();
  vm.reference = Reference{};
  return Value::boolean(deleted != 0);
}

Value vm_hot_has_operands(Agent& agent, Vm& vm, Value acc, std::uint64_t fb) {
  if (acc.is_empty() || vm.stack.size() <= fb) return Value();
  const int found = hot_has(agent, acc, vm.stack.back());
  if (found < 0) return Value();
  vm.stack.pop_back();
  return Value::boolean(found != 0);
}

void vm_cached_fill(Agent& agent, Value base, PropertyKey key, CacheHandle cache) {
  if (base.tag() != Tag::Object || cache.is_none() || key.is_private_name()) return;
  Heap& heap = agent.heap;
  CacheEntryRef e =
      property_lookup_cache_probe(heap, cache, heap.get(BaseIndex<ObjectRecord>::from_raw(base.handle())).shape);
  if (e.found()) {
    const std::uint16_t f = heap.get(e.record()).flags[e.entry];
    if ((f & CacheRecord::kPrototype) == 0 || !cache_entry_holder(heap, e).is_none()) return;
  }
  (void)object_try_get(agent, object_of(base), key, cache);
}

Value vm_cached_read_fill(Agent& agent, Value base, PropertyKey key, CacheHandle cache) {
  if (cache.is_none() || key.is_private_name()) return Value();
  Object receiver;
  if (base.is_number()) {
    receiver = primitive_prototype(agent, true);
  } else if (base.is_string()) {
    // A string's own keys are its indices and "length".
    if (key == kLengthKey || array_index_of(key)) return Value();
    receiver = primitive_prototype(agent, false);
  } else if (base.tag() == Tag::Array) {
    // The array record answers its elements and "length".
    if (key == kLengthKey || array_index_of(key)) return Value();
    receiver = object_of(base);
  } else if (is_cached_function_kind(base.tag())) {
    receiver = object_of(base);
    // The record answers these two while the function has no backing object.
    if ((key == kLengthKey || key == kNameKey) && !object_get_backing_object(agent, receiver)) return Value();
  } else if (base.tag() == Tag::RegExp) {
    // The record holds lastIndex; every other key is found as an ordinary
    // object's (its methods on its prototype), as the kind's cached read
    // then answers it.
    if (!key.is_string() || key == kLastIndexKey) return Value();
    receiver = object_of(base);
  } else {
    return Value();
  }
  if (property_lookup_cache_probe(agent.heap, cache, object_get_shape(agent, receiver)).found()) return Value();
  ChainLookup found = property_lookup_with_cache(agent, receiver, key, cache);
  if (found.descriptor && found.descriptor->is_data_descriptor()) return found.descriptor->value;
  return Value();
}

bool object_prototype_site_walk(Heap& heap, Value base, const ObjectRecord& r, LookupCacheSite& site, Value& out) {
  const Heap::PrototypeHitMemo& e =
      heap.prototype_hit_memos[Heap::prototype_hit_memo_index(site.cache.raw(), r.shape.bits())];
  if (e.epoch == heap.lookup_cache_epoch && e.cache == site.cache.raw() && e.shape == r.shape.bits() &&
      prototype_slot_at(heap, e.storage, e.offset, out)) {
    return true;
  }
  return ordinary_record_cached_read(heap, base, Tag::Object, r, site.cache, out, &site);
}

void object_prototype_memo_fill(Heap& heap, LookupCacheSite& site, ShapeWord shape, std::uint32_t holder,
                                std::uint16_t slot) {
  if ((site.memo_off != 0 && site.memo_off != kObjectPrototypeSite) || site.table == nullptr) {
    property_read_memo_turn_off(site);
    return;
  }
  const std::uint32_t at = heap.slot_of(HeapKind::OrdinaryObjects, holder);
  std::uint32_t byte_offset = 0;
  std::uint16_t storage = 0;
  if (at >= heap.objects.size() || !holder_slot_address(heap, at, slot, byte_offset, storage)) {
    property_read_memo_turn_off(site);
    return;
  }
  const bool filled = site.memo_off == kObjectPrototypeSite && site.memo.slot_bytes != 0;
  std::optional<std::uint32_t> index;
  if (!filled) {
    index = memo_site_index(site);
    if (!index) {
      property_read_memo_turn_off(site);
      return;
    }
  }
  heap.memo_holder_note(at);
  if (filled && static_cast<std::uint32_t>(site.memo.slot_bytes) != shape.bits()) {
    // The hit it held stays at hand for its receiver shape.
    const std::uint64_t old = site.memo.slot_bytes;
    heap.prototype_hit_memos[Heap::prototype_hit_memo_index(site.cache.raw(), static_cast<std::uint32_t>(old))] =
        Heap::PrototypeHitMemo{heap.lookup_cache_epoch, site.cache.raw(), static_cast<std::uint32_t>(old),
                               static_cast<std::uint32_t>(old >> 32), site.storage};
  }
  site.memo_off = kObjectPrototypeSite;
  site.memo.shape = ShapeWord();
  site.memo.slot_bytes = (std::uint64_t{byte_offset} << 32) | shape.bits();
  site.storage = storage;
  if (!filled) heap.read_memo_filled(*site.table, *index);
}

}  // namespace kelvo
