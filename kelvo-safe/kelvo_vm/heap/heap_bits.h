// The collector's per-collection tables: the mark bitmap, the work queues,
// the shift tables, and the shrink rule applied after compaction.
//
// Invariants:
// - The bitmap holds one bit per slot of every heap vector, each kind a
//   contiguous range in range order (the `HeapKind` order); a kind without
//   slots has the range (0, 0).
// - A shift table is built from the bitmap before anything moves and never
//   changes afterwards; for a live slot s it answers the number of live slots
//   in front of s, which is exactly where compaction puts the record.
#pragma once

#include <algorithm>
#include <array>
#include <bit>
#include <cstdint>
#include <optional>

#include "kelvo-safe/kelvo_vm/ecmascript/types/language/value.h"
#include "kelvo-safe/kelvo_vm/engine/fatal.h"
#include "kelvo-safe/kelvo_vm/heap/heap_kinds.h"
#include "kelvo-safe/kelvo_vm/heap/meter_vec.h"
#include "kelvo-safe/kelvo_vm/table/engine_table.h"

// Every x86-64 machine the engine runs on has the population-count
// instruction; without it std::popcount is a call into the compiler's
// runtime, which the collector's shift tables pay on every moved handle.
#if defined(__x86_64__) && defined(__GNUC__)
#define KELVO_POPCNT [[gnu::target("popcnt")]]
#else
#define KELVO_POPCNT
#endif

namespace kelvo {

class Heap;

struct MarkRange {
  std::uint64_t start = 0;
  std::uint64_t end = 0;
  std::uint64_t size() const { return end > start ? end - start : 0; }
};

class MarkBitmap {
 public:
  // The ranges of the given slot counts (range order); the buffer zeroed.
  // Handles are read with the heap's handle bases of the collection.
  MarkBitmap(const std::array<std::uint64_t, kHeapKindCount>& slot_counts,
             const std::array<std::uint32_t, kHeapKindCount>& handle_bases);

  const MarkRange& range(HeapKind k) const { return ranges_[static_cast<std::size_t>(k)]; }
  std::size_t byte_count() const { return bytes_.size(); }
  const std::uint8_t* bytes() const { return bytes_.data(); }

  // The bit of a handle whose slot is inside the kind's range.
  std::uint64_t bit_of(HeapKind k, std::uint32_t handle) const;
  // Sets the bit; answers whether it was set already.
  bool test_and_set(std::uint64_t p) {
    std::uint8_t mask = static_cast<std::uint8_t>(1u << (p & 7));
    std::uint8_t old = bytes_[p >> 3];
    bytes_[p >> 3] = old | mask;
    return (old & mask) != 0;
  }
  bool bit(std::uint64_t p) const { return (bytes_[p >> 3] >> (p & 7)) & 1; }
  // The bytes, for a loop that sets many bits with the buffer held in a
  // register (a byte store may alias anything the loop would reload).
  std::uint8_t* bytes_for_marking() { return bytes_.data(); }
  // Reads without setting; a handle outside the range is not marked.
  bool is_marked(HeapKind k, std::uint32_t handle) const;
  // Sets `count` bits from the start of the kind's range.
  void set_prefix(HeapKind k, std::uint64_t count);
  // Live slots of all kinds together, and of one kind.
  std::uint64_t population() const;
  std::uint64_t population_of(HeapKind k) const;

