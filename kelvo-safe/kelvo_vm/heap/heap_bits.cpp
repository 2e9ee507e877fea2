/*
 * Builds and reads the bit-level tables that one collection works from. Slot counts size both the
 * mark bitmap and the work queues; marking sets bits, and the finished bitmap is then folded into
 * one shift table per kind, which turns old handles into new ones. A shift table copies the bits
 * it needs, so it must be built after the last mark: a bit set later does not reach it. Beside
 * that flow, weak-map values wait in chains under keys not yet marked, and two stateless functions
 * pick vector capacities after a sweep.
 */
#include "kelvo-safe/kelvo_vm/heap/heap_bits.h"

#include <algorithm>
#include <cstring>

#include "kelvo-safe/kelvo_vm/heap/heap.h"

namespace kelvo {

namespace {

std::uint64_t checked_add(std::uint64_t a, std::uint64_t b) {
  if (a + b < a) fatal_arithmetic_overflow();
  return a + b;
}

}  // namespace

std::array<std::uint64_t, kHeapKindCount> heap_slot_counts(Heap& heap) {
  std::array<std::uint64_t, kHeapKindCount> counts{};
  // The first 22 kinds are element arrays, counted in arrays rather than elements; the record
  // kinds are filled in below from their vector lengths.
  for (std::size_t k = 0; k < 22; ++k) {
    ElementClassOfKind e = kElementClassOfKind[k];
    counts[k] = element_class_array_count(heap.elements, e.cls, e.keys);
  }
#define QW_COUNT_OF(kind, record, member, ...) counts[static_cast<std::size_t>(HeapKind::kind)] = heap.member.size();
  QW_HEAP_RECORD_KINDS(QW_COUNT_OF)
#undef QW_COUNT_OF
  return counts;
}

MarkBitmap::MarkBitmap(const std::array<std::uint64_t, kHeapKindCount>& slot_counts,
                       const std::array<std::uint32_t, kHeapKindCount>& handle_bases)
    : bases_(handle_bases) {
  for (std::uint32_t b : bases_) moved_ = moved_ || b != 0;
  std::uint64_t at = 0;
  for (std::size_t k = 0; k < kHeapKindCount; ++k) {
    if (slot_counts[k] == 0) continue;
    // Ranges are packed without byte alignment, so neighbouring kinds can share a byte: counts 3,
    // 0, 5 give (0,3), (0,0), (3,8) in a single byte.
    ranges_[k] = MarkRange{at, checked_add(at, slot_counts[k])};
    at = ranges_[k].end;
  }
  if (at != 0) bytes_.assign_exact((at + 7) / 8, 0);
}

std::uint64_t MarkBitmap::bit_of(HeapKind k, std::uint32_t handle) const {
  const MarkRange& r = range(k);
  std::uint64_t p = checked_add(r.start, slot(k, handle));
  if ((p >> 3) >= bytes_.size()) fatal_assertion("mark bit past the bitmap");
  return p;
}

bool MarkBitmap::is_marked(HeapKind k, std::uint32_t handle) const {
  std::uint64_t s = slot(k, handle);
  const MarkRange& r = range(k);
  // Must come before the bit is read: a slot past this range could land on a bit of the next kind.
  if (s >= r.size()) return false;
  return bit(r.start + s);
}

void MarkBitmap::set_prefix(HeapKind k, std::uint64_t count) {
  const MarkRange& r = range(k);
  if (count > r.size()) fatal_assertion("premarked run past its range");
  std::uint64_t p = r.start, end = r.start + count;
  // Single bits up to a byte boundary, whole bytes, then the rest: start 3 and count 15 set bits 3
  // to 7, byte 1, then bits 16 and 17. Bits outside the run stay untouched.
  for (; p < end && (p & 7) != 0; ++p) test_and_set(p);
  for (; p + 8 <= end; p += 8) bytes_[p >> 3] = 0xFF;
  for (; p < end; ++p) test_and_set(p);
}

KELVO_POPCNT std::uint64_t MarkBitmap::population() const {
  std::uint64_t n = 0;
  // Whole bytes can be counted because the padding bits after the last range start at zero and
  // belong to no slot.
  for (std::uint8_t b : bytes_) n += static_cast<unsigned>(std::popcount(b));
  return n;
}

KELVO_POPCNT std::uint64_t MarkBitmap::population_of(HeapKind k) const {
  const MarkRange& r = range(k);
  std::uint64_t n = 0;
  for (std::uint64_t c = 0; c < r.size(); c += 64) {
    // Read through a window, since the range's first and last bytes may hold other kinds' bits; 70
    // slots are read as 64 and then 6.
    n += static_cast<unsigned>(std::popcount(read_mark_bits(*this, r.start, c, static_cast<unsigned>(std::min<std::uint64_t>(64, r.size() - c)))));
  }
  return n;
}

KELVO_POPCNT ShiftTable ShiftTable::build(const std::uint8_t* bytes, std::size_t byte_count, std::uint64_t first,
                             std::uint64_t end, std::uint32_t prefix, std::uint32_t old_base, std::uint32_t new_base) {
  ShiftTable t;
  t.prefix_ = prefix;
  t.old_base_ = old_base;
  t.new_base_ = new_base;
  t.identity_ = old_base == new_base;
  std::uint64_t n = end > first ? end - first : 0;
  if (n == 0) return t;
  // Live and dead counts are kept in 32 bits.
  if (n > 0xFFFFFFFFull) engine_fatal("heap vectors hold at most u32::MAX items");
  std::uint64_t words = (n + 63) / 64;
  t.words_.reserve_exact(words);
  t.live_before_.reserve_exact(words);
  std::uint32_t live = 0;
  for (std::uint64_t w = 0; w < words; ++w) {
    unsigned count = static_cast<unsigned>(std::min<std::uint64_t>(64, n - 64 * w));
    std::uint64_t bits = read_mark_bits(bytes, byte_count, first, 64 * w, count);
    // Stored before this word is added, so it counts earlier words only: words with 60, 64 and 1
    // live bits store 0, 60 and 124.
    t.live_before_.push_back(live);
    std::uint32_t pop = static_cast<std::uint32_t>(std::popcount(bits));
    if (live + pop < live) fatal_arithmetic_overflow();
    live += pop;
    t.words_.push_back(bits);
  }
  t.dead_ = static_cast<std::uint32_t>(n - live);
  // With nothing dead each slot stays put, so the words are released; only a change of base can
  // still alter a handle.
  if (t.dead_ == 0) {
    t.words_ = MeterVec<std::uint64_t>();
    t.live_before_ = MeterVec<std::uint32_t>();
    return t;
  }
  t.identity_ = false;
  return t;
}

// Example: for slot 67, with 60 live slots in word 0 and word 1 ending in binary 1011, the mask
// keeps the low three bits, two of them set, so the slot moves to 62.
KELVO_POPCNT std::uint32_t ShiftTable::shift_index(std::uint32_t s) const { return shift_index_inline(s); }

ShiftTables::ShiftTables(const MarkBitmap& bitmap, const std::array<std::uint32_t, kHeapKindCount>& old_bases,
                         const std::array<std::uint32_t, kHeapKindCount>& new_bases) {
  for (std::size_t k = 0; k < kHeapKindCount; ++k) {
    const MarkRange& r = bitmap.range(static_cast<HeapKind>(k));
    tables_[k] = ShiftTable::build(bitmap.bytes(), bitmap.byte_count(), r.start, r.end, kHandlePrefix[k], old_bases[k],
                                   new_bases[k]);
  }
}

ShiftTables::ShiftTables(std::uint32_t dead) {
  for (ShiftTable& t : tables_) t = ShiftTable::lowering(dead);
}

std::uint64_t ShiftTables::owned_bytes() const {
  std::uint64_t n = 0;
  for (const ShiftTable& t : tables_) n += t.owned_bytes();
  return n;
}

std::optional<std::uint64_t> vec_shrink_capacity(std::uint64_t capacity, std::uint64_t length,
                                                 std::uint64_t item_size) {
  if (length > capacity) fatal_assertion("vector length above its capacity");
  std::uint64_t spare = capacity - length;
  std::uint64_t spare_bytes;
  if (__builtin_mul_overflow(spare, item_size, &spare_bytes)) fatal_arithmetic_overflow();
  // Keeps the block when the spare room is at most half the length, or under 4096 bytes. Capacity
  // 1000, length 600 and 16-byte items leave 400 spare (6400 bytes), so the result is 750.
  if (length >= 2 * spare || spare_bytes < 4096) return std::nullopt;
  std::uint64_t fresh = length + length / 4;
  if (fresh >= capacity) return std::nullopt;
  return fresh;
}

std::optional<std::uint64_t> vec_keep_room_capacity(std::uint64_t capacity, std::uint64_t length,
                                                    std::uint64_t before, std::uint64_t item_size, bool limited) {
  auto c = vec_shrink_capacity(capacity, length, item_size);
  if (!c) return std::nullopt;
  if (limited) {
    // Capacity 1000, length 100 and an earlier length of 400 give max(125, 500) = 500; an earlier
    // length of 800 gives 1000, so the block is kept.
    const std::uint64_t kept = std::max(*c, std::min(capacity, before + before / 4));
    return kept < capacity ? std::optional<std::uint64_t>(kept) : std::nullopt;
  }
  // Same capacity without a limit: an earlier length of 400 reaches the quarter (250) and keeps
  // the block, while 200 shrinks it to 400.
  if (before >= capacity / 4) return std::nullopt;
  return std::max(*c, 2 * before);
}

void EphemeronIndex::park(HeapKind key_kind, std::uint32_t key_handle, Value value) {
  if (entries_.size() >= 0xFFFFFFFFull) fatal_arithmetic_overflow();
  entries_.push_back(Parked{value, 0});
  // Taken after the push, so positions are 1-based and 0 can mean the end of a chain.
  std::uint32_t at = static_cast<std::uint32_t>(entries_.size());
  std::uint64_t word = key_word(key_kind, key_handle);
  auto pos = chains_.find(hash(word), [word](const Chain& c) { return c.key == word; });
  if (pos) {
    Chain& c = chains_.slot_at(*pos);
    // Link the old tail before moving `last`; appending here is what preserves parking order on
    // release.
    entries_[c.last - 1].next = at;
    c.last = at;
    return;
  }
  // The key word includes the kind plus one, so it is never the 0 that marks a vacant slot.
  chains_.insert_growing(hash(word), Chain{word, at, at}, [](const Chain& c) { return hash(c.key); });
}

MarkQueues::MarkQueues(const std::array<std::uint64_t, kHeapKindCount>& slot_counts) {
  for (std::size_t k = 0; k < kHeapKindCount; ++k) {
    // Only a starting capacity, a quarter of the slots; a kind with fewer than four slots reserves
    // nothing unless a minimum below applies.
    std::uint64_t cap = slot_counts[k] / 4;
    if (k == static_cast<std::size_t>(HeapKind::HeapStrings)) cap = std::max<std::uint64_t>(cap, 260);
    if (k == static_cast<std::size_t>(HeapKind::Symbols)) cap = std::max<std::uint64_t>(cap, 14);
    if (cap != 0) queues_[kQueuePosition[k]].reserve_exact(cap);
  }
}

void MarkQueues::wait_for_every_queue() {
  for (std::size_t k = 0; k < kHeapKindCount; ++k) {
    if (queues_[kQueuePosition[k]].empty()) continue;
    // Queues are stored by queue position but flagged by drain position, so the two indexes must
    // not be mixed. Drain position 70 is bit 6 of word 1.
    const std::size_t p = kDrainPosition[k];
    waiting_[p >> 6] |= 1ull << (p & 63);
  }
}

std::uint64_t MarkQueues::owned_bytes() const {
  std::uint64_t n = 0;
  for (const auto& q : queues_) n += q.capacity() * 4;
  return n;
}

}  // namespace kelvo
