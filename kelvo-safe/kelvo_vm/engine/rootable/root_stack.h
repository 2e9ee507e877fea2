// The agent's scoped-roots stack and the entry type it shares with the heap's
// globals.
//
// A `RootEntry` names one rooted heap record: its root kind (a value tag for
// values, 128-142 for records that are not values, 0 for an emptied slot) and
// its handle. The collector marks every non-empty entry and rewrites its
// handle in place, so a position on the stack stays valid across collections
// while the handle itself would not.
//
// Root handles come in two forms:
// - index form (`ScopedIndex`): the 32-bit position, for roots of one kind;
// - word form (`RootWord`): for values and keys. A value that needs no root is
//   its own word (a well-known symbol keeps tag 6 and its handle - 1 in byte
//   1); a rooted one is 0x80 | position << 32. Value tags stay below 128, so
//   the low byte tells the two apart.
#pragma once

#include <cstdint>
#include <optional>

#include "kelvo-safe/kelvo_vm/ecmascript/types/language/value.h"
#include "kelvo-safe/kelvo_vm/engine/rootable/borrow_flag.h"
#include "kelvo-safe/kelvo_vm/heap/meter_vec.h"

namespace kelvo {

// The kind takes a whole word so that an entry has no padding: every byte of
// the root stack is defined, whatever the entry was built from.
struct RootEntry {
  std::uint32_t kind = 0;
  std::uint32_t handle = 0;
  bool is_empty() const { return kind == 0; }
  friend bool operator==(const RootEntry&, const RootEntry&) = default;
};
static_assert(sizeof(RootEntry) == 8);

struct ScopedIndex {
  std::uint32_t position = 0;
  friend bool operator==(ScopedIndex, ScopedIndex) = default;
};

struct RootWord {
  std::uint64_t bits = 0;
  static constexpr std::uint8_t kSlotTag = 0x80;
  static constexpr RootWord slot(std::uint32_t position) { return RootWord{kSlotTag | (std::uint64_t(position) << 32)}; }
  constexpr bool is_slot() const { return (bits & 0xFF) == kSlotTag; }
  constexpr std::uint32_t position() const { return static_cast<std::uint32_t>(bits >> 32); }
  friend constexpr bool operator==(RootWord, RootWord) = default;
};

// The word of a value that needs no root, or none when it needs a slot. In
// line, so that the answer never goes through memory: returned out of line,
// its flag byte was stored and read back as a whole word, a forwarding stall
// on every root a built-in takes.
inline std::optional<RootWord> root_inline_word(Value v) {
  if (tag_info(v.tag()).form == TagForm::Inline) return RootWord{v.bits()};
  if (v.tag() == Tag::Symbol && v.handle() >= 1 && v.handle() <= 13) {
    return RootWord{6 | (std::uint64_t{v.handle() - 1u} << 8)};
  }
  // Every other kind is a heap reference (an absent tag stops there).
  (void)value_into_root_repr(v);
  return std::nullopt;
}
// The same for property keys (private names stay inline too).
std::optional<RootWord> root_inline_key_word(PropertyKey key);
// The entry of a value that needs a slot (kind 19 keeps handle 0).
RootEntry root_entry_of_value(Value v);
// Decodes an inline word back to its value (well-known symbols regain their
// handle).
Value value_from_root_inline_word(RootWord w);
// The value of an entry: value kinds with their handle (19 without one);
// none for an empty entry and the record kinds from 128 up.
std::optional<Value> value_from_kind_and_index(std::uint8_t kind, std::uint32_t handle);

[[noreturn, gnu::cold]] void fatal_dropped_scoped();
[[noreturn, gnu::cold]] void fatal_mismatched_scoped();
[[noreturn, gnu::cold]] void fatal_heap_references_overflowed();

// Entries, the height (the vector's length) and the access flag.
class ScopedRoots {
 public:
  BorrowFlag flag;

  std::size_t height() const { return entries_.size(); }
  std::size_t capacity() const { return entries_.capacity(); }
  // Reads the height under a shared borrow.
  std::size_t noted_height();
  // Appends an entry; answers its position. Inline: every inline call
  // roots its callee's executable here.
  [[gnu::always_inline]] std::uint32_t push(RootEntry entry) {
    ExclusiveBorrow b(flag);
    std::size_t position = entries_.size();
    entries_.emplace_back(entry);
    if (position > 0xFFFFFFFFull) [[unlikely]] fatal_heap_references_overflowed();
    return static_cast<std::uint32_t>(position);
  }
  // A copy of the entry at the position (it stays). Inline: every
  // resumption reads its owner and its code back through here.
  [[gnu::always_inline]] RootEntry read(std::uint32_t position) {
    SharedBorrow b(flag);
    if (position >= entries_.size()) [[unlikely]] fatal_dropped_scoped();
    return entries_[position];
  }
  // Moves the entry out, empties the slot, and trims trailing empty slots when
  // it was the top one.
  RootEntry take(std::uint32_t position);
  // Overwrites an existing slot.
  void overwrite(std::uint32_t position, RootEntry entry);
  // Scope exit: lowers the height to `height` (never raises it).
  [[gnu::always_inline]] void cut_to(std::size_t height) {
    ExclusiveBorrow b(flag);
    entries_.truncate(height);
  }
  // For tests and the collector.
  const RootEntry& at(std::size_t i) const { return entries_[i]; }
  RootEntry& at_mut(std::size_t i) { return entries_[i]; }
  void reserve_exact(std::size_t n) { entries_.reserve_exact(n); }

 private:
  MeterVec<RootEntry> entries_;
};

// Lowers a vector's length past its trailing empty slots after a take at
// `position`.
template <class V, class IsEmpty>
void trim_after_take(V& v, std::size_t position, IsEmpty&& is_empty) {
  if (position + 1 != v.size()) return;
  std::size_t n = v.size();
  while (n > 0 && is_empty(v[n - 1])) --n;
  v.truncate(n);
}

}  // namespace kelvo
