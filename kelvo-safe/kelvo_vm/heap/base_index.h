// Typed handles into the heap's record vectors.
//
// A `BaseIndex<R>` is a 1-based 32-bit index typed by its record type R, so
// `Heap::get` finds the right vector and the collector the right shift table.
// Raw 0 is never a handle (it is "none" in `OptionalIndex<R>`); the largest
// handle is 0xFFFFFFFF for slot 0xFFFFFFFE.
#pragma once

#include <cstdint>
#include <string>

#include "kelvo-safe/kelvo_vm/engine/fatal.h"
#include "kelvo-safe/kelvo_vm/heap/heap_kinds.h"

namespace kelvo {

// Specialised for every record type from the kind table (heap.h):
//   kKind, kName, and `vec(Heap&)`.
template <class R>
struct RecordTraits;

template <class R>
[[noreturn, gnu::cold]] void fatal_index_out_of_bounds() {
  engine_fatal(std::string(RecordTraits<R>::kName) + " index out of bounds");
}

template <class R>
class BaseIndex {
 public:
  static constexpr BaseIndex from_raw(std::uint32_t raw) { return BaseIndex(raw); }
  // The handle of slot `position`.
  static BaseIndex from_position(std::uint64_t position) {
    if (position >= (std::uint64_t(1) << 32)) fatal_index_out_of_bounds<R>();
    if (position == 0xFFFFFFFFull) engine_fatal("assertion failed: index != u32::MAX");
    return BaseIndex(static_cast<std::uint32_t>(position + 1));
  }
  constexpr std::uint32_t raw() const { return raw_; }
  constexpr std::uint32_t position() const { return raw_ - 1; }
  friend constexpr bool operator==(BaseIndex a, BaseIndex b) { return a.raw_ == b.raw_; }

 private:
  constexpr explicit BaseIndex(std::uint32_t raw) : raw_(raw) {}
  std::uint32_t raw_;
};

template <class R>
class OptionalIndex {
 public:
  constexpr OptionalIndex() = default;
  constexpr OptionalIndex(BaseIndex<R> h) : raw_(h.raw()) {}
  constexpr bool is_none() const { return raw_ == 0; }
  constexpr BaseIndex<R> get() const { return BaseIndex<R>::from_raw(raw_); }
  constexpr std::uint32_t raw() const { return raw_; }

 private:
  std::uint32_t raw_ = 0;
};

}  // namespace kelvo
