// The eleven typed-array element types, one row per kind in tag order:
// X(kind tag, raw C type, element size, size shift, content is BigInt,
//   default prototype, constructor). The per-kind families are written once
// and instantiated through this table.
#pragma once

#include <cstdint>
#include <type_traits>

#include "kelvo-safe/kelvo_vm/ecmascript/types/language/value.h"
#include "kelvo-safe/kelvo_vm/engine/fatal.h"

namespace kelvo {

#define QW_TYPED_ARRAY_KINDS(X)                                                                 \
  X(Int8Array, std::int8_t, 1, 0, false, Int8ArrayPrototype, Int8Array)                          \
  X(Uint8Array, std::uint8_t, 1, 0, false, Uint8ArrayPrototype, Uint8Array)                      \
  X(Uint8ClampedArray, std::uint8_t, 1, 0, false, Uint8ClampedArrayPrototype, Uint8ClampedArray) \
  X(Int16Array, std::int16_t, 2, 1, false, Int16ArrayPrototype, Int16Array)                      \
  X(Uint16Array, std::uint16_t, 2, 1, false, Uint16ArrayPrototype, Uint16Array)                  \
  X(Int32Array, std::int32_t, 4, 2, false, Int32ArrayPrototype, Int32Array)                      \
  X(Uint32Array, std::uint32_t, 4, 2, false, Uint32ArrayPrototype, Uint32Array)                  \
  X(BigInt64Array, std::int64_t, 8, 3, true, BigInt64ArrayPrototype, BigInt64Array)              \
  X(BigUint64Array, std::uint64_t, 8, 3, true, BigUint64ArrayPrototype, BigUint64Array)          \
  X(Float32Array, float, 4, 2, false, Float32ArrayPrototype, Float32Array)                       \
  X(Float64Array, double, 8, 3, false, Float64ArrayPrototype, Float64Array)

template <Tag K>
struct ElementTraits;

#define QW_ELEMENT_TRAITS(kind, raw, size, shift, bigint, prototype, constructor) \
  template <>                                                                       \
  struct ElementTraits<Tag::kind> {                                                 \
    using Raw = raw;                                                                \
    static constexpr std::uint32_t kSize = size;                                    \
    static constexpr std::uint32_t kShift = shift;                                  \
    static constexpr bool kBigInt = bigint;                                         \
  };
QW_TYPED_ARRAY_KINDS(QW_ELEMENT_TRAITS)
#undef QW_ELEMENT_TRAITS

// Whether a kind's elements are BigInts (BigInt64Array, BigUint64Array).
constexpr bool typed_array_holds_bigints(Tag kind) { return kind == Tag::BigInt64Array || kind == Tag::BigUint64Array; }

// Calls `f` with std::integral_constant<Tag, kind> for a typed-array kind;
// any other tag (50 included) is unreachable.
template <class F>
decltype(auto) typed_array_kind_switch(Tag kind, F&& f) {
  switch (kind) {
#define QW_KIND_CASE(k, ...) \
  case Tag::k:               \
    return f(std::integral_constant<Tag, Tag::k>{});
    QW_TYPED_ARRAY_KINDS(QW_KIND_CASE)
#undef QW_KIND_CASE
    default:
      fatal_unreachable();
  }
}

}  // namespace kelvo