 private:
  std::uint32_t slot(HeapKind k, std::uint32_t handle) const {
    if (!moved_) return handle - 1u;
    return handle_slot(handle, kHandlePrefix[static_cast<std::size_t>(k)], bases_[static_cast<std::size_t>(k)]);
  }
  MeterVec<std::uint8_t> bytes_;
  std::array<MarkRange, kHeapKindCount> ranges_{};
  std::array<std::uint32_t, kHeapKindCount> bases_{};
  bool moved_ = false;
};

// `count` (0..64) consecutive mark bits from `first + offset`, bit 0 first.
// Inline: the sweep reads every kind's bits 64 at a time.
inline std::uint64_t read_mark_bits(const std::uint8_t* bytes, std::size_t byte_count, std::uint64_t first,
                                    std::uint64_t offset, unsigned count) {
  if (count == 0) return 0;
  if (count > 64) [[unlikely]] fatal_assertion("at most 64 mark bits per read");
  const std::uint64_t p = first + offset;
  const std::uint64_t last = p + (count - 1);
  if (p < first || last < p) [[unlikely]] fatal_arithmetic_overflow();
  const std::uint64_t b0 = p >> 3, b1 = last >> 3;
  if (b1 >= byte_count) [[unlikely]] fatal_assertion("mark bits read past the bitmap");
  // Up to nine bytes: the low eight as one little-endian word, the ninth on top.
  std::uint64_t low = 0;
  const std::size_t n = static_cast<std::size_t>(std::min<std::uint64_t>(b1 - b0 + 1, 8));
  if (n == 8) {
    for (std::size_t i = 0; i < 8; ++i) low |= std::uint64_t(bytes[b0 + i]) << (8 * i);
  } else {
    for (std::size_t i = 0; i < n; ++i) low |= std::uint64_t(bytes[b0 + i]) << (8 * i);
  }
  const unsigned shift = static_cast<unsigned>(p & 7);
  std::uint64_t word = low >> shift;
  if (b1 - b0 == 8 && shift != 0) word |= std::uint64_t(bytes[b0 + 8]) << (64 - shift);
  return count == 64 ? word : word & ((std::uint64_t(1) << count) - 1);
}
inline std::uint64_t read_mark_bits(const MarkBitmap& b, std::uint64_t first, std::uint64_t offset, unsigned count) {
  return read_mark_bits(b.bytes(), b.byte_count(), first, offset, count);
}

// What a handle of one kind becomes after compaction. Handles are read with
// the kind's old base and written with its new one (the same unless a
// stress collection moved the kind); the permanent prefix keeps its numbers.
class ShiftTable {
 public:
  // Built from the bits of one range.
  static ShiftTable build(const std::uint8_t* bytes, std::size_t byte_count, std::uint64_t first, std::uint64_t end,
                          std::uint32_t prefix = 0, std::uint32_t old_base = 0, std::uint32_t new_base = 0);
  // A table without words that lowers every handle by `dead` (the
  // past-range rule), for tests that rewrite sentinel handles.
  static ShiftTable lowering(std::uint32_t dead) {
    ShiftTable t;
    t.dead_ = dead;
    t.identity_ = dead == 0;
    return t;
  }

