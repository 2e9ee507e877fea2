// The script heap: one vector per record kind, addressed by typed handles.
//
// Invariants:
// - Handle h of kind R names slot `slot_of(kind, h)` of R's vector: h - 1
//   inside the kind's permanent prefix, h - 1 - `handle_base[kind]` past it
//   (the base is 0 unless stress collections moved the kind). `slot_of` and
//   `handle_of` are the one place where a handle and a slot meet. `get`
//   checks the slot and stops with the kind's stale-handle or invalid-handle
//   message otherwise.
// - The first 260 string records are the predefined names (static text, in
//   table order) and symbols 1-13 the well-known symbols; both are permanent.
// - Every heap string but a built text not yet used as a key is in the
//   intern table; the table holds one record for each text.
// - `allocation_counter` only grows between collections; an overflow stops.
#pragma once

#include <array>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <type_traits>
#include <vector>

#include "kelvo-safe/kelvo_vm/hashing/hashing.h"
#include "kelvo-safe/kelvo_vm/heap/base_index.h"
#include "kelvo-safe/kelvo_vm/heap/element_array.h"
#include "kelvo-safe/kelvo_vm/heap/globals.h"
#include "kelvo-safe/kelvo_vm/heap/handle_side_table.h"
#include "kelvo-safe/kelvo_vm/heap/meter_vec.h"
#include "kelvo-safe/kelvo_vm/heap/records.h"
#include "kelvo-safe/kelvo_vm/table/engine_table.h"
#include "kelvo-safe/kelvo_vm/table/property_key_table.h"

namespace kelvo {

// Lowers a step countdown by `units` without running the limits check:
// the countdown stays at 1 at the least, so the next charge runs it, and
// what goes past it is added to the charged steps.
inline void count_steps(std::uint32_t& countdown, std::uint64_t& charged, std::uint64_t units) {
  if (units < countdown) {
    countdown -= static_cast<std::uint32_t>(units);
    return;
  }
  charged += units - (countdown - 1u);
  countdown = 1;
}

class Heap;

// Prototype root-shape map slots: a prototype (tag 11: vacant) and its root.
struct ProtoRootShapeSlot {
  Object prototype;
  ShapeWord shape;
  // Named so that copies carry zero, never a stale word, in the padding.
  std::uint32_t reserved = 0;
};
struct ProtoRootShapeTraits {
  using Slot = ProtoRootShapeSlot;
  static constexpr Slot vacant() { return ProtoRootShapeSlot{}; }
  static constexpr bool is_vacant(const Slot& s) { return s.prototype.is_none(); }
};
using ProtoRootShapeTable = EngineTable<ProtoRootShapeTraits>;

// Intern table slots: 1-based heap-string handles, 0 vacant.
struct InternTraits {
  using Slot = std::uint32_t;
  static constexpr Slot vacant() { return 0; }
  static constexpr bool is_vacant(Slot s) { return s == 0; }
};
using InternTable = EngineTable<InternTraits>;

// The well-known symbols' fixed handles.
enum class WellKnownSymbol : std::uint32_t {
  AsyncIterator = 1, HasInstance, IsConcatSpreadable, Iterator, Match, MatchAll, Replace, Search, Species,
  Split, ToPrimitive, ToStringTag, Unscopables,
};

[[noreturn, gnu::cold]] void fatal_invalid_handle(std::size_t kind_slot, std::uint32_t raw);

// Debug builds, while realm creation fills a realm's reserved intrinsic
// records: per run of reserved records (objects, primitive wrappers,
// builtin functions, the array), which ones their step has filled. A read of
// a reserved record before then is the fatal stop "an intrinsic was read
// before it was built".
struct IntrinsicFillWatch {
  struct Run {
    HeapKind kind = HeapKind::OrdinaryObjects;
    std::uint32_t first = 0;  // the first handle
    std::vector<bool> filled;
  };
  std::array<Run, 4> runs;
  // Called by the step that fills the record, before it writes it.
  void mark_filled(HeapKind kind, std::uint32_t raw) {
    for (Run& r : runs) {
      if (r.kind == kind && raw - r.first < r.filled.size()) r.filled[raw - r.first] = true;
    }
  }
  void check_read(HeapKind kind, std::uint32_t raw) const {
    for (const Run& r : runs) {
      if (r.kind == kind && raw - r.first < r.filled.size() && !r.filled[raw - r.first]) fatal_read_before_built();
    }
  }
  [[noreturn, gnu::cold]] static void fatal_read_before_built();
};

// Where the global object's property values live, for global sites:
// valid while values_class is not 13, for code of `realm` (or any realm
// when any_realm is set) while the object keeps `shape`. Sites name the
// entry by `id`, which advances with every different entry stored and
// saturates (the entry then stays invalid).
//
// The interpreter's hit reads the fields after `id`: `site_key` is the low
// 48 bits a site descriptor naming this entry carries (mode and id), or a
// word no descriptor matches while the entry is invalid; `record` is the
// object record's word (shape and values index) it must still hold at
// slot `object_slot`; `storage` the values class's storage (the heap does
// not move) and `values_at` the values array's first slot in its flat
// buffer. Every move of that buffer goes through
// `elements_values_flat_change`, which forgets the entry, so `values_at`
// is current while the entry is valid. `forget` empties the entry: every
// invalidation goes through it so the hit's key test fails with it.
struct GlobalBindingMemo {
  static constexpr std::uint64_t kNoSiteKey = ~std::uint64_t{0};
  Object object;
  ShapeWord shape;
  std::uint8_t values_class = kNoElementArrayClass;
  bool any_realm = false;
  std::uint32_t values = 0;
  std::uint32_t realm = 0;
  std::uint32_t environment = 0;
  std::uint32_t id = 0;
  std::uint32_t object_slot = 0;
  std::uint64_t site_key = kNoSiteKey;
  std::uint64_t record = 0;
  ValueClassStorage* storage = nullptr;
  Value* values_at = nullptr;
  void forget() {
    values_class = kNoElementArrayClass;
    site_key = kNoSiteKey;
  }
};

class Heap {
 public:
  Heap();
  ~Heap();
  Heap(const Heap&) = delete;
  Heap& operator=(const Heap&) = delete;

#define QW_HEAP_VECTOR(kind, record, member, ...) HeapVector<record> member;
  QW_HEAP_RECORD_KINDS(QW_HEAP_VECTOR)
#undef QW_HEAP_VECTOR

