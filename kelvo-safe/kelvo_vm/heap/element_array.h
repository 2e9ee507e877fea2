// Element arrays: the value arrays of objects and the key arrays of shapes,
// stored per capacity class in the heap's `ElementStore`.
//
// Class En holds arrays of one fixed capacity N. E1-E16 use the flat layout
// (array i is the block of N slots at (i - 1) x N of one vector per class),
// E24 and E32 the separate layout (array i is a vector of its own, lengthened
// on demand). Both layouts are implemented for every class; the flag is fixed
// at heap creation. Arrays are only appended; only the collector compacts a
// class and renumbers its arrays, so a handle is valid until the next
// collection. An owner names its value array with an `ElementsVector`, a
// shape its key array with (class, `PropertyKeyIndex`, count).
//
// Descriptors that differ from a plain writable, enumerable, configurable
// data element live beside the values of a class: a bitmap (has-descriptors,
// shares-kept, which kept set) per array, a descriptor map from array index
// to its set, two kept sets that arrays of equal descriptors share instead
// of a copy each (the first for function objects and other objects of
// plain data descriptors, the second for arguments objects, so that the two
// kinds in one class never take each other's), and the store-check cache of
// the last element a try-set found storable.
//
// Growth that can fail returns an `AllocError`; the storage is then as it was.
#pragma once

#include <array>
#include <cstdint>
#include <memory>
#include <optional>
#include <span>

#include "kelvo-safe/kelvo_vm/ecmascript/types/language/value.h"
#include "kelvo-safe/kelvo_vm/hashing/hashing.h"
#include "kelvo-safe/kelvo_vm/heap/element_array_class.h"
#include "kelvo-safe/kelvo_vm/heap/meter_vec.h"
#include "kelvo-safe/kelvo_vm/table/engine_table.h"

namespace kelvo {

struct GlobalBindingMemo;

struct ElementsVector {
  std::uint32_t length = 0;
  std::uint32_t index = 1;
  ElementArrayClass cls = ElementArrayClass::Empty;
  bool length_writable = true;
  friend bool operator==(const ElementsVector&, const ElementsVector&) = default;
};

// A key array: its class and 1-based index (the count lives in the shape).
struct KeyArrayRef {
  ElementArrayClass cls = ElementArrayClass::Empty;
  std::uint32_t index = 1;
  friend bool operator==(const KeyArrayRef&, const KeyArrayRef&) = default;
};

// An element's descriptor. Kinds 0-23 in six groups of four; inside a group
// bit 1 = not enumerable, bit 0 = not configurable. 0-3 writable data, 4-7
// read-only data, 8-11 accessor without functions, 12-15 getter, 16-19
// setter, 20-23 getter and setter. 24 = none.
struct ElementDescriptor {
  std::uint8_t kind = 24;
  Value first;   // getter, or the setter of a setter-only accessor
  Value second;  // setter of kinds 20-23
  friend bool operator==(const ElementDescriptor&, const ElementDescriptor&) = default;
};
inline constexpr std::uint8_t kNoElementDescriptor = 24;
constexpr bool descriptor_is_enumerable(std::uint8_t k) { return k % 4 < 2; }
constexpr bool descriptor_is_configurable(std::uint8_t k) { return k % 2 == 0; }
constexpr bool descriptor_is_writable_data(std::uint8_t k) { return k <= 3; }
constexpr bool descriptor_is_accessor(std::uint8_t k) { return k >= 8 && k <= 23; }
constexpr bool descriptor_has_getter(std::uint8_t k) { return (k >= 12 && k <= 15) || (k >= 20 && k <= 23); }
constexpr bool descriptor_has_setter(std::uint8_t k) { return k >= 16 && k <= 23; }

struct DescriptorEntry {
  std::uint32_t element = 0xFFFFFFFFu;
  ElementDescriptor descriptor;
};
struct DescriptorEntryTraits {
  using Slot = DescriptorEntry;
  static Slot vacant() { return DescriptorEntry{}; }
  static bool is_vacant(const Slot& s) { return s.element == 0xFFFFFFFFu; }
};

// The descriptors of one array: a vector of at most 8 entries (linear
// search), turned into a hash table at the ninth distinct element; never back.
class ElementDescriptorSet {
 public:
  static constexpr std::size_t kVectorLimit = 8;
  bool is_table() const { return is_table_; }
  std::size_t size() const { return is_table_ ? table_.count() : vec_.size(); }
  std::optional<ElementDescriptor> find(std::uint32_t element) const;
  // Replaces an existing entry (answering the old descriptor) or adds one.
  std::optional<ElementDescriptor> insert(std::uint32_t element, ElementDescriptor d);
  bool remove(std::uint32_t element);
  ElementDescriptorSet clone() const;
  template <class F>
  void for_each(F&& f) const {
    if (is_table_) {
      table_.for_each_live([&](const DescriptorEntry& e) { f(e.element, e.descriptor); });
    } else {
      for (const DescriptorEntry& e : vec_) f(e.element, e.descriptor);
    }
  }
  // Every descriptor, writable in place (the collector rewrites the
  // accessor functions; elements and kinds stay).
  template <class F>
  void for_each_descriptor_mut(F&& f) {
    if (is_table_) {
      table_.for_each_live_mut([&](DescriptorEntry& e) { f(e.descriptor); });
    } else {
      for (DescriptorEntry& e : vec_) f(e.descriptor);
    }
  }

