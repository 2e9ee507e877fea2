/*
 * Keeps the element arrays and property key arrays of the script heap, grouped by size class and
 * named by one-based 32-bit indexes. A small class packs its arrays as equal blocks in one flat
 * vector, while E24 and E32 give each array a vector of its own that can lengthen in place. Beside
 * the values, a bitmap tells whether an array may have element descriptors and whether it borrows
 * a kept set; a map holds the sets that arrays own. An array that outgrows its class is copied
 * into a larger one, and its handle is then pointed at the copy.
 */
#include "kelvo-safe/kelvo_vm/heap/element_array.h"

#include <string>
#include <vector>

#include "kelvo-safe/kelvo_vm/heap/heap.h"

namespace kelvo {

namespace {

// 2^24 is 16,777,216 slots, the most that reserve_target lets an E24 array be lengthened to.
constexpr std::uint64_t kE24Capacity = 1ull << 24;

// Classes 0 and 1 have no storage behind them, so code that may meet one answers with an empty
// view or the index 1 before it asks the store for a class.
bool is_empty_class(ElementArrayClass c) { return static_cast<std::uint8_t>(c) < 2; }
// The stride from one flat array to the next. Class 12 is given 2^32 as a 64-bit number, one more
// than 32 bits can hold; for the other classes the block is exactly as long as the capacity in the
// table.
std::uint64_t width(ElementArrayClass c) { return static_cast<std::uint8_t>(c) == 12 ? (1ull << 32) : kElementArrayCapacity[static_cast<std::uint8_t>(c)]; }
std::uint64_t capacity_of(ElementArrayClass c) { return kElementArrayCapacity[static_cast<std::uint8_t>(c)]; }

[[noreturn, gnu::cold]] void fatal_slice_range(std::uint64_t end, std::uint64_t len) {
  engine_fatal("range end index " + std::to_string(end) + " out of range for slice of length " + std::to_string(len));
}
[[noreturn, gnu::cold]] void fatal_index_oob(std::uint64_t index, std::uint64_t len) {
  engine_fatal("index out of bounds: the len is " + std::to_string(len) + " but the index is " + std::to_string(index));
}

const char* const kValueMissing = "Invalid ElementsVector: No item at index";
const char* const kKeyMissing = "Invalid PropertyKeyIndex: No item at index";

// Every slot of array `index`.
template <class SlotT>
std::span<SlotT> locate_all(ClassStorage<SlotT>& s, std::uint64_t w, std::uint32_t index, const char* missing) {
  // Index 0 names no array. It is refused first because the 32-bit subtraction further down would
  // wrap it to 4294967295.
  if (index == 0) engine_fatal(missing);
  if (s.separate_mode) {
    if (index - 1u >= s.separate.size()) engine_fatal(missing);
    MeterVec<SlotT>& v = s.separate[index - 1u];
    // The span covers the slots filled so far, which may be fewer than the length the script sees.
    // Callers that can meet such a tail must compare with the size of the span and not with the
    // array's length.
    return {v.data(), v.size()};
  }
  // Array i takes the slots from (i - 1) * w up to i * w: with w = 8, index 3 gives end = 24 and a
  // start of 16. The product is made in 64 bits, so a large index cannot wrap and slip under the
  // size check.
  std::uint64_t end = std::uint64_t(index) * w;
  if (end > s.flat.size()) engine_fatal(missing);
  return {s.flat.data() + (end - w), static_cast<std::size_t>(w)};
}

template <class SlotT>
std::span<SlotT> locate(ClassStorage<SlotT>& s, std::uint64_t w, std::uint32_t index, std::uint64_t length,
                        const char* missing) {
  std::span<SlotT> all = locate_all(s, w, index, missing);
  // A length beyond the slots present stops the engine instead of giving a shorter span, so
  // callers can rely on getting exactly `length` slots.
  if (length > all.size()) fatal_slice_range(length, all.size());
  return all.first(static_cast<std::size_t>(length));
}

template <class SlotT>
std::uint64_t array_count(const ClassStorage<SlotT>& s, std::uint64_t w) {
  // Flat arrays are appended in whole blocks of w slots, so the division leaves no remainder.
  return s.separate_mode ? s.separate.size() : s.flat.size() / w;
}

// The index of the array just appended.
std::uint32_t new_index(std::uint64_t count, const char* handle_name) {
  // The count after an append is also the one-based index of the last array. A count of 2^32 would
  // become 0 in the cast, the index that names nothing, so 4294967295 is the largest that passes.
  if (count == 0) engine_fatal("assertion failed: !self.is_empty()");
  if (count > (1ull << 32)) engine_fatal(std::string(handle_name) + " index out of bounds");
  if (count == (1ull << 32)) engine_fatal("assertion failed: index != u32::MAX");
  return static_cast<std::uint32_t>(count);
}

std::size_t separate_capacity_for(std::size_t n) {
  // Doubles from 4 until n fits: 3 gives 4, 5 gives 8 and 9 gives 16.
  std::size_t c = 4;
  while (c < n) c *= 2;
  return c;
}

// Room for `required` slots in a class's flat vector; a values buffer grows
// through the routine that watches it move.
AllocStatus flat_reserve_for(KeyClassStorage& s, std::uint64_t required) { return s.flat.try_reserve_for(required); }
AllocStatus flat_reserve_for(ValueClassStorage& s, std::uint64_t required) {
  return elements_values_flat_change(s, [&](MeterVec<Value>& flat) { return flat.try_reserve_for(required); });
}

// Appends one separate array holding `source` mapped through `norm`; the
// storage is unchanged on failure. Out of line: few arrays are separate.
template <class SlotT, class SourceT, class Storage, class Norm>
[[gnu::noinline]] AllocResult<std::uint32_t> append_separate_array(Storage& s, std::span<const SourceT> source,
                                                                   Norm&& norm, const char* handle_name) {
  // The array is built on the side, and both reservations, for its slots and for its place in the
  // list, are made before anything is changed. An empty source reserves no slots but still gets an
  // array and an index.
  MeterVec<SlotT> v;
  if (!source.empty()) {
    if (auto e = v.try_reserve_exact(separate_capacity_for(source.size()))) return *e;
  }
  if (auto e = s.separate.try_reserve_for(s.separate.size() + 1)) return *e;
  // The whole capacity is counted here, spare slots included, so later pushes into that spare room
  // add nothing to the count.
  s.count_made(v.capacity());
  for (const SourceT& x : source) v.push_back_reserved(norm(x));
  s.separate.push_back_reserved(std::move(v));
  return new_index(s.separate.size(), handle_name);
}

// Appends one array holding `source` mapped through `norm` (padded with
// `fill` to the full block when flat); the storage is unchanged on failure.
// The flat block is written through one pointer, its end moved once. In
// line: the arrays of key listings and short literals are made through it.
template <class SlotT, class SourceT, class Storage, class Norm>
[[gnu::always_inline]] inline AllocResult<std::uint32_t> append_array(Storage& s, std::uint64_t w,
                                                                      std::span<const SourceT> source, SlotT fill,
                                                                      Norm&& norm, const char* handle_name) {
  if (s.separate_mode) [[unlikely]] return append_separate_array<SlotT>(s, source, norm, handle_name);
  // The reservation comes before the end of the vector moves, so a failure returns with the arrays
  // as they were. It may also move the buffer, so `source` must not be a view into this same flat
  // vector.
  if (auto e = flat_reserve_for(s, s.flat.size() + w)) return *e;
  SlotT* out = s.flat.extend_in_room(w);
  s.count_made(w);
  // With w = 8 and three source items, slots 0 to 2 get the mapped items and slots 3 to 7 the
  // fill. Since the block is complete from the start, a later push within it just overwrites a
  // slot.
  std::uint64_t i = 0;
  for (; i < source.size(); ++i) out[i] = norm(source[i]);
  for (; i < w; ++i) out[i] = fill;
  return new_index(s.flat.size() / w, handle_name);
}

// A value tagged Empty is stored as the default Value, the same word that pads the unused slots of
// a values array.
Value norm_value(const Value& v) { return v.tag() == Tag::Empty ? Value() : v; }
PropertyKey norm_key(const PropertyKey& k) { return k; }

// Lengthens a separate array's vector of class storage `s` with `fill` up
// to `target` slots.
template <class SlotT>
AllocStatus reserve_separate(ClassStorage<SlotT>& s, MeterVec<SlotT>& v, std::uint64_t target, SlotT fill) {
  // Size, not capacity, is compared: slots up to `target` must exist and hold `fill`, since
  // readers take the vector's size as the number of slots present.
  if (v.size() >= target) return std::nullopt;
  if (v.capacity() - v.size() < target - v.size()) {
    const std::uint64_t before = v.capacity();
    // Growth at least doubles, so that appends made one at a time do not reallocate each time.
    // With 4 slots all used and a target of 5, the largest of 8, 5 and 4 is asked for, and the
    // size then stops at 5.
    if (auto e = v.try_reserve_exact(std::max<std::uint64_t>({2 * v.capacity(), target, 4}))) return e;
    // Just the added capacity is counted, because the old capacity was counted when it was
    // reserved.
    s.count_made(v.capacity() - before);
  }
  while (v.size() < target) v.push_back_reserved(fill);
  return std::nullopt;
}

// An E24 array is held to its class limit even if a larger length is asked for; other classes pass
// the length through.
std::uint64_t reserve_target(ElementArrayClass c, std::uint64_t length) {
  return c == ElementArrayClass::E24 ? std::min(length, kE24Capacity) : length;
}

}  // namespace

// --- Descriptor sets ---------------------------------------------------------------

std::optional<ElementDescriptor> ElementDescriptorSet::find(std::uint32_t element) const {
  if (is_table_) {
    auto pos = table_.find(hash(element), [&](const DescriptorEntry& e) { return e.element == element; });
    if (!pos) return std::nullopt;
    return table_.slot_at(*pos).descriptor;
  }
  // Short sets are a plain vector in insertion order. The first match is the one match, since
  // insert replaces the entry of an element that is already there.
  for (const DescriptorEntry& e : vec_) {
    if (e.element == element) return e.descriptor;
  }
  return std::nullopt;
}

std::optional<ElementDescriptor> ElementDescriptorSet::insert(std::uint32_t element, ElementDescriptor d) {
  if (!is_table_) {
    for (DescriptorEntry& e : vec_) {
      if (e.element == element) {
        ElementDescriptor old = e.descriptor;
        e.descriptor = d;
        return old;
      }
    }
    if (vec_.size() < kVectorLimit) {
      vec_.push_back(DescriptorEntry{element, d});
      return std::nullopt;
    }
    // The vector is full, so the set turns into a hash table. The hasher must be set before the
    // first hash is taken, and the flag is raised last, once the entries are in the table. The
    // entries are known to be distinct, so insert_new needs no search before it.
    hasher_ = KeyedHasher::fresh();
    table_.with_capacity(2);
    for (const DescriptorEntry& e : vec_) table_.insert_new(hash(e.element), e);
    vec_ = MeterVec<DescriptorEntry>();
    is_table_ = true;
  }
  auto pos = table_.find(hash(element), [&](const DescriptorEntry& e) { return e.element == element; });
  if (pos) {
    ElementDescriptor old = table_.slot_at(*pos).descriptor;
    table_.slot_at(*pos).descriptor = d;
    return old;
  }
  // Growing the table places the old entries anew, which is why it is handed a way to hash them
  // again.
  table_.insert_growing(hash(element), DescriptorEntry{element, d}, [&](const DescriptorEntry& e) { return hash(e.element); });
  return std::nullopt;
}

// Tells whether there was an entry to remove. A set that has become a table remains one even when
// few entries are left.
bool ElementDescriptorSet::remove(std::uint32_t element) {
  if (is_table_) {
    auto pos = table_.find(hash(element), [&](const DescriptorEntry& e) { return e.element == element; });
    if (!pos) return false;
    table_.erase(*pos);
    return true;
  }
  for (std::size_t i = 0; i < vec_.size(); ++i) {
    if (vec_[i].element == element) {
      // The later entries move down one place, which keeps the vector's order and leaves a
      // duplicate at the end for pop_back to drop.
      for (std::size_t j = i + 1; j < vec_.size(); ++j) vec_[j - 1] = vec_[j];
      vec_.pop_back();
      return true;
    }
  }
  return false;
}

// The hasher is copied along with the entries, so hashes taken by this set are also right for the
// copy. A table copy starts with the same number of groups, and its entries are inserted without a
// growth step.
ElementDescriptorSet ElementDescriptorSet::clone() const {
  ElementDescriptorSet c;
  c.is_table_ = is_table_;
  c.hasher_ = hasher_;
  if (is_table_) {
    c.table_.with_capacity(table_.group_count());
    table_.for_each_live([&](const DescriptorEntry& e) { c.table_.insert_new(hash(e.element), e); });
  } else {
    c.vec_.reserve_exact(vec_.size());
    for (const DescriptorEntry& e : vec_) c.vec_.push_back(e);
  }
  return c;
}

// --- Value class storage -----------------------------------------------------------

ValueClassStorage::~ValueClassStorage() {
  // The map holds plain pointers that it owns, so the sets must be deleted by hand. The kept sets
  // are held by smart pointers and need nothing here.
  descriptors.for_each_live([](const DescriptorMapSlot& s) { delete s.set; });
}

ValueClassStorage::ValueClassStorage(ValueClassStorage&& o) noexcept
    : ClassStorage<Value>(std::move(o)),
      descriptors(std::move(o.descriptors)),
      descriptor_hasher(o.descriptor_hasher),
      bitmap(std::move(o.bitmap)),
      kept_descriptors(std::move(o.kept_descriptors)),
      second_kept_descriptors(std::move(o.second_kept_descriptors)),
      store_check_passes(o.store_check_passes),
      store_check_round(o.store_check_round),
      address_memo(o.address_memo) {
  // The source gets a fresh empty table so that its destructor finds no sets to delete; otherwise
  // the sets now held here could be freed twice.
  o.descriptors = EngineTable<DescriptorMapTraits>();
}

// Looks in the map of owned sets alone. An array that shares a kept set gets null here, so
// elements_descriptor_set is the one to ask for the descriptors in force.
ElementDescriptorSet* ValueClassStorage::own_set(std::uint32_t array) const {
  auto pos = descriptors.find(map_hash(array), [&](const DescriptorMapSlot& s) { return s.array == array; });
  return pos ? descriptors.slot_at(*pos).set : nullptr;
}

AllocStatus ValueClassStorage::reserve_map_entry() {
  // Makes room for one more map entry ahead of time, so that a push can report failure before it
  // has appended its array. The countdown that can force a failure moves on only when the table
  // would have to grow.
  if (descriptors.growth_left() > 0) return std::nullopt;
  if (meter_vec_growth_failure_countdown != 0 && --meter_vec_growth_failure_countdown == 0) {
    return AllocError{AllocError::Kind::AllocatorFailed, sizeof(EngineTable<DescriptorMapTraits>::Group), 8};
  }
  descriptors.reserve_rehash(1, [&](const DescriptorMapSlot& s) { return map_hash(s.array); });
  return std::nullopt;
}

void ValueClassStorage::put_set(std::uint32_t array, ElementDescriptorSet set) {
  // The smart pointer holds the set until the table has taken its address, so the set is freed if
  // the insertion throws.
  auto owned = std::make_unique<ElementDescriptorSet>(std::move(set));
  auto pos = descriptors.find(map_hash(array), [&](const DescriptorMapSlot& s) { return s.array == array; });
  if (pos) {
    // The array's former set is destroyed, so a pointer got earlier from own_set for this array
    // must not be used after this call.
    delete descriptors.slot_at(*pos).set;
    descriptors.slot_at(*pos).set = owned.release();
    return;
  }
  descriptors.insert_growing(map_hash(array), DescriptorMapSlot{array, owned.get()},
                             [&](const DescriptorMapSlot& s) { return map_hash(s.array); });
  owned.release();
}

// The bitmap is left alone, so the array's has-descriptors bit stays up with no set behind it.
// Readers therefore treat the bit as "may have" and still test the set for null.
void ValueClassStorage::remove_set(std::uint32_t array) {
  auto pos = descriptors.find(map_hash(array), [&](const DescriptorMapSlot& s) { return s.array == array; });
  if (!pos) return;
  delete descriptors.slot_at(*pos).set;
  descriptors.erase(*pos);
}

ElementStore::ElementStore() {
  // The thirteen classes less the two without storage leave eleven, numbered from E1 at 0.
  for (std::size_t i = 0; i < 11; ++i) {
    bool separate = i >= 9;  // E24 and E32
    keys_[i].separate_mode = separate;
    values_[i].separate_mode = separate;
  }
  count_made_into(&own_made_bytes_);
}

// The storages keep the address and not a copy, so the counter has to stay in place for as long as
// they count into it.
void ElementStore::count_made_into(std::uint64_t* counter) {
  for (std::size_t i = 0; i < 11; ++i) {
    keys_[i].made_bytes = counter;
    values_[i].made_bytes = counter;
  }
}
void elements_values_flat_moved(ValueClassStorage& s) {
  // The memo is dropped only if it speaks of this class's storage, as a move of another class's
  // buffer leaves its addresses right.
  if (s.address_memo != nullptr && s.address_memo->storage == &s) s.address_memo->forget();
}

void fatal_storageless_class(std::uint8_t cls) { fatal_unreachable("element array class " + std::to_string(cls)); }

std::uint64_t element_class_array_count(ElementStore& store, ElementArrayClass cls, bool keys) {
  if (is_empty_class(cls)) return 0;
  return keys ? array_count(store.keys(cls), width(cls)) : array_count(store.values(cls), width(cls));
}

// --- Bitmap and sharing ------------------------------------------------------------

BitmapBit descriptor_bitmap_word(ValueClassStorage& s, std::uint32_t array) {
  // Arrays count from 1 and bits from 0: array 1 is bit 0 of word 0, array 64 is bit 63 of it, and
  // array 65 is bit 0 of word 1.
  std::size_t j = (array - 1u) / 64;
  if (s.bitmap.size() <= j) {
    // Takes the larger of double the size and what the array needs: from 2 words, array 321 needs
    // word 5, so the bitmap becomes 6 words long. New words are blank, so arrays not yet marked
    // read as having no descriptors.
    std::size_t n = std::max(2 * s.bitmap.size(), j + 1);
    MeterVec<DescriptorBitmapWord> fresh;
    fresh.reserve_exact(n);
    for (const DescriptorBitmapWord& w : s.bitmap) fresh.push_back(w);
    while (fresh.size() < n) fresh.push_back(DescriptorBitmapWord{});
    s.bitmap = std::move(fresh);
  }
  return BitmapBit{s.bitmap[j], 1ull << ((array - 1u) % 64)};
}

bool descriptor_shares_bit(const ValueClassStorage& s, std::uint32_t array) {
  // An array beyond the end of the bitmap has no bits set, so a read answers false and does not
  // make the bitmap grow.
  std::size_t j = (array - 1u) / 64;
  return j < s.bitmap.size() && (s.bitmap[j].shares & (1ull << ((array - 1u) % 64))) != 0;
}

namespace {
// Whether a sharing array's set is the second kept set.
bool descriptor_second_bit(const ValueClassStorage& s, std::uint32_t array) {
  std::size_t j = (array - 1u) / 64;
  return j < s.bitmap.size() && (s.bitmap[j].second & (1ull << ((array - 1u) % 64))) != 0;
}
}  // namespace

const ElementDescriptorSet* elements_descriptor_set(const ValueClassStorage& s, std::uint32_t array) {
  // The order matters: the first bit rules out most work, the sharing bit then picks one of the
  // kept sets, and only otherwise is the map probed. The result may still be null when an owned
  // set was removed.
  if (!descriptor_has_bit(s, array)) return nullptr;
  if (descriptor_shares_bit(s, array)) return s.kept_set(descriptor_second_bit(s, array));
  return s.own_set(array);
}

void elements_unshare_descriptors(ValueClassStorage& s, std::uint32_t array) {
  if (!descriptor_shares_bit(s, array)) return;
  // The kept set has to be found before the bits are cleared, because the `second` bit is what
  // tells which of the two it is. The has-descriptors bit stays up, as the array goes on having
  // descriptors, now in a copy it may change.
  const ElementDescriptorSet* kept = s.kept_set(descriptor_second_bit(s, array));
  BitmapBit b = descriptor_bitmap_word(s, array);
  b.word.shares &= ~b.mask;
  b.word.second &= ~b.mask;
  if (kept == nullptr) engine_fatal("a storage shares the descriptors that are kept");
  s.put_set(array, kept->clone());
}

void elements_share_kept_descriptors(ValueClassStorage& s, std::uint32_t array, const ElementDescriptorSet& set,
                                     bool second) {
  std::unique_ptr<ElementDescriptorSet>& kept = s.kept_slot(second);
  // The first array to share supplies the content, as a copy; for later ones `set` is not read, so
  // it must equal the set already kept. The copy is made before remove_set below, which may delete
  // the very set that was passed in.
  if (!kept) kept = std::make_unique<ElementDescriptorSet>(set.clone());
  s.forget_store_checks();
  // Only an array whose has-descriptors bit is set can own a set: a fresh
  // array (an arguments object made from the kept set) needs no map probe.
  if (descriptor_has_bit(s, array)) s.remove_set(array);
  BitmapBit b = descriptor_bitmap_word(s, array);
  b.word.has |= b.mask;
  b.word.shares |= b.mask;
  if (second) {
    b.word.second |= b.mask;
  } else {
    b.word.second &= ~b.mask;
  }
}

bool elements_kept_descriptors_equal(const ValueClassStorage& s, std::span<const ElementDescriptor> descriptors,
                                     std::size_t described, bool second) {
  const ElementDescriptorSet* kept = s.kept_set(second);
  // `described` must be the number of entries in the span that carry a descriptor. With the sizes
  // equal and each of those found unchanged in the kept set, the kept set has no room for an extra
  // one.
  if (kept == nullptr || kept->size() != described) return false;
  for (std::size_t i = 0; i < descriptors.size(); ++i) {
    if (descriptors[i].kind == kNoElementDescriptor) continue;
    if (kept->find(static_cast<std::uint32_t>(i)) != descriptors[i]) return false;
  }
  return true;
}

void elements_keep_own_descriptors(ValueClassStorage& s, std::uint32_t array, bool second) {
  // Does nothing once a set is kept in this place, so it can plant the first one but does not
  // replace it.
  if (s.kept_set(second) != nullptr || descriptor_shares_bit(s, array)) return;
  const ElementDescriptorSet* own = s.own_set(array);
  if (own == nullptr) return;
  elements_share_kept_descriptors(s, array, *own, second);
}

void elements_share_equal_descriptors(ValueClassStorage& s, std::uint32_t array) {
  if (!descriptor_has_bit(s, array) || descriptor_shares_bit(s, array)) return;
  const ElementDescriptorSet* own = s.own_set(array);
  // Sets in table form are passed over, which keeps the comparison below short.
  if (own == nullptr || own->is_table()) return;
  bool fits = true;
  own->for_each([&](std::uint32_t element, const ElementDescriptor& d) {
    // Accessors rule out sharing. If nothing is kept yet, the lookup is skipped and the array's
    // own set becomes the kept one; otherwise each entry must match, and the size test after the
    // walk catches a kept set that has more entries.
    if (descriptor_is_accessor(d.kind) || d.kind == kNoElementDescriptor) fits = false;
    if (fits && s.kept_descriptors && s.kept_descriptors->find(element) != d) fits = false;
  });
  if (!fits || (s.kept_descriptors && s.kept_descriptors->size() != own->size())) return;
  elements_share_kept_descriptors(s, array, *own);
}

// --- Views ---------------------------------------------------------------------------

ElementDescriptorSet& DescriptorEntryRef::insert(ElementDescriptorSet set) {
  if (set_) fatal_unreachable("inserting into an occupied descriptor entry");
  storage_->forget_store_checks();
  BitmapBit b = descriptor_bitmap_word(*storage_, array_);
  b.word.has |= b.mask;
  storage_->put_set(array_, std::move(set));
  // The set was moved into a new heap object by put_set, so the pointer is fetched again for the
  // caller to edit the stored one.
  set_ = storage_->own_set(array_);
  return *set_;
}

// Remembered store checks can stay, since they record passes and an array with no descriptors
// passes too.
void DescriptorEntryRef::remove() {
  if (!set_) return;
  storage_->remove_set(array_);
  set_ = nullptr;
}

ElementsView elements_class_get_with_descriptors(ValueClassStorage& s, ElementArrayClass cls, std::uint32_t index,
                                                 std::uint32_t length) {
  std::span<Value> slots = locate(s, width(cls), index, length, kValueMissing);
  return ElementsView{slots, elements_descriptor_set(s, index)};
}

ElementsView elements_get_with_descriptors(ElementStore& store, std::uint32_t index, ElementArrayClass cls,
                                           std::uint32_t length) {
  if (is_empty_class(cls)) return ElementsView{};
  return elements_class_get_with_descriptors(store.values(cls), cls, index, length);
}

std::span<const Value> elements_get(ElementStore& store, const ElementsVector& v) {
  return elements_get_with_descriptors(store, v.index, v.cls, v.length).slots;
}

std::span<Value> elements_get_mut(ElementStore& store, const ElementsVector& v) {
  if (is_empty_class(v.cls)) return {};
  return locate(store.values(v.cls), width(v.cls), v.index, v.length, kValueMissing);
}

ElementsMutView elements_get_slice_with_descriptors(ValueClassStorage& s, ElementArrayClass cls, std::uint32_t index,
                                                    std::uint32_t length) {
  std::span<Value> slots = locate(s, width(cls), index, length, kValueMissing);
  // The caller may change descriptors through the view, so passes remembered before it are dropped
  // now. For the same reason a borrowed set is replaced by the array's own copy, or an edit would
  // show up in the other arrays that share it.
  s.forget_store_checks();
  if (descriptor_has_bit(s, index)) {
    elements_unshare_descriptors(s, index);
    if (ElementDescriptorSet* set = s.own_set(index)) return ElementsMutView{slots, DescriptorEntryRef(&s, index, set), index};
  }
  return ElementsMutView{slots, DescriptorEntryRef(&s, index, nullptr), index};
}

ElementsMutView elements_get_mut_with_descriptor_entry(ElementStore& store, const ElementsVector& v) {
  if (is_empty_class(v.cls)) fatal_unreachable();
  return elements_get_slice_with_descriptors(store.values(v.cls), v.cls, v.index, v.length);
}

// --- Try-set -------------------------------------------------------------------------

// Whether the element's descriptor (if the array records any) is a writable
// data kind; a pass is remembered in the class's store-check cache (one per
// low bits of the element) so that repeated stores to one element, or stores
// taking turns between a few, skip the lookup.
bool elements_store_check_lookup(ValueClassStorage& s, std::uint32_t index, std::uint32_t element) {
  if (!descriptor_has_bit(s, index)) return true;
  if (!s.store_check_passed(index, element)) {
    if (const ElementDescriptorSet* set = elements_descriptor_set(s, index)) {
      auto d = set->find(element);
      // A refusal is not remembered, so a repeated store to such an element takes the lookup
      // again.
      if (d && d->kind > 3) return false;
    }
    // The round is stored with the pass, which ties it to the descriptors as they stand now.
    s.store_check_pass(element) = ValueClassStorage::StoreCheckPass{index, element, s.store_check_round};
  }
  return true;
}

bool elements_try_set_located(ElementStore& store, ElementArrayClass cls, std::uint32_t index, std::uint32_t length,
                              std::uint32_t element, Value v) {
  if (is_empty_class(cls)) return false;
  ValueClassStorage& s = store.values(cls);
  // A long array's tail beyond its reserved storage is holes.
  std::span<Value> slots = locate_all(s, width(cls), index, kValueMissing);
  // The bounds come first, since the slot is read right after them. False means that nothing was
  // written and the caller must take a fuller path: the element is out of range, is a hole, or is
  // not writable.
  if (element >= length || element >= slots.size() || slots[element].tag() == Tag::Empty) return false;
  if (!elements_store_check(s, index, element)) return false;
  slots[element] = v;
  return true;
}

// --- Creation and growth -----------------------------------------------------------------

AllocResult<std::uint32_t> elements_class_push(ValueClassStorage& s, ElementArrayClass cls,
                                               std::span<const Value> source,
                                               std::optional<ElementDescriptorSet> descriptors) {
  std::uint64_t w = width(cls);
  if (source.size() > capacity_of(cls)) engine_fatal("assertion failed: source.len() <= N");
  if (descriptors) {
    // The map entry is reserved before the append, so that running out of memory here leaves no
    // array behind without its descriptors.
    if (auto e = s.reserve_map_entry()) return *e;
  }
  auto r = append_array<Value>(s, w, source, Value(), norm_value, "ElementIndex");
  if (!r.ok() || !descriptors) return r;
  std::uint32_t i = r.value();
  s.forget_store_checks();
  BitmapBit b = descriptor_bitmap_word(s, i);
  b.word.has |= b.mask;
  // The sharing bits are cleared as well as the first one set, since either left over would send
  // readers to a kept set instead of the one stored below.
  b.word.shares &= ~b.mask;
  b.word.second &= ~b.mask;
  s.put_set(i, std::move(*descriptors));
  return r;
}

AllocResult<std::uint32_t> elements_allocate_with_contents(ElementStore& store, ElementArrayClass cls,
                                                           std::span<const Value> source,
                                                           std::optional<ElementDescriptorSet> descriptors) {
  if (is_empty_class(cls)) {
    if (!source.empty() || descriptors) engine_fatal("assertion failed: source.is_empty() && descriptors.is_none()");
    // A class without storage still gets the valid-looking index 1, because 0 is the index that
    // the lookups refuse.
    return std::uint32_t(1);
  }
  return elements_class_push(store.values(cls), cls, source, std::move(descriptors));
}

// The values are stored as given, with no change to an Empty tag, so a caller that needs that
// passes them through norm_value first.
AllocResult<std::uint32_t> elements_allocate_pair(ElementStore& store, Value first, Value second) {
  ValueClassStorage& s = store.values(ElementArrayClass::E1);
  // E1 arrays are always flat: two slots per array.
  if (auto e = flat_reserve_for(s, s.flat.size() + 2)) return *e;
  s.count_made(2);
  s.flat.push_back_reserved(first);
  s.flat.push_back_reserved(second);
  // Two slots per array make the count half the size: from 6 slots the pair brings it to 8, and
  // the new array is index 4.
  return new_index(s.flat.size() >> 1, "ElementIndex");
}

AllocResult<std::uint32_t> elements_allocate_from_keys(ElementStore& store, ElementArrayClass cls,
                                                       std::span<const PropertyKey> keys) {
  if (keys.size() > capacity_of(cls)) engine_fatal("assertion failed: source.len() <= N");
  ValueClassStorage& s = store.values(cls);
  const std::uint64_t w = width(cls);
  // A flat class with room for the block (a key listing's usual case): the
  // block written in place, its index the count of blocks, found by the
  // stride's shift; the buffer does not move, so no one is told.
  if (!s.separate_mode && s.flat.capacity() - s.flat.size() >= w) [[likely]] {
    Value* out = s.flat.extend_in_room(w);
    s.count_made(w);
    std::uint64_t i = 0;
    for (; i < keys.size(); ++i) out[i] = keys[i].as_value();
    for (; i < w; ++i) out[i] = Value();
    const std::uint64_t count = s.flat.size() >> kElementArrayStrideLog2[static_cast<std::uint8_t>(cls)];
    // One comparison covers both ends: a count of 0 wraps to a huge number and fails, and
    // 4294967295 is the last that passes. The rest go to new_index, which ends with the fitting
    // message.
    if (count - 1u < 0xFFFFFFFFull) [[likely]] return static_cast<std::uint32_t>(count);
    return new_index(count, "ElementIndex");
  }
  // A key is never the empty word, so no slot needs the append's filter.
  return append_array<Value>(s, w, keys, Value(), [](PropertyKey k) { return k.as_value(); }, "ElementIndex");
}

AllocStatus elements_storage_reserve(ElementStore& store, ElementArrayClass cls, std::uint32_t index,
                                     std::uint64_t length) {
  if (cls != ElementArrayClass::E24 && cls != ElementArrayClass::E32) return std::nullopt;
  ValueClassStorage& s = store.values(cls);
  if (!s.separate_mode) return std::nullopt;
  if (index == 0 || index - 1u >= s.separate.size()) engine_fatal("Invalid storage index");
  MeterVec<Value>& slots = s.separate[index - 1u];
  // The old size marks where the new slots start; elements from here up to the new size are the
  // ones whose values may have to come back.
  std::size_t before = slots.size();
  if (auto e = reserve_separate(s, slots, reserve_target(cls, length), Value())) return e;
  if (slots.size() == before || !descriptor_has_bit(s, index)) return std::nullopt;
  // A data element beyond the reserved storage holds its value in its
  // descriptor entry; the storage now reaching it takes the value back.
  elements_unshare_descriptors(s, index);
  ElementDescriptorSet* set = s.own_set(index);
  if (!set) return std::nullopt;
  std::vector<std::uint32_t> moved;
  auto take = [&](std::uint32_t element, const ElementDescriptor& d) {
    if (element >= before && element < slots.size() && d.kind < 8 && !d.first.is_empty()) moved.push_back(element);
  };
  // The new slots are looked up one by one when they are fewer than the
  // descriptors (an append's one slot), so that appends to an array of many
  // descriptors do not walk them all each time.
  const std::size_t added = slots.size() - before;
  // With 100 descriptors and one added slot this takes one lookup instead of a walk over 100
  // entries; with 3 descriptors and 50 added slots the walk is the shorter way.
  if (added < set->size()) {
    for (std::size_t element = before; element < slots.size(); ++element) {
      if (std::optional<ElementDescriptor> d = set->find(static_cast<std::uint32_t>(element))) {
        take(static_cast<std::uint32_t>(element), *d);
      }
    }
  } else {
    set->for_each(take);
  }
  if (moved.empty()) return std::nullopt;
  s.forget_store_checks();
  // The elements were gathered first because this loop removes and replaces entries, which must
  // not happen while the set is being walked.
  for (std::uint32_t element : moved) {
    ElementDescriptor d = *set->find(element);
    slots[element] = d.first;
    // An entry of kind 0 has nothing left to say once its value is in the slot, so it goes.
    // Another kind must stay, but its value is blanked so that the slot is the one place that
    // holds it.
    if (d.kind == 0) {
      set->remove(element);
    } else {
      set->insert(element, ElementDescriptor{d.kind, Value(), Value()});
    }
  }
  if (set->size() == 0) s.remove_set(index);
  return std::nullopt;
}

AllocStatus elements_reallocate(ElementStore& store, ElementsVector& v, std::uint64_t length) {
  // The class still has room for this length, so the handle keeps its class and index; for E24 and
  // E32 the array's own vector may be lengthened.
  if (length <= capacity_of(v.cls)) {
    return is_empty_class(v.cls) ? std::nullopt : elements_storage_reserve(store, v.cls, v.index, length);
  }
  ElementArrayClass target = class_for_length(length);
  if (target == v.cls) {
    static const char* const kNames[] = {"Empty", "EmptyIntrinsic", "E1", "E2", "E3", "E4", "E6",
                                         "E8", "E10", "E12", "E16", "E24", "E32"};
    const char* name = kNames[static_cast<std::uint8_t>(target)];
    engine_fatal(std::string("assertion failed: `(left != right)`\n  left: ") + name + "\n right: " + name);
  }
  // The view points into the old class's storage. It stays good during the push because the target
  // is another class with its own buffer, which the check above has made sure of.
  ElementsView old = elements_get_with_descriptors(store, v.index, v.cls, v.length);
  std::optional<ElementDescriptorSet> copy;
  // The new array gets a copy of its own even if the old one was sharing a kept set.
  if (old.descriptors) copy = old.descriptors->clone();
  auto r = elements_class_push(store.values(target), target, old.slots, std::move(copy));
  if (!r.ok()) return r.error();
  // The handle changes only after the copy exists, so a failed push leaves it on the old array.
  // Its length is left for the caller to raise.
  v.cls = target;
  v.index = r.value();
  return elements_storage_reserve(store, target, v.index, length);
}

namespace {

// The plain appends `elements_push` takes without its general steps; false
// when the push must take them.
bool push_plain_fast(ElementsVector& v, ElementStore& store, Value value, AllocStatus& status) {
  const auto c = static_cast<std::uint8_t>(v.cls);
  // The first value of an empty array makes an E1 array straight away. True is returned even when
  // memory runs out, because the push was dealt with here and `status` carries the error.
  if (is_empty_class(v.cls) && v.length == 0) {
    auto r = elements_allocate_pair(store, norm_value(value), Value());
    if (!r.ok()) {
      status = r.error();
      return true;
    }
    v.cls = ElementArrayClass::E1;
    v.index = r.value();
    v.length = 1;
    status = std::nullopt;
    return true;
  }
  if (c >= static_cast<std::uint8_t>(ElementArrayClass::E1) && c <= static_cast<std::uint8_t>(ElementArrayClass::E16) &&
      v.length < capacity_of(v.cls) && v.index != 0) {
    ValueClassStorage& s = store.values(v.cls);
    // The block was made at full width, so the slot after the last element already exists and is
    // overwritten; nothing is allocated and the array keeps its index.
    const std::uint64_t at = elements_flat_position(c, v.index, v.length);
    if (at < s.flat.size()) {
      s.flat[at] = norm_value(value);
      ++v.length;
      status = std::nullopt;
      return true;
    }
  }
  // A full small flat array that grows into the next class in place.
  if (elements_grow_small_flat(store, v, norm_value(value))) {
    status = std::nullopt;
    return true;
  }
  // A large array's own slot vector: a slot already reserved takes the
  // value; one more slot within the vector's capacity is appended when no
  // element entry could hold a value for it (the reserve's hand-over).
  if ((v.cls == ElementArrayClass::E24 || v.cls == ElementArrayClass::E32) && v.index != 0 &&
      v.length < capacity_of(v.cls)) {
    ValueClassStorage& s = store.values(v.cls);
    if (!s.separate_mode || v.index - 1u >= s.separate.size()) return false;
    MeterVec<Value>& slots = s.separate[v.index - 1u];
    const std::uint32_t len = v.length;
    // These slots were filled ahead of the length by an earlier reserve, which has also taken back
    // the values that descriptor entries held for them.
    if (len < slots.size()) {
      slots[len] = norm_value(value);
    } else if (len == slots.size() && len < slots.capacity() && !descriptor_has_bit(s, v.index) &&
               (v.cls != ElementArrayClass::E24 || len < kE24Capacity)) {
      // The room was counted when the capacity was reserved, so nothing is added to the count of
      // bytes made.
      slots.push_back_reserved(norm_value(value));
    } else {
      return false;
    }
    v.length = len + 1;
    status = std::nullopt;
    return true;
  }
  return false;
}

}  // namespace


AllocStatus elements_push(ElementsVector& v, ElementStore& store, Value value,
                          std::optional<ElementDescriptor> descriptor) {
  if (AllocStatus status; !descriptor && push_plain_fast(v, store, value, status)) return status;
  std::uint32_t len = v.length;
  if (len == 0xFFFFFFFFu) fatal_arithmetic_overflow();
  // A full array moves to a larger class, while one with room just makes sure that the slot
  // exists. If either fails, the length is unchanged and the value has not been stored.
  if (len == capacity_of(v.cls)) {
    if (auto e = elements_reallocate(store, v, std::uint64_t(len) + 1)) return e;
  } else {
    if (auto e = elements_storage_reserve(store, v.cls, v.index, std::uint64_t(len) + 1)) return e;
  }
  ValueClassStorage& s = store.values(v.cls);
  // Storage and slots are looked up only now, since the step above may have changed the class and
  // index or moved the buffer.
  std::span<Value> all = locate_all(s, width(v.cls), v.index, kValueMissing);
  if (all.size() <= len) fatal_index_oob(len, all.size());
  all[len] = norm_value(value);
  if (descriptor) {
    s.forget_store_checks();
    // The bit may be up with no owned set behind it, after a removal, so both cases are handled:
    // add to the set that is there, or store a fresh one.
    if (descriptor_has_bit(s, v.index)) {
      elements_unshare_descriptors(s, v.index);
      if (ElementDescriptorSet* set = s.own_set(v.index)) {
        set->insert(len, *descriptor);
      } else {
        ElementDescriptorSet fresh;
        fresh.insert(len, *descriptor);
        s.put_set(v.index, std::move(fresh));
      }
    } else {
      ElementDescriptorSet fresh;
      fresh.insert(len, *descriptor);
      DescriptorEntryRef(&s, v.index, nullptr).insert(std::move(fresh));
    }
  }
  // The length is raised last, when the slot and its descriptor are in place.
  v.length = len + 1;
  return std::nullopt;
}

// Copies the values alone: descriptors of the source are not carried over, and a caller that needs
// them must add them to the new index.
ElementsVector elements_clone_in_class(ElementStore& store, const ElementsVector& source) {
  if (is_empty_class(source.cls)) return ElementsVector{source.length, 1, source.cls, true};
  ValueClassStorage& s = store.values(source.cls);
  std::uint64_t w = width(source.cls);
  if (s.separate_mode) {
    if (source.index == 0 || source.index - 1u >= s.separate.size()) engine_fatal("Invalid storage index");
    const MeterVec<Value>& src = s.separate[source.index - 1u];
    MeterVec<Value> copy;
    copy.reserve_exact(src.size());
    s.count_made(copy.capacity());
    // The source vector is read to its end before the copy joins the list, because that push may
    // move the vectors and leave `src` dangling.
    for (const Value& x : src) copy.push_back(x);
    s.separate.push_back(std::move(copy));
  } else {
    std::uint64_t end = std::uint64_t(source.index) * w;
    if (source.index == 0 || end > s.flat.size()) fatal_slice_range(end, s.flat.size());
    (void)elements_values_flat_change(s, [&](MeterVec<Value>& flat) {
      flat.reserve_for(flat.size() + w);
      return AllocStatus();
    });
    // The source is addressed by position, since the reserve above may have moved the buffer. With
    // that room in hand, the pushes below cannot move it again while they read from it. The whole
    // block is copied, unused slots included.
    std::uint64_t start = end - w;
    s.count_made(w);
    for (std::uint64_t i = 0; i < w; ++i) s.flat.push_back(s.flat[start + i]);
  }
  return ElementsVector{source.length, new_index(array_count(s, w), "ElementIndex"), source.cls, true};
}

AllocResult<std::uint32_t> elements_realloc_without(ElementStore& store, ElementArrayClass source_class,
                                                    std::uint32_t source_index, ElementArrayClass target,
                                                    std::uint32_t length, std::uint32_t removal) {
  if (is_empty_class(target)) return std::uint32_t(1);
  // The two classes must differ, because the source's descriptors are still read through a pointer
  // after the target storage has been changed.
  if (target == source_class) engine_fatal("Should not request realloc with same capacity");
  if (is_empty_class(source_class)) fatal_unreachable();
  ElementsView src = elements_class_get_with_descriptors(store.values(source_class), source_class, source_index, length);
  if (length == 0) fatal_arithmetic_overflow();
  if (removal >= length) engine_fatal("assertion failed: (removal_index as usize) < source_length");
  if (length - 1u > capacity_of(target)) engine_fatal("assertion failed: target_length <= N");
  ValueClassStorage& t = store.values(target);
  // As in the plain push, map room is reserved before the append so that a failure here leaves the
  // target without a half-made array.
  if (src.descriptors) {
    if (auto e = t.reserve_map_entry()) return *e;
  }
  MeterVec<Value> kept;
  kept.reserve_exact(length - 1u);
  for (std::uint32_t i = 0; i < length; ++i) {
    if (i != removal) kept.push_back(norm_value(src.slots[i]));
  }
  auto r = append_array<Value>(t, width(target), std::span<const Value>(kept.data(), kept.size()), Value(), norm_value,
                               "ElementIndex");
  if (!r.ok()) return r;
  if (src.descriptors) {
    ElementDescriptorSet renumbered;
    src.descriptors->for_each([&](std::uint32_t k, const ElementDescriptor& d) {
      if (k == removal) return;
      // Elements after the removed one move down by one, and their descriptors must follow: with
      // element 2 removed, an entry for 1 stays at 1, the entry for 2 is dropped, and one for 5
      // becomes 4.
      renumbered.insert(k > removal ? k - 1 : k, d);
    });
    std::uint32_t i = r.value();
    t.forget_store_checks();
    BitmapBit b = descriptor_bitmap_word(t, i);
    b.word.has |= b.mask;
    b.word.shares &= ~b.mask;
    b.word.second &= ~b.mask;
    t.put_set(i, std::move(renumbered));
  }
  return r;
}

// --- Key arrays ------------------------------------------------------------------------

std::span<const PropertyKey> property_key_array_get(ElementStore& store, ElementArrayClass cls, std::uint32_t index,
                                                    std::uint32_t length) {
  if (is_empty_class(cls)) return {};
  return locate(store.keys(cls), width(cls), index, length, kKeyMissing);
}

// Gives the slots of the array past its length too, so that a caller can write the next key into
// one.
std::span<PropertyKey> property_key_array_get_mut(ElementStore& store, ElementArrayClass cls, std::uint32_t index) {
  if (is_empty_class(cls)) return {};
  return locate_all(store.keys(cls), width(cls), index, kKeyMissing);
}

AllocResult<std::uint32_t> property_key_class_push(KeyClassStorage& s, ElementArrayClass cls,
                                                   std::span<const PropertyKey> source) {
  if (source.size() > capacity_of(cls)) engine_fatal("assertion failed: source.len() <= N");
  // Slots beyond the source are padded with the filler key, so an unused slot holds a known key
  // and not stale data.
  return append_array<PropertyKey>(s, width(cls), source, kFillerKey, norm_key, "PropertyKeyIndex");
}

// Takes a zero-based position but returns a one-based index, so callers subtract 1 going in and
// use the result as it is. Slots from `length` on become the filler key in the copy.
AllocResult<std::uint32_t> property_key_class_copy(KeyClassStorage& s, ElementArrayClass cls, std::uint32_t position,
                                                   std::uint64_t length) {
  std::uint64_t w = width(cls);
  if (cls != ElementArrayClass::E32 && length > capacity_of(cls)) engine_fatal("assertion failed: len <= N");
  if (s.separate_mode) {
    if (position >= s.separate.size()) engine_fatal("Invalid storage index");
    std::size_t n = s.separate[position].size();
    MeterVec<PropertyKey> copy;
    if (n != 0) {
      if (auto e = copy.try_reserve_exact(std::max<std::size_t>(4, n))) return *e;
    }
    if (auto e = s.separate.try_reserve_for(s.separate.size() + 1)) return *e;
    s.count_made(copy.capacity());
    // The reference is taken after the list has been given room, because that step may move the
    // vectors it holds.
    const MeterVec<PropertyKey>& src = s.separate[position];
    for (std::size_t i = 0; i < n; ++i) copy.push_back_reserved(i < length ? src[i] : kFillerKey);
    s.separate.push_back_reserved(std::move(copy));
  } else {
    std::uint64_t start = std::uint64_t(position) * w;
    if (start + w > s.flat.size()) engine_fatal("Invalid storage index");
    if (auto e = s.flat.try_reserve_for(s.flat.size() + w)) return *e;
    s.count_made(w);
    // Reading from the vector being appended to is sound here, as the room was reserved first and
    // the pushes do not move the buffer. With w = 8 and position 2, slots 16 to 23 are read.
    for (std::uint64_t i = 0; i < w; ++i) s.flat.push_back_reserved(i < length ? s.flat[start + i] : kFillerKey);
  }
  return new_index(array_count(s, w), "PropertyKeyIndex");
}

AllocResult<std::uint32_t> property_key_array_copy_to_larger_class(ElementStore& store, ElementArrayClass old_class,
                                                                   std::uint32_t old_index,
                                                                   ElementArrayClass new_class, std::uint32_t length) {
  if (is_empty_class(new_class) || static_cast<std::uint8_t>(new_class) < static_cast<std::uint8_t>(old_class)) {
    fatal_unreachable();
  }
  std::span<const PropertyKey> keys = property_key_array_get(store, old_class, old_index, length);
  return property_key_class_push(store.keys(new_class), new_class, keys);
}

// Takes a zero-based position, unlike the lookups. Flat classes need nothing, as their blocks are
// made at full width.
AllocStatus property_key_storage_reserve(ElementStore& store, ElementArrayClass cls, std::uint32_t position,
                                         std::uint64_t length) {
  if (cls != ElementArrayClass::E24 && cls != ElementArrayClass::E32) return std::nullopt;
  KeyClassStorage& s = store.keys(cls);
  if (!s.separate_mode) return std::nullopt;
  if (position >= s.separate.size()) engine_fatal("Invalid storage index");
  return reserve_separate(s, s.separate[position], reserve_target(cls, length), kFillerKey);
}

AllocResult<KeyArrayRef> property_key_array_copy_with_capacity(ElementStore& store, std::uint64_t capacity,
                                                               ElementArrayClass old_class, std::uint32_t old_index,
                                                               std::uint32_t length) {
  if (capacity == 0) return KeyArrayRef{ElementArrayClass::Empty, 1};
  ElementArrayClass target = class_for_length(capacity);
  AllocResult<std::uint32_t> r = std::uint32_t(0);
  // A copy within one class goes by position, because an append could move the buffer under a
  // span. The other two cases read from a different class, so the keys stay put while the target
  // grows.
  if (target == old_class) {
    r = property_key_class_copy(store.keys(target), target, old_index - 1u, length);
  } else if (capacity_of(target) >= capacity_of(old_class)) {
    r = property_key_array_copy_to_larger_class(store, old_class, old_index, target, length);
  } else {
    std::span<const PropertyKey> keys = property_key_array_get(store, old_class, old_index, length);
    MeterVec<PropertyKey> temp;
    if (auto e = temp.try_reserve_exact(keys.size())) return *e;
    for (PropertyKey k : keys) temp.push_back_reserved(k);
    r = property_key_class_push(store.keys(target), target, std::span<const PropertyKey>(temp.data(), temp.size()));
  }
  if (!r.ok()) return r.error();
  // A large array's vector may have come out shorter than the capacity asked for, so it is
  // lengthened with filler keys until that many slots exist.
  if (auto e = property_key_storage_reserve(store, target, r.value() - 1u, capacity)) return *e;
  return KeyArrayRef{target, r.value()};
}

AllocResult<KeyArrayRef> property_key_array_copy_and_push(ElementStore& store, ElementArrayClass old_class,
                                                          std::uint32_t old_index, std::uint32_t count,
                                                          PropertyKey key) {
  // The next line adds 1 in 64 bits, but the index of the new key and the resulting count must
  // still fit in 32.
  if (count == 0xFFFFFFFFu) engine_fatal("Ridiculous amount of keys");
  auto r = property_key_array_copy_with_capacity(store, std::uint64_t(count) + 1, old_class, old_index, count);
  if (!r.ok()) return r;
  if (is_empty_class(r.value().cls)) fatal_unreachable();
  std::span<PropertyKey> slots = property_key_array_get_mut(store, r.value().cls, r.value().index);
  if (slots.size() <= count) fatal_index_oob(count, slots.size());
  // The key goes just past the copied ones: with 4 keys the copy has room for 5 and the new key
  // lands in slot 4. The array copied from is not changed.
  slots[count] = key;
  return r;
}

AllocResult<KeyArrayRef> property_key_array_copy_without(ElementStore& store, ElementArrayClass source_class,
                                                         std::uint32_t source_index, std::uint32_t length,
                                                         std::uint32_t removal) {
  // Removing one of at most one key leaves nothing, so the answer is the empty class and neither
  // the source nor `removal` is looked at.
  if (length < 2) return KeyArrayRef{ElementArrayClass::Empty, 1};
  ElementArrayClass target = class_for_length(length - 1u);
  if (target == source_class) {
    // The whole block is copied by passing the full width as the length, and the key is then taken
    // out of the copy, which leaves the source as it was.
    auto r = property_key_class_copy(store.keys(target), target, source_index - 1u, width(target));
    if (!r.ok()) return r.error();
    std::span<PropertyKey> slots = property_key_array_get_mut(store, target, r.value());
    if (slots.size() < length) fatal_slice_range(length, slots.size());
    if (removal >= length) {
      engine_fatal("slice index starts at " + std::to_string(std::uint64_t(removal) + 1) + " but ends at " +
                   std::to_string(length));
    }
    // Closes the gap: keys a, b, c, d with removal 1 become a, c, d, and the freed last slot is
    // set to the filler key.
    for (std::uint32_t i = removal + 1; i < length; ++i) slots[i - 1] = slots[i];
    slots[length - 1] = kFillerKey;
    return KeyArrayRef{target, r.value()};
  }
  // One key fewer cannot need a larger class, so from here on the target is a smaller one.
  if (static_cast<std::uint8_t>(source_class) <= static_cast<std::uint8_t>(target)) fatal_unreachable();
  std::span<const PropertyKey> src = property_key_array_get(store, source_class, source_index, length);
  if (removal >= length) engine_fatal("assertion failed: removal_index < source_length");
  if (length - 1u > capacity_of(target)) engine_fatal("assertion failed: target_length <= N");
  MeterVec<PropertyKey> kept;
  if (auto e = kept.try_reserve_exact(length - 1u)) return *e;
  // The keys are gathered without the removed one before the push, so the array is built in one
  // append and needs no shifting afterwards.
  for (std::uint32_t i = 0; i < length; ++i) {
    if (i != removal) kept.push_back_reserved(src[i]);
  }
  auto r = property_key_class_push(store.keys(target), target, std::span<const PropertyKey>(kept.data(), kept.size()));
  if (!r.ok()) return r.error();
  return KeyArrayRef{target, r.value()};
}

}  // namespace kelvo