  // Counters.
  std::uint64_t allocation_counter = 0;
  std::uint64_t growth_allowance = 2097152;
  // The growth allowance as the last collection's schedule paced it (at
  // least the allowance itself).
  std::uint64_t paced_allowance = 2097152;
  std::uint64_t collection_epoch = 0;
  // Bumped by the object model when properties or layouts change (memos
  // compare them).
  std::uint64_t property_change_counter = 0;
  std::uint64_t layout_change_counter = 0;
  // Advanced whenever a lookup-cache entry is written or cleared and at
  // every collection: memos that copy an entry are trusted while it is
  // unchanged.
  std::uint64_t lookup_cache_epoch = 0;
  // The lookup caches made for expression-key adds since the last
  // collection (see expression_key_hot_write_other): every delete scans all
  // caches, so a script adding many distinct run-time keys makes few.
  std::uint32_t expression_key_caches_made = 0;
  // The site tables whose read memos hold a copy of a cache entry; the
  // same changes empty them all (`lookup_caches_changed`).
  FilledReadMemos* filled_read_memos = nullptr;
  // The object slots whose values filled prototype memos read by address,
  // by a hash of the slot: slot + 1, 0 for none, kMemoHolderShared where
  // two slots met (any slot of that hash then counts). Cleared with the memos.
  static constexpr std::uint32_t kMemoHolderShared = 0xFFFFFFFFu;
  std::array<std::uint32_t, 256> memo_holders{};
  bool memo_holders_noted = false;
  // Prototype hits that read sites' memos held before another receiver
  // shape took their place, by cache and receiver shape: the byte offset of
  // the holder's slot in the flat storage `storage` names. Trusted while
  // lookup_cache_epoch is `epoch` (every emptying of the read memos
  // advances it), so a site meeting a few receiver shapes in turn finds the
  // others here instead of walking the cache's chain.
  struct PrototypeHitMemo {
    std::uint64_t epoch = ~std::uint64_t{0};
    std::uint32_t cache = 0;
    std::uint32_t shape = 0;
    std::uint32_t offset = 0;
    std::uint16_t storage = 0;
  };
  std::array<PrototypeHitMemo, 256> prototype_hit_memos{};
  static std::uint32_t prototype_hit_memo_index(std::uint32_t cache, std::uint32_t shape) {
    return static_cast<std::uint32_t>((((std::uint64_t{cache} << 32) | shape) * 0x9E3779B97F4A7C15ull) >> 56);
  }
  std::uint8_t integer_key_flag = 0;
  // Bumped at every integer key added to an object's keys and at every
  // change of an object's prototype: the array prototypes memo compares
  // them.
  std::uint64_t integer_key_additions = 0;
  std::uint64_t prototype_change_counter = 0;
  // Bytes allocated since the last collection outside the record vectors
  // (string texts, BigInt digits, array buffers, regular expressions); both
  // limit checks read it and the collection sets it to 0.
  std::uint64_t external_bytes = 0;
  // Depth of regions that hold raw handles and must not see a collection.
  std::uint32_t no_gc_depth = 0;

  // Per kind: how far past its permanent prefix the kind's handles start
  // (raised by every stress collection, 0 otherwise).
  std::array<std::uint32_t, kHeapKindCount> handle_base{};
  // Whether any base is non-zero: until then a handle is its slot plus 1,
  // and the hot paths do not wait for a base.
  bool handles_moved = false;
#ifndef NDEBUG
  // Set while realm creation fills reserved intrinsics (debug builds).
  IntrinsicFillWatch* intrinsic_fill_watch = nullptr;
#endif

  GlobalRoots globals;
  ElementStore elements;
  // Parallel to object_shapes: the transitions of each shape.
  MeterVec<ObjectShapeTransitions> shape_transitions;
  // Parallel to caches: the holders of each cache record's entries.
  MeterVec<PropertyLookupCacheHolders> cache_holders;
  using GlobalBindingMemo = kelvo::GlobalBindingMemo;
  GlobalBindingMemo global_binding_memo;