 private:
  std::uint64_t hash(std::uint32_t element) const { return hasher_.feed_u64(hasher_.seed, element); }
  bool is_table_ = false;
  MeterVec<DescriptorEntry> vec_;
  EngineTable<DescriptorEntryTraits> table_;
  KeyedHasher hasher_;
};

// Bit (i - 1) mod 64 of word (i - 1) / 64 describes array i.
struct DescriptorBitmapWord {
  std::uint64_t has = 0;     // the array has descriptors
  std::uint64_t shares = 0;  // they are one of the class's kept sets
  std::uint64_t second = 0;  // that set is the second kept set
};

// Descriptor map slots: array index (0 vacant) and its owned set.
struct DescriptorMapSlot {
  std::uint32_t array = 0;
  ElementDescriptorSet* set = nullptr;  // owned by the storage
};
struct DescriptorMapTraits {
  using Slot = DescriptorMapSlot;
  static Slot vacant() { return DescriptorMapSlot{}; }
  static bool is_vacant(const Slot& s) { return s.array == 0; }
};

template <class SlotT>
struct ClassStorage {
  MeterVec<SlotT> flat;
  MeterVec<MeterVec<SlotT>> separate;
  bool separate_mode = false;
  // Where the bytes of every block or reservation made in this class are
  // added (the heap's allocation counter; the store's own in a bare store).
  std::uint64_t* made_bytes = nullptr;
  // Counts `slots` new slots (a flat block, or a separate array's growth of
  // capacity) where they are made, so that no maker of element storage
  // leaves it outside the heap's measure.
  [[gnu::always_inline]] void count_made(std::uint64_t slots) { *made_bytes += slots * sizeof(SlotT); }
};

using KeyClassStorage = ClassStorage<PropertyKey>;

class ValueClassStorage : public ClassStorage<Value> {
 public:
  ValueClassStorage() : descriptor_hasher(KeyedHasher::fresh()) {}
  ~ValueClassStorage();
  ValueClassStorage(ValueClassStorage&&) noexcept;
  ValueClassStorage& operator=(ValueClassStorage&&) = delete;

  // The array's own set in the descriptor map, or null.
  ElementDescriptorSet* own_set(std::uint32_t array) const;
  // Inserts a set under the array, dropping one held before.
  void put_set(std::uint32_t array, ElementDescriptorSet set);
  // Makes room for one more map entry.
  AllocStatus reserve_map_entry();
  // Drops the array's own set, if any.
  void remove_set(std::uint32_t array);
  // The collector's rebuild of the descriptor map: `rule(array, set)`
  // answers the array's new index, or 0 when the array died (its set is
  // freed). Indexes only fall, so two entries never meet under one index.
  template <class Rule>
  void rekey_descriptors(Rule&& rule) {
    if (descriptors.count() == 0) return;
    MeterVec<DescriptorMapSlot> moved;
    moved.reserve_exact(descriptors.count());
    descriptors.for_each_live([&](const DescriptorMapSlot& s) { moved.push_back_reserved(s); });
    EngineTable<DescriptorMapTraits> fresh;
    descriptors = std::move(fresh);
    for (DescriptorMapSlot& m : moved) {
      std::uint32_t to = rule(m.array, *m.set);
      if (to == 0) {
        delete m.set;
        continue;
      }
      if (descriptors.find(map_hash(to), [to](const DescriptorMapSlot& s) { return s.array == to; })) {
        engine_fatal("reassigned descriptor key collided with a live entry");
      }
      descriptors.insert_growing(map_hash(to), DescriptorMapSlot{to, m.set},
                                 [this](const DescriptorMapSlot& s) { return map_hash(s.array); });
    }
  }

