// Capacity classes of element and key arrays. Class En holds arrays of a fixed
// capacity; Empty and EmptyIntrinsic have no storage (their arrays are
// handle 1). The byte 13 stands for "no class" in optional class fields.
#pragma once

#include <array>
#include <cstdint>

namespace kelvo {

enum class ElementArrayClass : std::uint8_t {
  Empty = 0, EmptyIntrinsic = 1, E1, E2, E3, E4, E6, E8, E10, E12, E16, E24, E32,
};
inline constexpr std::uint8_t kNoElementArrayClass = 13;

inline constexpr std::array<std::uint64_t, 13> kElementArrayCapacity = {
    0, 0, 2, 4, 8, 16, 64, 256, 1024, 4096, 65536, 1ull << 24, 0xFFFFFFFFull};
// Log2 of each class's stride in flat storage (E32's stride is 2^32).
inline constexpr std::array<std::uint8_t, 13> kElementArrayStrideLog2 = {0, 0, 1, 2, 3, 4, 6, 8, 10, 12, 16, 24, 32};
static_assert([] {
  for (std::size_t c = 2; c < 12; ++c)
    if (kElementArrayCapacity[c] != 1ull << kElementArrayStrideLog2[c]) return false;
  return true;
}());

// The smallest class whose capacity holds `length` elements.
constexpr ElementArrayClass class_for_length(std::uint64_t length) {
  if (length == 0) return ElementArrayClass::Empty;
  for (std::uint8_t c = 2; c < 13; ++c) {
    if (length <= kElementArrayCapacity[c]) return static_cast<ElementArrayClass>(c);
  }
  return ElementArrayClass::E32;
}
static_assert(class_for_length(2) == ElementArrayClass::E1 && class_for_length(3) == ElementArrayClass::E2);
static_assert(class_for_length(17) == ElementArrayClass::E6 && class_for_length(65537) == ElementArrayClass::E24);
static_assert(class_for_length(1ull << 24) == ElementArrayClass::E24 && class_for_length((1ull << 24) + 1) == ElementArrayClass::E32);

}  // namespace kelvo