  // --- Object-model tables -------------------------------------------------
  // Memos that hold handles store the collection epoch they were made in and
  // are trusted only while it is current.
  //
  // The root shape of every prototype that has one (shape 1, the null
  // prototype's root, is not in it).
  ProtoRootShapeTable proto_root_shapes;
  // The last plain-object prototype asked for its root shape.
  struct PlainRootMemo {
    std::uint32_t index = 0;  // 0: empty
    ShapeWord shape;
    std::uint64_t epoch = 0;
  } plain_root_memo;
  // The shapes of the last plain function's fresh prototype object (its
  // "constructor" on Object.prototype's root) and of its backing object
  // ("length", "name", "prototype" on its default prototype's root), with
  // the two prototypes and the two interned keys they were made with.
  struct FunctionPrototypeMemo {
    bool filled = false;
    Object object_prototype;
    Object function_prototype;
    ShapeWord prototype_shape;
    ShapeWord backing_shape;
    PropertyKey length_key = PropertyKey::no_key();
    PropertyKey name_key = PropertyKey::no_key();
    std::uint64_t epoch = 0;
    // The kept descriptor sets the two objects' values arrays shared when
    // they were made with `kept_writable` as the prototype's writability
    // (null: that object had a set of its own).
    const ElementDescriptorSet* prototype_kept = nullptr;
    const ElementDescriptorSet* backing_kept = nullptr;
    bool kept_writable = false;
  } function_prototype_memo;
  // The last realm whose %Array.prototype% and %Object.prototype% were
  // found to have no integer keys and their usual prototypes (the array
  // guards' test), with the counters it was found at, Array.prototype's
  // backing object and the two objects' shapes (a key added through a
  // transition changes the shape; one added in place, or a prototype set
  // on a private shape, moves a counter); trusted while those and
  // Array.prototype's empty elements hold.
  struct ArrayPrototypesMemo {
    bool filled = false;
    std::uint32_t realm = 0;
    std::uint32_t array_prototype_backing = 0;
    std::uint32_t object_prototype = 0;
    ShapeWord array_prototype_shape;
    ShapeWord object_prototype_shape;
    Object array_prototype;
    std::uint64_t epoch = 0;
    std::uint64_t integer_key_additions = 0;
    std::uint64_t prototype_change_counter = 0;
  } array_prototypes_memo;
  // The last transition found through each of eight slots (by the low three
  // bits of the parent's 0-based index); key tag 9 marks an empty entry.
  struct TransitionCacheEntry {
    PropertyKey key = PropertyKey::no_key();
    ShapeWord parent;
    ShapeWord child;
  };
  struct TransitionCache {
    std::array<TransitionCacheEntry, 8> entries{};
    std::uint64_t epoch = 0;
  } transition_cache;
  // The tree transitions of the last cached property adds, by a hash of the
  // parent shape's index and the key's cache (so that the adds of one
  // object literal's keys rarely share a slot): an object of shape `from` gaining `key`
  // through its lookup cache `cache` takes shape `to`, whose own entry in that
  // cache was written before `epoch` was read. Trusted while
  // lookup_cache_epoch is unchanged (no entry written or cleared, no
  // collection), so the add needs no transition search and no cache update.
  // A memo is written only while the cache holds its absent entry for
  // `from` (the key is on no object of the chain) or a prototype entry
  // whose holder keeps the key as a writable data property; while it is
  // trusted that entry stands. `slot` is `from`'s key count and `from_class` its
  // values class.
  struct AddTransitionMemo {
    std::uint64_t epoch = ~0ull;
    ShapeWord from;
    CacheHandle cache;
    ShapeWord to;
    PropertyKey key = PropertyKey::no_key();
    std::uint32_t slot = 0;
    ElementArrayClass from_class = ElementArrayClass::Empty;
    // The entry was a prototype's writable data property, which the add
    // shadows: trusted while property_change_counter is unchanged too.
    bool shadows = false;
    std::uint64_t property_change_counter = 0;
  };
  // Two ways per set: a new memo takes the set's first way and moves the
  // one there to the second, so that two adds meeting in a set both stay.
  std::array<AddTransitionMemo, 64> add_transition_memo{};
  static std::uint32_t add_transition_memo_set(ShapeWord from, CacheHandle cache) {
    const std::uint32_t h = from.index() * 0x9E3779B1u + cache.raw() * 0x85EBCA77u;
    return (h >> 27) << 1;
  }
  // The memo of an add of the key of `cache` to shape `from`, or null.
  [[gnu::always_inline]] const AddTransitionMemo* add_transition_memo_find(ShapeWord from, CacheHandle cache) const {
    const std::uint32_t set = add_transition_memo_set(from, cache);
    for (std::uint32_t i = set; i < set + 2; ++i) {
      const AddTransitionMemo& m = add_transition_memo[i];
      if (m.from == from && m.cache == cache && m.epoch == lookup_cache_epoch &&
          (!m.shadows || m.property_change_counter == property_change_counter)) {
        return &m;
      }
    }
    return nullptr;
  }
  void add_transition_memo_put(const AddTransitionMemo& memo) {
    const std::uint32_t set = add_transition_memo_set(memo.from, memo.cache);
    AddTransitionMemo& first = add_transition_memo[set];
    if (!(first.from == memo.from && first.cache == memo.cache)) add_transition_memo[set + 1] = first;
    first = memo;
  }
  // Deletes from tree shapes, by the low bits of the shape's index: an
  // object of shape `from` losing the key at `position` takes shape `to`.
  // Tree shapes and their transitions change only in a collection, so an
  // entry is trusted while no collection ran.
  struct DeleteTransitionMemo {
    std::uint64_t epoch = ~0ull;
    ShapeWord from;
    std::uint32_t position = 0;
    ShapeWord to;
  };
  std::array<DeleteTransitionMemo, 4> delete_transition_memo{};
  // The shapes and holders the lookup caches' entries may name, one bit per
  // hash of each (a set bit may stand for another): a delete that moves a
  // private shape's slots scans every cache record only when its shape or
  // its owner may be named. Every written entry sets its bits; cleared
  // entries leave them. A collection (which may move shape words and
  // handles) makes it stale, and its first use after one rebuilds it from
  // the entries.
  struct CacheNameFilter {
    std::uint64_t epoch = ~0ull;
    std::array<std::uint64_t, 64> bits{};
  };
  CacheNameFilter cache_name_filter;
  // The lookup cache of every key that has one, and a 64-slot front cache of
  // it probed in pairs.
  PropertyKeyCacheIds cache_key_table;
  struct FrontCacheSlot {
    PropertyKey key = PropertyKey::no_key();
    CacheHandle cache;
  };
  std::array<FrontCacheSlot, 64> cache_front{};
  // The fill a generic lookup was asked to record (receiver tag 0: none),
  // and how deep the own-property lookups that may consume it are nested.
  struct PendingCacheFill {
    Value receiver;
    PropertyKey key = PropertyKey::no_key();
    CacheHandle cache;
    ShapeWord shape;
  } pending_fill;
  std::uint32_t lookup_depth = 0;
  // Getter and setter memos of the cached accessor calls (function 0: empty).
  struct AccessorMemo {
    std::uint64_t epoch = 0;
    std::uint64_t property_change_counter = 0;
    std::uint32_t slot = 0;
    std::uint32_t object = 0;
    std::uint32_t function = 0;
  } getter_memo, setter_memo;
  // The getter the last cached accessor look-up found for an object of
  // `shape` through `cache`: trusted while no cache entry changed (the
  // lookup-cache epoch, which every collection advances) and no property
  // changed, so a read site may call it without reading the cache again.
  struct GetterFoundMemo {
    std::uint64_t epoch = ~0ull;
    std::uint64_t property_change_counter = 0;
    ShapeWord shape;
    CacheHandle cache;
    std::uint32_t function = 0;
  } getter_found_memo;
  // The shape standing for exotic objects without backing object of one
  // kind in one realm.
  struct KindShapeMemo {
    std::uint64_t epoch = 0;
    std::uint32_t realm = 0;
    std::uint8_t kind = 0;
    ShapeWord shape;
  } kind_shape_memo;
  // Answers of the promise steps' reads, trusted while lookup_cache_epoch
  // is unchanged (no cache entry written or cleared, no collection): the
  // shape of an ordinary object whose chain has no "then" (an absent entry
  // of the key's cache), and where "constructor" of a promise without
  // backing object in `realm` is found (a prototype entry: holder and
  // slot, read again on each use) with that realm's %Promise%.
  struct PromiseReadMemo {
    std::uint64_t then_epoch = ~0ull;
    ShapeWord then_absent_shape;
    std::uint64_t constructor_epoch = ~0ull;
    std::uint32_t realm = 0;
    std::uint32_t holder = 0;
    std::uint32_t slot = 0;
    Value promise_constructor;
  } promise_read_memo;
  // Where a generator's "next" is found: a generator whose backing object
  // has `shape`, read through the key's cache `cache` in `realm`, meets it
  // in a prototype holder's slot (read again on each use), which held that
  // realm's %GeneratorPrototype%.next. Trusted while lookup_cache_epoch is
  // unchanged.
  //
  // The re-read goes straight to the value: the holder's record sits at
  // `object_slot` (records move only at collections, which advance the
  // epoch) and must still hold the word `record` (shape and values array);
  // its shape must still keep its values in `values_class`, whose storage
  // is `storage` (the heap does not move), and the value lies at position
  // `at` of that storage's flat buffer. The position, not an address, is
  // kept, so moves of the buffer need no notice.
  struct GeneratorNextMemo {
    std::uint64_t epoch = ~0ull;
    ShapeWord shape;
    std::uint32_t cache = 0;
    std::uint32_t realm = 0;
    std::uint32_t object_slot = 0;
    ElementArrayClass values_class = ElementArrayClass::Empty;
    std::uint64_t record = 0;
    std::uint64_t at = 0;
    ValueClassStorage* storage = nullptr;
    Value next;
  } generator_next_memo;
  // Where the home realm's %Array.prototype%[Symbol.iterator] and
  // %ArrayIteratorPrototype%.next were found (holder object, its shape and
  // the key's slot), both the intrinsic functions: an array without a
  // backing object iterates without the protocol while both slots still
  // hold them. Trusted while no lookup-cache entry, property attribute or
  // layout changed and no collection ran; the slots are read again on each
  // use.
  struct ArrayIterationMemo {
    std::uint64_t epoch = ~0ull;
    std::uint64_t property_changes = 0;
    std::uint64_t layout_changes = 0;
    std::uint32_t realm = 0;
    std::uint32_t holders[2] = {0, 0};
    ShapeWord shapes[2];
    std::uint32_t slots[2] = {0, 0};
    Value expected[2];
  } array_iteration_memo;
  // A prototype chain of up to four plain objects remembered with each
  // object's shape word and key count (see chain_memo_holds): it describes
  // the chain while no collection ran, no property changed its attributes or
  // was deleted, no layout changed in place, and each object keeps its shape
  // word and key count (a private shape grows in place).
  struct ChainMemo {
    std::uint64_t epoch = ~0ull;
    std::uint64_t property_change_counter = 0;
    std::uint64_t layout_change_counter = 0;
    std::uint32_t length = 0;
    std::array<std::uint32_t, 4> objects{};
    std::array<ShapeWord, 4> shapes{};
    std::array<std::uint32_t, 4> key_counts{};
  };
  // The last prototype chain a for-in walk found without an enumerable name.
  ChainMemo nameless_chain_memo;
  // Tree shapes (never changed) whose every key is a name, neither an
  // integer, a symbol nor a private name, so that their key list is their
  // objects' own key order: direct-mapped by shape index, trusted while no
  // collection ran (a collection may free a shape and reuse its word).
  struct NameShapeMemo {
    std::uint64_t epoch = ~0ull;
    std::array<ShapeWord, 64> shapes{};
  } name_shape_memo;
  // Per script constructor (by its handle modulo the entry count): where its
  // backing object keeps "prototype" (the record word, the position and the
  // values class of the record's shape: the slot is read again on each use
  // while the record word is the same), the object read there, and that prototype's
  // root shape, the first shape of the objects it constructs. Trusted while
  // no collection ran and no layout changed in place. `has_instance_realm`:
  // the realm (0: none) in which instanceof found the constructor's own keys
  // without Symbol.hasInstance and its prototype that realm's
  // %Function.prototype%, whose Symbol.hasInstance never changes.
  static constexpr std::uint32_t kConstructMemoEntries = 64;
  struct ConstructMemo {
    std::uint64_t epoch = ~0ull;
    std::uint64_t layout_change_counter = 0;
    std::uint32_t function = 0;
    std::uint32_t backing = 0;
    std::uint64_t record = 0;
    std::uint32_t position = 0;
    ElementArrayClass values_class = ElementArrayClass::Empty;
    std::uint64_t prototype = 0;
    ShapeWord root;
    std::uint32_t has_instance_realm = 0;
  };
  std::array<ConstructMemo, kConstructMemoEntries> construct_memo{};
  // The shapes of arguments objects of 0 to 8 arguments, each with the
  // prototype it was built for.
  struct ArgumentsShapeMemo {
    std::uint64_t epoch = 0;
    Object prototype;
    ShapeWord shape;
  };
  std::array<ArgumentsShapeMemo, 9> arguments_shapes{};
  // Per element class: the collection epoch (plus one) in which its second
  // kept descriptor set was found to be the arguments objects' three, with
  // this thrower. The kept set changes only in a collection.
  struct ArgumentsKeptMemo {
    std::uint64_t epoch_plus_one = 0;
    Value thrower;
  };
  std::array<ArgumentsKeptMemo, 13> arguments_kept{};
  // The shape of iterator results {value, done} on the prototype it was
  // built for.
  ArgumentsShapeMemo iter_result_shape{};
  // The realm whose %Object.prototype% that prototype is (0: not known), so
  // that a result made for the same realm skips reading the realm.
  std::uint32_t iter_result_realm = 0;
  // The shape of RegExp match arrays' backing objects {index, input,
  // groups} on the prototype it was built for.
  ArgumentsShapeMemo match_array_shape{};
  // UTF-16 copies of match subjects decoded so far: a match call decodes at
  // most one (tests read it).
  std::uint64_t regexp_subject_conversions = 0;
  // The RegExp whose copy was made last, trusted until the next collection:
  // another RegExp given the same subject copies that copy instead of
  // decoding the text again.
  struct RegExpSubjectCopy {
    std::uint64_t epoch = ~0ull;
    std::uint32_t regexp = 0;
  } last_regexp_subject_copy;
  // The UTF-16 copy of the last text whose substrings a RegExp ran on (its
  // handle in `text`, 0 for none), shared by every RegExp: the parts a lexer
  // cuts from the front of a text one after another all read this one copy.
  // Emptied by each collection.
  struct SubstringUnits {
    std::uint32_t text = 0;
    MeterVec<std::uint16_t> units;
  } substring_units;
  // The last RegExp found with the built-in flag getters (see
  // regexp_is_pristine): the shape word and key count of its backing object
  // (none: it has none) and its prototype chain. While both hold, the
  // getters' lookups cross the same keys to the same accessors.
  struct RegExpGetterChainMemo {
    ShapeWord own;
    std::uint32_t own_key_count = 0;
    ChainMemo chain;
  } regexp_getter_chain_memo;
  // Per method the RegExp built-ins look up ("exec", Symbol.replace,
  // Symbol.split), where the last RegExp whose method was found built in
  // meets it: a RegExp of backing shape word `own` (none: no backing object)
  // and that shape's key count, asked in `realm`, reads the method from
  // `holder` by the cache entry's `flags` (read again on each use) and
  // compares it with `builtin`. Trusted while no cache entry changed (the
  // lookup-cache epoch, which every collection advances) and no property or
  // layout changed.
  struct RegExpMethodMemo {
    std::uint64_t epoch = ~0ull;
    std::uint64_t property_change_counter = 0;
    std::uint64_t layout_change_counter = 0;
    std::uint32_t realm = 0;
    ShapeWord own;
    std::uint32_t own_key_count = 0;
    Object holder;
    std::uint16_t flags = 0;
    Value builtin;
  };
  // The last realm's %RegExp% (its handle `constructor`) whose
  // [Symbol.species] was found to be the built-in getter: trusted while no
  // collection ran and no property or layout changed.
  struct RegExpSpeciesMemo {
    std::uint64_t epoch = ~0ull;
    std::uint64_t property_change_counter = 0;
    std::uint64_t layout_change_counter = 0;
    std::uint32_t constructor = 0;
  } regexp_species_memo;
  // The backing object of the last realm's %String.prototype% a cached read
  // on a string primitive went to (realm 0: none), trusted while no
  // collection ran: a backing object, once made, stays its object's.
  struct StringPrototypeMemo {
    std::uint64_t epoch = ~0ull;
    std::uint32_t realm = 0;
    std::uint32_t backing = 0;
  } string_prototype_memo;
  // The own data slots of that backing object that cached reads on string
  // primitives found, by the read's cache (its handle's low bits pick the
  // entry): the backing object and its shape then, and the slot's values
  // class, values index and slot. Trusted while lookup_cache_epoch is
  // unchanged (no cache entry written or cleared, no collection) and the
  // backing object still has that shape and values index; the slot is read
  // again at every hit, so a written value is seen.
  struct StringMethodMemo {
    std::uint64_t epoch = ~0ull;
    CacheHandle cache;
    ShapeWord shape;
    std::uint32_t backing = 0;
    std::uint32_t values = 0;
    std::uint32_t slot = 0;
    ElementArrayClass cls{};
  };
  std::array<StringMethodMemo, 16> string_method_memos{};
  // Keys found on no object of an ordinary object's chain, by the
  // receiver's shape word and the key's value word (a string, symbol or
  // integer as the script gave it), for the reads, `in` tests and adds by
  // expression key that no lookup cache answers. Kept only for chains of
  // ordinary objects whose prototypes all have private shapes: those change
  // in place, and every in-place key add, every prototype change and every
  // collection (shape words and handles reused) advance `absent_key_epoch`,
  // while a tree-shaped receiver that gains a key takes another shape word.
  // An entry is trusted while its epoch is the heap's.
  struct AbsentKeyMemo {
    std::uint64_t epoch = 0;
    std::uint64_t key = 0;
    std::uint32_t shape = 0;
  };
  std::uint64_t absent_key_epoch = 1;
  std::array<AbsentKeyMemo, 512> absent_key_memos{};
  static std::uint32_t absent_key_memo_index(std::uint32_t shape, std::uint64_t key) {
    return static_cast<std::uint32_t>(((key ^ (std::uint64_t{shape} << 40) ^ shape) * 0x9E3779B97F4A7C15ull) >> 55);
  }
  bool absent_key_memo_has(std::uint32_t shape, std::uint64_t key) const {
    const AbsentKeyMemo& m = absent_key_memos[absent_key_memo_index(shape, key)];
    return m.epoch == absent_key_epoch && m.key == key && m.shape == shape;
  }
  // Own keys found by expression-key reads: the receiver's shape word and
  // the key's value word, the key as the object model keys it and its
  // position in the shape's key list. A hit is trusted only while no
  // collection has run (handles and shape words are reused) and while the
  // shape's key list still holds that key at that position, which holds
  // for a private shape changed in place as well, since a key list holds
  // each key once.
  struct OwnKeyMemo {
    std::uint64_t epoch = ~0ull;
    std::uint64_t key = 0;
    PropertyKey property_key = PropertyKey::no_key();
    std::uint32_t shape = 0;
    std::uint32_t position = 0;
  };
  static std::uint32_t own_key_memo_index(std::uint32_t shape, std::uint64_t key) {
    return static_cast<std::uint32_t>(((key ^ (std::uint64_t{shape} << 40) ^ shape) * 0x9E3779B97F4A7C15ull) >> 56);
  }
  void absent_keys_may_appear() {
    if (absent_key_epoch == ~std::uint64_t{0}) fatal_arithmetic_overflow();
    ++absent_key_epoch;
  }
  // The last patterns the RegExp constructor compiled: each one's text, its
  // flags and the program, which the next RegExp of the same text and flags
  // shares instead of parsing again (a program is never changed once made).
  // Code that builds a few patterns again and again in turn finds them all;
  // a new one takes the place of the one used longest ago.
  struct RegExpCompileMemo {
    std::string text;
    std::uint8_t flags = 0;
    std::shared_ptr<const rexil::RegexProgram> program;
    std::uint64_t last_use = 0;
  };
  std::array<RegExpCompileMemo, 16> regexp_compile_memos{};
  std::uint64_t regexp_compile_memo_clock = 0;
  // The position indexes of key arrays of 32 keys and more.
  PositionIndexCache position_index;
  // DataView byte lengths and offsets past 32 bits, by view handle.
  HandleSideTable data_view_byte_lengths;
  HandleSideTable data_view_byte_offsets;
  // Typed-array byte lengths, byte offsets and lengths past their 32-bit
  // fields, by typed-array handle.
  HandleSideTable typed_array_byte_lengths;
  HandleSideTable typed_array_byte_offsets;
  HandleSideTable typed_array_lengths;
  // The heap's own set of array-buffer handles (the entry values are
  // unused); membership keeps no buffer alive.
  HandleSideTable array_buffer_set;