  EngineTable<DescriptorMapTraits> descriptors;
  KeyedHasher descriptor_hasher;
  MeterVec<DescriptorBitmapWord> bitmap;
  std::unique_ptr<ElementDescriptorSet> kept_descriptors;
  std::unique_ptr<ElementDescriptorSet> second_kept_descriptors;
  std::unique_ptr<ElementDescriptorSet>& kept_slot(bool second) {
    return second ? second_kept_descriptors : kept_descriptors;
  }
  const ElementDescriptorSet* kept_set(bool second) const {
    return (second ? second_kept_descriptors : kept_descriptors).get();
  }
  // The store-check cache: one element that passed per low bits of the
  // element (array index 0 = empty), so that repeated stores to one element
  // and stores taking turns between many (the globals of one global object,
  // declared one after another) skip the lookup. An entry counts only in the
  // round it was made in: `forget_store_checks` starts the next round, which
  // empties the whole cache at once.
  struct StoreCheckPass {
    std::uint32_t array = 0;
    std::uint32_t element = 0;
    std::uint64_t round = 0;
  };
  static constexpr std::size_t kStoreCheckPasses = 64;
  std::array<StoreCheckPass, kStoreCheckPasses> store_check_passes{};
  std::uint64_t store_check_round = 1;
  void forget_store_checks() { ++store_check_round; }
  StoreCheckPass& store_check_pass(std::uint32_t element) {
    return store_check_passes[element & (kStoreCheckPasses - 1)];
  }
  bool store_check_passed(std::uint32_t index, std::uint32_t element) const {
    const StoreCheckPass& pass = store_check_passes[element & (kStoreCheckPasses - 1)];
    return pass.array == index && pass.element == element && pass.round == store_check_round && index != 0;
  }
  // The heap's global binding memo once it has kept an address inside a
  // class's flat buffer (null in a bare element store).
  GlobalBindingMemo* address_memo = nullptr;

 private:
  std::uint64_t map_hash(std::uint32_t array) const { return descriptor_hasher.feed_u64(descriptor_hasher.seed, array); }
};

// Empties the global binding memo when it keeps an address inside `s`'s
// flat buffer, which has just moved.
[[gnu::cold]] void elements_values_flat_moved(ValueClassStorage& s);

// Runs `change` (on the class's flat values vector, answering an
// `AllocStatus`): every growth and reallocation of a class's flat values
// buffer goes through here, so that a move of the buffer empties the
// global binding memo, whose hit reads at an address inside it.
template <class Change>
AllocStatus elements_values_flat_change(ValueClassStorage& s, Change&& change) {
  const Value* before = s.flat.data();
  AllocStatus status = change(s.flat);
  if (s.flat.data() != before) [[unlikely]] elements_values_flat_moved(s);
  return status;
}

// A class byte that names no storage (Empty, EmptyIntrinsic, or none).
[[noreturn, gnu::cold]] void fatal_storageless_class(std::uint8_t cls);

class ElementStore {
 public:
  ElementStore();
  // The classes point at the store's counter: the store stays where it is.
  ElementStore(const ElementStore&) = delete;
  ElementStore& operator=(const ElementStore&) = delete;
  // Every class adds the bytes it makes to `counter` from now on.
  void count_made_into(std::uint64_t* counter);
  // The bytes made since the store was created, when it counts on its own.
  std::uint64_t own_made_bytes() const { return own_made_bytes_; }
  [[gnu::always_inline]] ValueClassStorage& values(ElementArrayClass c) { return values_[slot_of(c)]; }
  KeyClassStorage& keys(ElementArrayClass c) { return keys_[slot_of(c)]; }

