// Feeding style and animation state into the renderer's change-detection
// hash: 64-bit FNV-1a with a '|' after every field; numbers go in as their
// css_format_number text with 6 decimals.
//
// The records are field views: the animations and the renderer fill them from
// their own records, so this library depends on neither.
#pragma once

#include <cstdint>
#include <optional>
#include <string_view>

namespace css {

inline constexpr std::uint64_t kStyleHashBasis = 0xcbf29ce484222325ull;
inline constexpr std::uint64_t kStyleHashPrime = 0x100000001b3ull;

// One field each, followed by '|'.
void css_hash_text(std::string_view text, std::uint64_t& state);
void css_hash_number(double value, std::uint64_t& state);
void css_hash_optional(const std::optional<double>& value, std::uint64_t& state);  // absent: -1
void css_hash_flag(bool flag, std::uint64_t& state);

struct AnimationHashFields {
  std::string_view name, timing_function, direction, fill_mode;
  double clock_sum = 0, duration = 0, delay = 0, iteration_count = 0;
  bool paused = false;
};
// Feeds name, clock sum, duration, timing function, delay, iteration count,
// direction, fill mode, paused.
void css_hash_animation(const AnimationHashFields& a, std::uint64_t& state);

struct KeyedStateFields {
  std::optional<double> first, second;
  double third = 0, fourth = 0;
  bool flag = false;
};
// An entry found under `key` ("animation:" + name or "transition:" +
// property): feeds the key, third, first, second, fourth and flag; a null
// entry (the key is absent) feeds nothing.
void css_hash_keyed_state(const KeyedStateFields* entry, std::string_view key, std::uint64_t& state);

}  // namespace css