  std::shared_ptr<SharedStringMemory> string_memory;
  StringHasher hasher;
  InternTable intern;
  // Substring records made or kept by the last collection: the collector
  // settles their parents only while there are some.
  std::uint64_t substring_records = 0;
  KeyedHasher position_index_hasher;
  KeyedHasher transition_hasher;
  // Keys of the SipHash-hashed key tables, drawn with the heap.
  std::uint64_t sip_k0 = 0;
  std::uint64_t sip_k1 = 0;

  // The record of a handle: a reference, or the row reference of a
  // column-store kind.
  template <class R>
  HeapRow<R> get(BaseIndex<R> h) {
    return get_inlined(h);
  }
  // `get` always inlined, for the few hot reads of the interpreter where
  // the call costs more than the read (forcing `get` itself inline
  // everywhere crowds the interpreter loop).
  template <class R>
  [[gnu::always_inline]] HeapRow<R> get_inlined(BaseIndex<R> h) {
#ifndef NDEBUG
    if (intrinsic_fill_watch != nullptr) [[unlikely]] intrinsic_fill_watch->check_read(RecordTraits<R>::kKind, h.raw());
#endif
    auto& v = RecordTraits<R>::vec(*this);
    std::uint32_t slot = slot_of(RecordTraits<R>::kKind, h.raw());
    if constexpr (std::is_same_v<HeapVector<R>, MeterVec<R>>) {
      // The bound in bytes: the record's address needs the product anyway,
      // and the vector's length in bytes needs no division.
      if (std::uint64_t{slot} * sizeof(R) >= v.size() * sizeof(R)) [[unlikely]] fatal_handle(RecordTraits<R>::kKind, h.raw());
      return v.data()[slot];
    } else {
      if (slot >= v.size()) [[unlikely]] fatal_handle(RecordTraits<R>::kKind, h.raw());
      return v[slot];
    }
  }
  // The vector slot of a stored handle (raw 0, stale handles and a kind that
  // names no vector, such as the None of an unknown element class, answer a
  // slot past any vector, which every caller's bounds test rejects).
  [[gnu::always_inline]] std::uint32_t slot_of(HeapKind k, std::uint32_t raw) const {
    if (!handles_moved) [[likely]] return raw - 1u;
    std::size_t i = static_cast<std::size_t>(k);
    if (i >= kHeapKindCount) [[unlikely]] return 0xFFFFFFFFu;
    return handle_slot(raw, kHandlePrefix[i], handle_base[i]);
  }
  // The handle of a slot.
  std::uint32_t handle_of(HeapKind k, std::uint64_t slot) const {
    if (!handles_moved) [[likely]] return static_cast<std::uint32_t>(slot + 1);
    std::size_t i = static_cast<std::size_t>(k);
    return slot_handle(slot, kHandlePrefix[i], handle_base[i]);
  }
  // The stop for a handle that names no record: "stale handle ..." below
  // the kind's base, "Invalid handle Name(slot)" otherwise.
  [[noreturn, gnu::cold]] void fatal_handle(HeapKind k, std::uint32_t raw) const;
  template <class R>
  HeapConstRow<R> get(BaseIndex<R> h) const {
    return const_cast<Heap*>(this)->get(h);
  }
  // The handle the next record of R gets.
  template <class R>
  BaseIndex<R> next_handle() {
    auto& v = RecordTraits<R>::vec(*this);
    std::uint64_t n = v.size();
    std::size_t i = static_cast<std::size_t>(RecordTraits<R>::kKind);
    return BaseIndex<R>::from_position(n < kHandlePrefix[i] ? n : n + handle_base[i]);
  }
  // Appends a record; its handle is the vector's new length (plus the base).
  template <class R>
  BaseIndex<R> push(R record) {
    BaseIndex<R> h = next_handle<R>();
    RecordTraits<R>::vec(*this).push_back(std::move(record));
    return h;
  }
  // Appends a default record, made in place (kinds stored whole).
  template <class R>
  BaseIndex<R> push_default() {
    BaseIndex<R> h = next_handle<R>();
    RecordTraits<R>::vec(*this).emplace_back();
    return h;
  }