 private:
  [[gnu::always_inline]] static std::size_t slot_of(ElementArrayClass c) {
    auto n = static_cast<std::uint8_t>(c);
    if (n < 2 || n > 12) [[unlikely]] fatal_storageless_class(n);
    return n - 2u;
  }
  std::array<KeyClassStorage, 11> keys_;
  std::array<ValueClassStorage, 11> values_;
  std::uint64_t own_made_bytes_ = 0;
};

// The position of `element` of array `index` (from 1) in the flat storage of
// class byte `c` (2..12), or a position past any storage when the element
// lies beyond the class's stride. Strides are powers of two (E32's is 2^32):
// shifts, no multiply, on the cached reads' hot path.
[[gnu::always_inline]] inline std::uint64_t elements_flat_position(std::uint8_t c, std::uint32_t index,
                                                                   std::uint32_t element) {
  const unsigned stride_log2 = kElementArrayStrideLog2[c];
  if ((std::uint64_t{element} >> stride_log2) != 0) return UINT64_MAX;
  return (std::uint64_t{index - 1u} << stride_log2) | element;
}

// The slot at `element` of array `index` in a class, read without knowing
// the array's length: null when it lies beyond the class's storage.
inline const Value* elements_try_read(ElementStore& store, ElementArrayClass cls, std::uint32_t index,
                                      std::uint32_t element) {
  auto c = static_cast<std::uint8_t>(cls);
  if (static_cast<std::uint8_t>(c - 2u) > 10u || index == 0) return nullptr;
  ValueClassStorage& s = store.values(cls);
  if (s.separate_mode) [[unlikely]] {
    if (index - 1u >= s.separate.size() || element >= s.separate[index - 1u].size()) return nullptr;
    return &s.separate[index - 1u][element];
  }
  const std::uint64_t at = elements_flat_position(c, index, element);
  if (at >= s.flat.size()) return nullptr;
  return &s.flat[at];
}

// The same slot for writing.
inline Value* elements_try_slot(ElementStore& store, ElementArrayClass cls, std::uint32_t index, std::uint32_t element) {
  return const_cast<Value*>(elements_try_read(store, cls, index, element));
}

// The key at `element` of key array `index` in a class, read in line: null
// when it lies beyond the class's storage.
[[gnu::always_inline]] inline const PropertyKey* property_key_try_read(ElementStore& store, ElementArrayClass cls,
                                                                       std::uint32_t index, std::uint32_t element) {
  auto c = static_cast<std::uint8_t>(cls);
  if (static_cast<std::uint8_t>(c - 2u) > 10u || index == 0) return nullptr;
  KeyClassStorage& s = store.keys(cls);
  if (s.separate_mode) [[unlikely]] {
    if (index - 1u >= s.separate.size() || element >= s.separate[index - 1u].size()) return nullptr;
    return &s.separate[index - 1u][element];
  }
  const std::uint64_t at = elements_flat_position(c, index, element);
  if (at >= s.flat.size()) return nullptr;
  return &s.flat[at];
}

// The same slot's value, or the empty word where `elements_try_read` gives
// null: one answer in one register for the cached reads.
[[gnu::always_inline]] inline Value elements_try_get(ElementStore& store, ElementArrayClass cls, std::uint32_t index,
                                                     std::uint32_t element) {
  auto c = static_cast<std::uint8_t>(cls);
  if (static_cast<std::uint8_t>(c - 2u) > 10u || index == 0) return Value();
  ValueClassStorage& s = store.values(cls);
  if (s.separate_mode) [[unlikely]] {
    const Value* v = elements_try_read(store, cls, index, element);
    return v != nullptr ? *v : Value();
  }
  const std::uint64_t at = elements_flat_position(c, index, element);
  return at < s.flat.size() ? s.flat[at] : Value();
}

template <class T>
class [[nodiscard]] AllocResult {
 public:
  AllocResult(T value) : value_(value) {}
  AllocResult(AllocError e) : error_(e) {}
  bool ok() const { return value_.has_value(); }
  const T& value() const { return *value_; }
  AllocError error() const { return error_; }

