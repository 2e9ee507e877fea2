// The shape word of an object record and the handle of a lookup cache.
//
// A `ShapeWord` holds in bits 0-30 the 1-based handle of an `ObjectShape` and
// in bit 31 the holder's not-extensible flag. The word 0 is "no shape" where
// a field allows it (a root's parent, a free cache entry); a word made from a
// shape index is never 0.
#pragma once

#include <cstdint>

#include "kelvo-safe/kelvo_vm/engine/fatal.h"
#include "kelvo-safe/kelvo_vm/heap/base_index.h"

namespace kelvo {

struct ObjectShape;
struct PropertyLookupCacheRecord;

class ShapeWord {
 public:
  static constexpr std::uint32_t kNotExtensibleBit = 0x80000000u;
  static constexpr std::uint32_t kIndexMask = 0x7FFFFFFFu;

  constexpr ShapeWord() = default;
  static constexpr ShapeWord from_bits(std::uint32_t bits) { return ShapeWord(bits); }
  // The word of a shape handle, with the flag given.
  static ShapeWord make(std::uint32_t index, bool not_extensible = false) {
    if (index == 0 || index > kIndexMask) [[unlikely]] engine_fatal("ObjectShape index is a non-zero u31");
    return ShapeWord(index | (not_extensible ? kNotExtensibleBit : 0));
  }
  static ShapeWord of(BaseIndex<ObjectShape> h, bool not_extensible = false) { return make(h.raw(), not_extensible); }

  constexpr std::uint32_t bits() const { return bits_; }
  constexpr std::uint32_t index() const { return bits_ & kIndexMask; }
  constexpr bool is_none() const { return bits_ == 0; }
  constexpr bool not_extensible() const { return (bits_ & kNotExtensibleBit) != 0; }
  // The same shape with the flag set as given.
  constexpr ShapeWord with_flag(bool not_extensible) const {
    return ShapeWord(index() | (not_extensible ? kNotExtensibleBit : 0));
  }
  // The shape's handle; index bits 0 is the fatal stop of reading a shape
  // through a word that names none.
  BaseIndex<ObjectShape> handle() const {
    if (index() == 0) [[unlikely]] engine_fatal("attempt to subtract with overflow");
    return BaseIndex<ObjectShape>::from_raw(index());
  }
  friend constexpr bool operator==(ShapeWord a, ShapeWord b) = default;

 private:
  constexpr explicit ShapeWord(std::uint32_t bits) : bits_(bits) {}
  std::uint32_t bits_ = 0;
};
static_assert(sizeof(ShapeWord) == 4);

// A 1-based `PropertyLookupCacheRecord` handle; 0 is none.
class CacheHandle {
 public:
  constexpr CacheHandle() = default;
  static constexpr CacheHandle from_raw(std::uint32_t raw) { return CacheHandle(raw); }
  constexpr std::uint32_t raw() const { return raw_; }
  constexpr bool is_none() const { return raw_ == 0; }
  BaseIndex<PropertyLookupCacheRecord> get() const { return BaseIndex<PropertyLookupCacheRecord>::from_raw(raw_); }
  friend constexpr bool operator==(CacheHandle a, CacheHandle b) = default;

 private:
  constexpr explicit CacheHandle(std::uint32_t raw) : raw_(raw) {}
  std::uint32_t raw_ = 0;
};

}  // namespace kelvo