  // The step countdown and charged steps of the agent that owns the heap
  // (null in a heap of its own): the text of every string made (hashed to
  // be interned, and copied) is charged there, a step per 16 bytes as copies
  // are, so that no built-in that builds a long text escapes the limits.
  std::uint32_t* owner_step_countdown = nullptr;
  std::uint64_t* owner_charged_steps = nullptr;
  void count_made_steps(std::uint64_t bytes) {
    if (owner_step_countdown != nullptr) count_steps(*owner_step_countdown, *owner_charged_steps, bytes / 16);
  }

  // Adds to the allocation counter; an overflow is a fatal stop.
  void charge(std::uint64_t bytes) {
    if (allocation_counter + bytes < allocation_counter) [[unlikely]] fatal_arithmetic_overflow();
    allocation_counter += bytes;
  }

  // A cache entry changed, or handles and shapes may have moved: every
  // filled read memo is emptied (the cost is the memos filled since the
  // last time). Advances the lookup-cache epoch for the other memos.
  void lookup_caches_changed() {
    ++lookup_cache_epoch;
    if (memo_holders_noted) [[unlikely]] memo_holders_clear();
    while (FilledReadMemos* t = filled_read_memos) {
      for (std::uint32_t i = t->first; i != 0;) {
        PropertyReadMemo& m = t->sites[i - 1].memo;
        i = m.next;
        m = PropertyReadMemo{};
      }
      t->first = 0;
      t->unlist();
    }
  }
  // Out of line, as is the emptying below: the interpreter loop inlines
  // the callers.
  [[gnu::noinline]] void memo_holders_clear() {
    memo_holders = {};
    memo_holders_noted = false;
  }
  static std::uint32_t memo_holder_hash(std::uint32_t slot) {
    return static_cast<std::uint32_t>((std::uint64_t{slot} * 0x9E3779B97F4A7C15ull) >> 56);
  }
  // Object slot `slot` holds values a filled prototype memo reads by address.
  void memo_holder_note(std::uint32_t slot) {
    std::uint32_t& e = memo_holders[memo_holder_hash(slot)];
    if (e == slot + 1u) return;
    e = e == 0 ? slot + 1u : kMemoHolderShared;
    memo_holders_noted = true;
  }
  // The object at slot `slot` takes another values index or class, or moves
  // its slots: the memos reading its values by address are emptied.
  [[gnu::always_inline]] void object_values_moving(std::uint32_t slot) {
    const std::uint32_t e = memo_holders[memo_holder_hash(slot)];
    if (e == 0) [[likely]] return;
    if (e == slot + 1u || e == kMemoHolderShared) memo_holder_moved();
  }
  [[gnu::noinline]] void memo_holder_moved() { lookup_caches_changed(); }
  // Adds site `index` of `table`, whose memo was just filled, to the filled
  // memos.
  void read_memo_filled(FilledReadMemos& table, std::uint32_t index) {
    table.sites[index].memo.next = table.first;
    table.first = index + 1;
    if (table.link != nullptr) return;
    table.next = filled_read_memos;
    if (table.next != nullptr) table.next->link = &table.next;
    table.link = &filled_read_memos;
    filled_read_memos = &table;
  }