 private:
  std::optional<T> value_;
  AllocError error_;
};

inline constexpr PropertyKey kFillerKey = PropertyKey::filler();

// --- Bitmap and sharing --------------------------------------------------------
struct BitmapBit {
  DescriptorBitmapWord& word;
  std::uint64_t mask;
};
// The word covering array i, growing the bitmap to max(j + 1, 2 x words).
BitmapBit descriptor_bitmap_word(ValueClassStorage& s, std::uint32_t array);
[[gnu::always_inline]] inline bool descriptor_has_bit(const ValueClassStorage& s, std::uint32_t array) {
  const std::size_t j = (array - 1u) / 64;
  return j < s.bitmap.size() && (s.bitmap[j].has & (1ull << ((array - 1u) % 64))) != 0;
}
bool descriptor_shares_bit(const ValueClassStorage& s, std::uint32_t array);

// The append to a full small flat array without descriptors (E1 to E4: an
// object's third or fifth key) when the next class's flat storage has room:
// the block copied into a new block of that class, the value after it, the
// rest empty, as the reallocation would lay it out (the old block is left
// for the collector). `value` is stored as given (callers pass no empty
// word). False with nothing changed in every other case.
[[gnu::always_inline]] inline bool elements_grow_small_flat(ElementStore& store, ElementsVector& v, Value value) {
  const auto c = static_cast<std::uint8_t>(v.cls);
  if (c < static_cast<std::uint8_t>(ElementArrayClass::E1) || c > static_cast<std::uint8_t>(ElementArrayClass::E4) ||
      v.length != kElementArrayCapacity[c] || v.index == 0) {
    return false;
  }
  ValueClassStorage& from = store.values(v.cls);
  const std::uint64_t at = elements_flat_position(c, v.index, 0);
  ValueClassStorage& to = store.values(static_cast<ElementArrayClass>(c + 1));
  const std::uint64_t w = kElementArrayCapacity[c + 1];
  if (from.separate_mode || to.separate_mode || at + v.length > from.flat.size() || descriptor_has_bit(from, v.index) ||
      to.flat.capacity() - to.flat.size() < w) {
    return false;
  }
  const std::uint64_t count = (to.flat.size() + w) >> kElementArrayStrideLog2[c + 1];
  if (count - 1u >= 0xFFFFFFFFull) return false;
  const Value* old = from.flat.data() + at;
  Value* out = to.flat.extend_in_room(w);
  to.count_made(w);
  std::uint64_t i = 0;
  for (; i < v.length; ++i) out[i] = old[i];
  out[i++] = value;
  for (; i < w; ++i) out[i] = Value();
  v.cls = static_cast<ElementArrayClass>(c + 1);
  v.index = static_cast<std::uint32_t>(count);
  ++v.length;
  return true;
}
// The array's set by the lookup rule (possibly the kept set), or null.
const ElementDescriptorSet* elements_descriptor_set(const ValueClassStorage& s, std::uint32_t array);
// Gives an array that shares a kept set a private copy.
void elements_unshare_descriptors(ValueClassStorage& s, std::uint32_t array);
// Marks an array as sharing the class's first (or `second`) kept set,
// creating that set from `set` when the class has none.
void elements_share_kept_descriptors(ValueClassStorage& s, std::uint32_t array, const ElementDescriptorSet& set,
                                     bool second = false);
// Whether the class's first (or `second`) kept set holds exactly the
// descriptors `described` names (element i of the array has
// `descriptors[i]` where that is not `kNoElementDescriptor`); false when
// there is no such kept set.
bool elements_kept_descriptors_equal(const ValueClassStorage& s, std::span<const ElementDescriptor> descriptors,
                                     std::size_t described, bool second = false);
// Makes the array's own set the class's first (or `second`) kept set,
// shared by the array, when the class keeps no such set; later arrays made
// with equal descriptors share it.
void elements_keep_own_descriptors(ValueClassStorage& s, std::uint32_t array, bool second = false);
// Lets an array whose own set holds only data descriptors share the class's
// kept set instead, when the kept set is the same or there is none yet.
void elements_share_equal_descriptors(ValueClassStorage& s, std::uint32_t array);

// --- Views ---------------------------------------------------------------------
struct ElementsView {
  std::span<const Value> slots;
  const ElementDescriptorSet* descriptors = nullptr;
};
// The array's descriptor entry in a mutable view: occupied (its own set) or
// vacant (the caller may insert a first set).
class DescriptorEntryRef {
 public:
  DescriptorEntryRef(ValueClassStorage* s, std::uint32_t array, ElementDescriptorSet* set)
      : storage_(s), array_(array), set_(set) {}
  bool is_occupied() const { return set_ != nullptr; }
  ElementDescriptorSet* set() const { return set_; }
  std::uint32_t array() const { return array_; }
  // Vacant entry: sets the has-descriptors bit and inserts the set.
  ElementDescriptorSet& insert(ElementDescriptorSet set);
  // Occupied entry: removes the set from the map (the bit stays).
  void remove();