  std::uint32_t dead() const { return dead_; }
  std::size_t word_count() const { return words_.size(); }
  // Whether a handle keeps its number.
  bool is_identity() const { return identity_; }
  // The new value of a 1-based handle (past the range: lowered by `dead`).
  std::uint32_t shift(std::uint32_t handle) const {
    if (identity_) return handle;
    // Without bases (no stress collection yet) a handle is its slot plus 1.
    if ((old_base_ | new_base_) == 0) return shift_index(handle - 1u) + 1u;
    std::uint32_t s = handle_slot(handle, prefix_, old_base_);
    std::uint32_t moved = dead_ == 0 ? s : shift_index(s);
    if (moved == 0xFFFFFFFFu) engine_fatal("assertion failed: index != u32::MAX");
    return slot_handle(moved, prefix_, new_base_);
  }
  // The rule of lookup-cache handles: a moved slot of all ones answers all
  // ones instead of stopping.
  std::uint32_t shift_saturating(std::uint32_t handle) const {
    if (identity_) return handle;
    std::uint32_t s = handle_slot(handle, prefix_, old_base_);
    std::uint32_t moved = dead_ == 0 ? s : shift_index(s);
    return moved == 0xFFFFFFFFu ? moved : slot_handle(moved, prefix_, new_base_);
  }
  // The same rule on a stored 0-based index (the handle minus one).
  std::uint32_t shift_zero_based(std::uint32_t index) const {
    if (identity_) return index;
    return shift(index + 1u) - 1u;
  }
  bool is_live(std::uint32_t handle) const {
    if (dead_ == 0) return true;
    std::uint32_t s = handle_slot(handle, prefix_, old_base_);
    std::size_t w = s >> 6;
    if (w >= words_.size()) return true;
    return (words_[w] >> (s & 63)) & 1;
  }
  // Whether handles move by the live slots in front of them alone (no
  // bases): then a handle h becomes `shift_index_inline(h - 1) + 1`.
  bool moves_without_bases() const { return !identity_ && (old_base_ | new_base_) == 0; }
  // The slot a live slot s moves to; inline for a loop compiled with the
  // population-count instruction (KELVO_POPCNT).
  [[gnu::always_inline]] std::uint32_t shift_index_inline(std::uint32_t s) const {
    std::size_t w = s >> 6;
    if (w < words_.size()) {
      std::uint64_t below = (std::uint64_t(1) << (s & 63)) - 1;
      std::uint64_t moved = std::uint64_t(live_before_[w]) + static_cast<unsigned>(std::popcount(words_[w] & below));
      if (moved > 0xFFFFFFFFull) fatal_arithmetic_overflow();
      return static_cast<std::uint32_t>(moved);
    }
    if (s < dead_) fatal_arithmetic_overflow();
    return s - dead_;
  }
  // The 0-based slot a handle names before the sweep.
  std::uint32_t old_slot(std::uint32_t handle) const { return handle_slot(handle, prefix_, old_base_); }
  // The 0-based slot a live handle moves to.
  std::uint32_t new_slot(std::uint32_t handle) const { return handle_slot(shift(handle), prefix_, new_base_); }
  // Bytes the table owns.
  std::uint64_t owned_bytes() const { return words_.capacity() * 8 + live_before_.capacity() * 4; }

 private:
  std::uint32_t shift_index(std::uint32_t s) const;
  MeterVec<std::uint64_t> words_;
  MeterVec<std::uint32_t> live_before_;
  std::uint32_t dead_ = 0;
  std::uint32_t prefix_ = 0;
  std::uint32_t old_base_ = 0;
  std::uint32_t new_base_ = 0;
  bool identity_ = true;
};

class ShiftTables {
 public:
  // `old_bases` / `new_bases`: the handle bases before and after the sweep.
  ShiftTables(const MarkBitmap& bitmap, const std::array<std::uint32_t, kHeapKindCount>& old_bases,
              const std::array<std::uint32_t, kHeapKindCount>& new_bases);
  // Every kind's table lowers every handle by `dead` (tests).
  explicit ShiftTables(std::uint32_t dead);
  const ShiftTable& of(HeapKind k) const { return tables_[static_cast<std::size_t>(k)]; }
  std::uint64_t owned_bytes() const;

 private:
  std::array<ShiftTable, kHeapKindCount> tables_;
};

// The shrink rule after compaction: the new capacity, or none to keep it.
std::optional<std::uint64_t> vec_shrink_capacity(std::uint64_t capacity, std::uint64_t length, std::uint64_t item_size);
// The rule of the kinds that keep room for a cycle like the last one
// (`before`: the length before the sweep): the new capacity, or none to
// keep the block. With no heap limit the block stays while the last cycle
// filled a quarter of it or more (it grew there by doubling, and the next
// cycle fills it again: a shrunk block is copied into fresh pages, then
// grown into fresh pages once more); a larger one shrinks to twice what
// the cycle used. Near a limit (`limited`: a host's measure counts the kept
// room, or the heap is past an eighth of the limit) it keeps a quarter
// more than the cycle used.
std::optional<std::uint64_t> vec_keep_room_capacity(std::uint64_t capacity, std::uint64_t length,
                                                    std::uint64_t before, std::uint64_t item_size, bool limited);
template <class V>
void vec_shrink_after_sweep(V& v) {
  using Item = std::remove_reference_t<decltype(v[0])>;
  if (auto c = vec_shrink_capacity(v.capacity(), v.size(), sizeof(Item))) v.shrink_to(*c);
}

// Weak-map entries whose key was not marked yet, parked under their key so
// that an entry is looked at once, when its key is marked.
class EphemeronIndex {
 public:
  bool empty() const { return chains_.count() == 0; }
  void park(HeapKind key_kind, std::uint32_t key_handle, Value value);
  // Moves the values parked under the key to `out` (in parking order) and
  // forgets them.
  template <class F>
  void release(HeapKind key_kind, std::uint32_t key_handle, F&& out) {
    std::uint64_t word = key_word(key_kind, key_handle);
    auto pos = chains_.find(hash(word), [word](const Chain& c) { return c.key == word; });
    if (!pos) return;
    std::uint32_t at = chains_.slot_at(*pos).first;
    chains_.erase(*pos);
    while (at != 0) {
      ++looks;
      const Parked& p = entries_[at - 1];
      out(p.value);
      at = p.next;
    }
  }
  // Entries looked at since creation (each at most once).
  std::uint64_t looks = 0;