  // --- Strings -----------------------------------------------------------
  StringRecord& string_record(std::uint32_t handle) { return get(BaseIndex<StringRecord>::from_raw(handle)); }
  // The raw hash of a record: cached, or computed from its text.
  std::uint64_t record_raw_hash(const StringRecord& r) const {
    return r.hash != kHashUnknown ? r.hash : hasher.hash_bytes(0, r.bytes());
  }
  // Intern lookup by bytes; `raw` receives H(0, bytes) either way.
  std::optional<std::uint32_t> find_string(std::string_view bytes, std::uint64_t& raw);
  // Intern lookup with a known raw hash and an equality on records.
  template <class Eq>
  std::optional<std::uint32_t> find_string_hashed(std::uint64_t raw, Eq&& eq) {
    auto pos = intern.find(hasher.intern_mix(raw), [&](std::uint32_t handle) { return eq(string_record(handle)); });
    if (!pos) return std::nullopt;
    return intern.slot_at(*pos);
  }
  // Pushes a record whose text is not interned and registers it, with the
  // charges of a created string (64 + 4, and its data bytes).
  Value create_string(StringRecord&& record);
  // The same without charges.
  std::uint32_t push_string_record(StringRecord record);
  // A new Owned record of a text not interned yet (`raw`: its hash), made in
  // place with the charges of `create_string`: a copy of `bytes` (inline when
  // it fits), or the string `bytes` itself.
  Value create_owned_copy(std::string_view bytes, std::uint64_t raw);
  Value create_owned(std::string&& bytes, std::uint64_t raw);
  // The string of a text: the interned one, else a new Owned record holding
  // a copy (charged as `create_string`), made in place. The text is hashed
  // once, for both the probe and the insertion. Texts of at most 7 bytes
  // are the caller's (small strings).
  Value intern_copy(std::string_view bytes);
  // The interned handle of an equal text (the record is dropped), else the
  // record created.
  Value intern_or_push_string(StringRecord&& record);
  // Pushes a built text's record outside the intern table, unhashed (the
  // charges of `create_string`): a concatenation costs only its making.
  Value create_unlisted_string(StringRecord&& record);
  // A built text's new Owned record, holding `bytes`, outside the intern table.
  Value create_unlisted(std::string&& bytes);
  // The interned record of a string's text: the string itself when it is
  // in the table, else an equal interned record, else the string, entered
  // into the table now. Reading a shared text for its hash freezes it.
  std::uint32_t interned_string(std::uint32_t handle);
  void intern_rehash();