 private:
  ValueClassStorage* storage_;
  std::uint32_t array_;
  ElementDescriptorSet* set_;
};
struct ElementsMutView {
  std::span<Value> slots;
  DescriptorEntryRef entry;
  std::uint32_t index;
};

std::span<const Value> elements_get(ElementStore& store, const ElementsVector& v);
std::span<Value> elements_get_mut(ElementStore& store, const ElementsVector& v);
ElementsView elements_get_with_descriptors(ElementStore& store, std::uint32_t index, ElementArrayClass cls,
                                           std::uint32_t length);
// The per-class form over one class's storage.
ElementsView elements_class_get_with_descriptors(ValueClassStorage& s, ElementArrayClass cls, std::uint32_t index,
                                                 std::uint32_t length);
ElementsMutView elements_get_mut_with_descriptor_entry(ElementStore& store, const ElementsVector& v);
// The per-class mutable view (resets the store-check cache, unshares).
ElementsMutView elements_get_slice_with_descriptors(ValueClassStorage& s, ElementArrayClass cls, std::uint32_t index,
                                                    std::uint32_t length);


// --- Single-element store --------------------------------------------------------
// Overwrites an existing plain-writable element; false (nothing written) for
// a hole, an accessor, a read-only element or an element past the length.
// The out-of-line form of `elements_try_set` below: every layout, and the
// stop for a handle that names no array.
bool elements_try_set_located(ElementStore& store, ElementArrayClass cls, std::uint32_t index, std::uint32_t length,
                              std::uint32_t element, Value v);
// Whether a store to `element` of array `index` may overwrite it: true when
// the array records no descriptors or the element's is a writable data kind.
// The lookup records a pass in the store-check cache; the inline form below
// answers from that cache before calling it, so stores taking turns between
// a few globals make no call.
bool elements_store_check_lookup(ValueClassStorage& s, std::uint32_t index, std::uint32_t element);
[[gnu::always_inline]] inline bool elements_store_check(ValueClassStorage& s, std::uint32_t index,
                                                        std::uint32_t element) {
  // An array without descriptors, the common case of element stores, stores
  // anywhere: its bit answers before the cache is probed.
  if (index != 0 && !descriptor_has_bit(s, index)) [[likely]] return true;
  // Only the element's pass is probed: the lookup keeps every pass it finds
  // there, so stores taking turns between a few elements hit without a
  // rewrite.
  if (s.store_check_passed(index, element)) return true;
  return elements_store_check_lookup(s, index, element);
}
// Overwrites element `element` (below `length`) of array `index` when it
// holds a plain writable value; false, with nothing written, for a hole, an
// accessor, a read-only element or a storageless class. A flat array is
// written in line; the rest goes through `elements_try_set_located`.
[[gnu::always_inline]] inline bool elements_try_set(ElementStore& store, ElementArrayClass cls, std::uint32_t index,
                                                    std::uint32_t length, std::uint32_t element, Value v) {
  const auto c = static_cast<std::uint8_t>(cls);
  if (static_cast<std::uint8_t>(c - 2u) <= 10u && index != 0 && element < length) [[likely]] {
    ValueClassStorage& s = store.values(cls);
    // A flat class appends whole blocks: a position inside the vector lies
    // inside the array's block.
    const std::uint64_t at = elements_flat_position(c, index, element);
    if (!s.separate_mode && at < s.flat.size()) [[likely]] {
      Value& slot = s.flat[at];
      if (slot.tag() == Tag::Empty || !elements_store_check(s, index, element)) return false;
      slot = v;
      return true;
    }
  }
  return elements_try_set_located(store, cls, index, length, element, v);
}
// Overwrites an existing plain-writable element of array `index`, bounded by
// the class's capacity and storage rather than a length; false (nothing
// written) for a hole, an accessor, a read-only element, a slot outside the
// storage, and for the storageless classes and E24/E32.
[[gnu::always_inline]] inline bool elements_try_store(ElementStore& store, ElementArrayClass cls, std::uint32_t index,
                                                      std::uint32_t element, Value v) {
  const auto c = static_cast<std::uint8_t>(cls);
  if (c < static_cast<std::uint8_t>(ElementArrayClass::E1) || c > static_cast<std::uint8_t>(ElementArrayClass::E16) ||
      element >= kElementArrayCapacity[c]) {
    return false;
  }
  Value* slot = const_cast<Value*>(elements_try_read(store, cls, index, element));
  if (slot == nullptr || slot->tag() == Tag::Empty) return false;
  if (!elements_store_check(store.values(cls), index, element)) return false;
  *slot = v;
  return true;
}

// --- Creation and growth -----------------------------------------------------------
AllocResult<std::uint32_t> elements_class_push(ValueClassStorage& s, ElementArrayClass cls,
                                               std::span<const Value> source,
                                               std::optional<ElementDescriptorSet> descriptors);
AllocResult<std::uint32_t> elements_allocate_with_contents(ElementStore& store, ElementArrayClass cls,
                                                           std::span<const Value> source,
                                                           std::optional<ElementDescriptorSet> descriptors);
// A new array of the two-slot class E1 holding `first` and `second`, no
// descriptors: the two stores without the general append's steps.
AllocResult<std::uint32_t> elements_allocate_pair(ElementStore& store, Value first, Value second);
// A new array of class `cls` (not empty, with room for every key) holding
// the keys as values, no descriptors: filled in one pass from the key list.
AllocResult<std::uint32_t> elements_allocate_from_keys(ElementStore& store, ElementArrayClass cls,
                                                       std::span<const PropertyKey> keys);
// Appends a value (and optionally its descriptor), moving the array to the
// next class when it is full. A plain value is written in place into a flat
// array with room, and the first value of an empty array takes a new
// two-slot array, without the general growth steps.
AllocStatus elements_push(ElementsVector& v, ElementStore& store, Value value,
                          std::optional<ElementDescriptor> descriptor);
// Makes room for `length` elements: a reserve in place, or a move into the
// class for that length (the old array stays readable until a collection).
AllocStatus elements_reallocate(ElementStore& store, ElementsVector& v, std::uint64_t length);
AllocStatus elements_storage_reserve(ElementStore& store, ElementArrayClass cls, std::uint32_t index,
                                     std::uint64_t length);
// A copy of the whole array in the same class, without descriptors.
ElementsVector elements_clone_in_class(ElementStore& store, const ElementsVector& source);
// Moves values into class `target` without the one at `removal`; descriptors
// follow with their positions renumbered.
AllocResult<std::uint32_t> elements_realloc_without(ElementStore& store, ElementArrayClass source_class,
                                                    std::uint32_t source_index, ElementArrayClass target,
                                                    std::uint32_t length, std::uint32_t removal);

// --- Key arrays ---------------------------------------------------------------------
std::span<const PropertyKey> property_key_array_get(ElementStore& store, ElementArrayClass cls, std::uint32_t index,
                                                    std::uint32_t length);
// Every slot of the array (N when flat, its vector's length when separate).
std::span<PropertyKey> property_key_array_get_mut(ElementStore& store, ElementArrayClass cls, std::uint32_t index);
AllocResult<std::uint32_t> property_key_class_push(KeyClassStorage& s, ElementArrayClass cls,
                                                   std::span<const PropertyKey> source);
// A new array in the same class holding the first `length` keys of array
// position + 1; answers its index.
AllocResult<std::uint32_t> property_key_class_copy(KeyClassStorage& s, ElementArrayClass cls, std::uint32_t position,
                                                   std::uint64_t length);
AllocResult<std::uint32_t> property_key_array_copy_to_larger_class(ElementStore& store, ElementArrayClass old_class,
                                                                   std::uint32_t old_index,
                                                                   ElementArrayClass new_class, std::uint32_t length);
AllocResult<KeyArrayRef> property_key_array_copy_with_capacity(ElementStore& store, std::uint64_t capacity,
                                                               ElementArrayClass old_class, std::uint32_t old_index,
                                                               std::uint32_t length);
AllocResult<KeyArrayRef> property_key_array_copy_and_push(ElementStore& store, ElementArrayClass old_class,
                                                          std::uint32_t old_index, std::uint32_t count,
                                                          PropertyKey key);
// E24 and E32 in the separate layout: lengthens array position + 1 with
// filler keys up to min(length, 2^24) (E24) or length (E32).
AllocStatus property_key_storage_reserve(ElementStore& store, ElementArrayClass cls, std::uint32_t position,
                                         std::uint64_t length);
AllocResult<KeyArrayRef> property_key_array_copy_without(ElementStore& store, ElementArrayClass source_class,
                                                         std::uint32_t source_index, std::uint32_t length,
                                                         std::uint32_t removal);

// Number of arrays in a class (flat length / N, or the separate list's length).
std::uint64_t element_class_array_count(ElementStore& store, ElementArrayClass cls, bool keys);

}  // namespace kelvo
