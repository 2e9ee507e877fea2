// Little-endian field writers and readers shared by the renderer link's
// encoders and decoders. Every multi-byte field is written byte by byte, so
// the output is the same on every target.
#pragma once

#include <bit>
#include <cstdint>
#include <cstring>
#include <string>
#include <string_view>

namespace wire {

inline void put_u8(std::string& out, std::uint8_t v) { out += static_cast<char>(v); }

inline void put_u32(std::string& out, std::uint32_t v) {
  for (int i = 0; i < 4; ++i) out += static_cast<char>(v >> (8 * i));
}

inline void put_u64(std::string& out, std::uint64_t v) {
  for (int i = 0; i < 8; ++i) out += static_cast<char>(v >> (8 * i));
}

inline void put_f32(std::string& out, float v) { put_u32(out, std::bit_cast<std::uint32_t>(v)); }
inline void put_f64(std::string& out, double v) { put_u64(out, std::bit_cast<std::uint64_t>(v)); }

// Overwrites four bytes already in the output (a length or presence word written as 0).
inline void patch_u32(std::string& out, std::size_t at, std::uint32_t v) {
  for (int i = 0; i < 4; ++i) out[at + i] = static_cast<char>(v >> (8 * i));
}

inline void patch_u64(std::string& out, std::size_t at, std::uint64_t v) {
  for (int i = 0; i < 8; ++i) out[at + i] = static_cast<char>(v >> (8 * i));
}

// Readers; the caller has checked that the bytes are there.
inline std::uint8_t get_u8(std::string_view in, std::size_t at) { return static_cast<std::uint8_t>(in[at]); }

inline std::uint32_t get_u32(std::string_view in, std::size_t at) {
  std::uint32_t v = 0;
  for (int i = 3; i >= 0; --i) v = (v << 8) | static_cast<std::uint8_t>(in[at + i]);
  return v;
}

inline std::uint64_t get_u64(std::string_view in, std::size_t at) {
  std::uint64_t v = 0;
  for (int i = 7; i >= 0; --i) v = (v << 8) | static_cast<std::uint8_t>(in[at + i]);
  return v;
}

inline std::int32_t get_i32(std::string_view in, std::size_t at) { return static_cast<std::int32_t>(get_u32(in, at)); }
inline float get_f32(std::string_view in, std::size_t at) { return std::bit_cast<float>(get_u32(in, at)); }
inline double get_f64(std::string_view in, std::size_t at) { return std::bit_cast<double>(get_u64(in, at)); }

// A count that is written as an unsigned 32-bit field and bounded by a cap:
// both are tested at full 64-bit width, and a count equal to its cap passes.
inline bool count_fits(std::uint64_t count, std::uint64_t cap) { return count <= 0xFFFFFFFFu && count <= cap; }

// Float defaults are compared by bit pattern, so -0 and every NaN count as set.
inline bool same_bits(float a, float b) { return std::bit_cast<std::uint32_t>(a) == std::bit_cast<std::uint32_t>(b); }
inline bool same_bits(double a, double b) {
  return std::bit_cast<std::uint64_t>(a) == std::bit_cast<std::uint64_t>(b);
}

}  // namespace wire