  // --- Symbols -----------------------------------------------------------
  // A new symbol; `description` is a String word or empty for none.
  Value create_symbol(Value description);

  // The RegExp method memos (RegExpMethodMemo above), by RegExpMethod; kept
  // last so that the fields the interpreter reads keep their places.
  std::array<RegExpMethodMemo, 4> regexp_method_memos;
  // What the RegExp built-ins found for RegExps without a backing object
  // (all of them stand on the home realm's %RegExp.prototype%), asked in
  // `realm`, so that a call checks them at once: per RegExpMethod the holder
  // and cache-entry flags its built-in is read through (read again on each
  // use, as a plain write changes it in place) and that built-in (empty: not
  // found yet), and whether "flags" and every flag getter were found
  // built in. Trusted while no cache entry changed (the lookup-cache epoch,
  // which every collection advances) and no property or layout changed.
  struct RegExpBuiltinsMemo {
    struct Method {
      Object holder;
      std::uint16_t flags = 0;
      Value builtin;
    };
    std::uint64_t epoch = ~0ull;
    std::uint64_t property_change_counter = 0;
    std::uint64_t layout_change_counter = 0;
    std::uint32_t realm = 0;
    bool getters = false;
    std::array<Method, 4> methods;
  } regexp_builtins_memo;
  // The own-key memo (OwnKeyMemo above), kept last as well.
  std::array<OwnKeyMemo, 256> own_key_memos{};

