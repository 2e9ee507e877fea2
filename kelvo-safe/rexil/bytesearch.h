// 128-bit membership bitmap for classes wholly within ASCII.
#pragma once

#include <array>
#include <cstdint>

namespace kelvo::rexil {

struct AsciiBitmap {
  std::array<std::uint8_t, 16> bits{};
  void set(std::uint32_t v) { bits[v >> 3] |= std::uint8_t(1u << (v & 7)); }
  bool contains(std::uint32_t v) const { return v < 128 && (bits[v >> 3] >> (v & 7)) & 1; }
  friend bool operator==(const AsciiBitmap&, const AsciiBitmap&) = default;
};

}  // namespace kelvo::rexil