 private:
  struct Chain {
    std::uint64_t key = 0;  // 0: vacant
    std::uint32_t first = 0;
    std::uint32_t last = 0;
  };
  struct ChainTraits {
    using Slot = Chain;
    static constexpr Slot vacant() { return Chain{}; }
    static constexpr bool is_vacant(const Slot& s) { return s.key == 0; }
  };
  struct Parked {
    Value value;
    std::uint32_t next = 0;
  };
  static std::uint64_t key_word(HeapKind k, std::uint32_t h) {
    return (std::uint64_t(static_cast<std::uint8_t>(k)) + 1) << 32 | h;
  }
  static std::uint64_t hash(std::uint64_t word) { return word * 0x9E3779B97F4A7C15ull ^ (word >> 29); }
  EngineTable<ChainTraits> chains_;
  MeterVec<Parked> entries_;
};

// One work queue of 1-based handles per kind, in queue-position order, and
// the parked weak-map entries.
class MarkQueues {
 public:
  explicit MarkQueues(const std::array<std::uint64_t, kHeapKindCount>& slot_counts);
  MeterVec<std::uint32_t>& of(HeapKind k) { return queues_[kQueuePosition[static_cast<std::size_t>(k)]]; }
  void push(HeapKind k, std::uint32_t handle) {
    MeterVec<std::uint32_t>& q = of(k);
    if (q.empty()) {
      const std::size_t p = kDrainPosition[static_cast<std::size_t>(k)];
      waiting_[p >> 6] |= 1ull << (p & 63);
    }
    q.push_back(handle);
  }
  bool all_empty() const {
    for (const auto& q : queues_) {
      if (!q.empty()) return false;
    }
    return true;
  }
  // The drain positions whose queues were pushed to while empty since their
  // bit was last cleared (the mark phase clears it once it has emptied the
  // queue): the lowest one at or after `from` (kHeapKindCount: none),
  // so that the mark phase visits the waiting queues in drain order without
  // looking at the empty ones.
  std::size_t next_waiting(std::size_t from) const {
    if (from < 64) {
      const std::uint64_t w = waiting_[0] & (~0ull << from);
      if (w != 0) return static_cast<std::size_t>(std::countr_zero(w));
      from = 64;
    }
    if (from < kHeapKindCount) {
      const std::uint64_t w = waiting_[1] & (~0ull << (from - 64));
      if (w != 0) return 64 + static_cast<std::size_t>(std::countr_zero(w));
    }
    return kHeapKindCount;
  }
  void clear_waiting(std::size_t p) { waiting_[p >> 6] &= ~(1ull << (p & 63)); }
  // Every drain position with a non-empty queue is waiting.
  void wait_for_every_queue();
  std::uint64_t owned_bytes() const;
  EphemeronIndex ephemerons;

 private:
  static_assert(kHeapKindCount <= 128);
  std::array<MeterVec<std::uint32_t>, kHeapKindCount> queues_;
  std::array<std::uint64_t, 2> waiting_{};
};

// The slot count of every kind, read from the vector lengths only.
std::array<std::uint64_t, kHeapKindCount> heap_slot_counts(Heap& heap);

}  // namespace kelvo