 private:
  std::uint64_t next_symbol_id_ = 1;
};

// Marks a reserved intrinsic record as filled (debug builds, during realm
// creation); the filling step calls it before it writes the record.
inline void intrinsic_mark_filled(Heap& heap, HeapKind kind, std::uint32_t raw) {
#ifndef NDEBUG
  if (heap.intrinsic_fill_watch != nullptr) heap.intrinsic_fill_watch->mark_filled(kind, raw);
#else
  (void)heap, (void)kind, (void)raw;
#endif
}

// A region that holds raw handles (a try form, a storage operation): a
// collection inside it would leave them stale, so the collector's entry
// check stops instead.
class NoGcGuard {
 public:
  explicit NoGcGuard(Heap& heap) : heap_(heap) { ++heap_.no_gc_depth; }
  ~NoGcGuard() { --heap_.no_gc_depth; }
  NoGcGuard(const NoGcGuard&) = delete;
  NoGcGuard& operator=(const NoGcGuard&) = delete;

 private:
  Heap& heap_;
};
// The first step of every collection.
inline void heap_collection_entry_check(const Heap& heap) {
  if (heap.no_gc_depth != 0) engine_fatal("garbage collection inside a no-collection region");
}

#define QW_RECORD_TRAITS(kind, record, member, name, ...)              \
  template <>                                                          \
  struct RecordTraits<record> {                                        \
    static constexpr HeapKind kKind = HeapKind::kind;                  \
    static constexpr const char* kName = name;                         \
    static HeapVector<record>& vec(Heap& h) { return h.member; }       \
  };                                                                   \
  static_assert(HeapRecord<record>, "record contract of " #record);
QW_HEAP_RECORD_KINDS(QW_RECORD_TRAITS)
#undef QW_RECORD_TRAITS

}  // namespace kelvo
