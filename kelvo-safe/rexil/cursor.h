// The subject of one match and the three ways of reading it: bytes, UTF-16 units
// read with surrogate pairs, and UTF-16 units read one by one.
#pragma once

#include <cstdint>
#include <optional>

namespace kelvo::rexil {

struct RegexSubject {
  const std::uint8_t* bytes = nullptr;  // byte kind
  const char16_t* units = nullptr;      // the two 16-bit kinds
  std::uint64_t length = 0;
  std::uint8_t unicode = 0;             // bit 0: fold of case-insensitive back-references
};

struct CursorRead {
  std::uint32_t c;
  std::uint64_t pos;
};

inline bool is_lead(std::uint32_t u) { return u >= 0xD800 && u <= 0xDBFF; }
inline bool is_trail(std::uint32_t u) { return u >= 0xDC00 && u <= 0xDFFF; }

// Reads one storage unit at a time: bytes, or UTF-16 units taken one by one.
template <bool Bytes>
struct FlatCursor {
  static constexpr bool kBytes = Bytes;
  static std::uint32_t unit(const RegexSubject& s, std::uint64_t p) {
    if constexpr (Bytes) return s.bytes[p];
    else return s.units[p];
  }
  static std::optional<CursorRead> read_next(const RegexSubject& s, std::uint64_t p) {
    if (p >= s.length) return std::nullopt;
    return CursorRead{unit(s, p), p + 1};
  }
  static std::optional<CursorRead> read_prev(const RegexSubject& s, std::uint64_t p) {
    if (p == 0) return std::nullopt;
    return CursorRead{unit(s, p - 1), p - 1};
  }
  // Reads confined to [lo, hi): used for the captured span of a back-reference.
  static std::optional<CursorRead> read_next_within(const RegexSubject& s, std::uint64_t p, std::uint64_t hi) {
    if (p >= hi) return std::nullopt;
    return read_next(s, p);
  }
  static std::optional<CursorRead> read_prev_within(const RegexSubject& s, std::uint64_t p, std::uint64_t lo) {
    if (p <= lo) return std::nullopt;
    return read_prev(s, p);
  }
  static std::uint64_t step_next(const RegexSubject&, std::uint64_t p) { return p + 1; }
  static std::uint64_t step_prev(const RegexSubject&, std::uint64_t p) { return p - 1; }
};

using ByteCursor = FlatCursor<true>;
using Ucs2Cursor = FlatCursor<false>;

struct Utf16Cursor {
  static constexpr bool kBytes = false;
  static std::uint32_t unit(const RegexSubject& s, std::uint64_t p) { return s.units[p]; }
  static std::optional<CursorRead> read_next_within(const RegexSubject& s, std::uint64_t p, std::uint64_t hi) {
    if (p >= hi) return std::nullopt;
    std::uint32_t u = s.units[p];
    if (is_lead(u) && p + 1 < hi && is_trail(s.units[p + 1]))
      return CursorRead{0x10000 + ((u & 0x3FF) << 10) + (s.units[p + 1] & 0x3FFu), p + 2};
    return CursorRead{u, p + 1};
  }
  static std::optional<CursorRead> read_prev_within(const RegexSubject& s, std::uint64_t p, std::uint64_t lo) {
    if (p <= lo) return std::nullopt;
    std::uint32_t t = s.units[p - 1];
    if (p - 1 > lo && is_trail(t) && is_lead(s.units[p - 2]))
      return CursorRead{0x10000 + ((s.units[p - 2] & 0x3FFu) << 10) + (t & 0x3FF), p - 2};
    return CursorRead{t, p - 1};
  }
  static std::optional<CursorRead> read_next(const RegexSubject& s, std::uint64_t p) {
    return read_next_within(s, p, s.length);
  }
  static std::optional<CursorRead> read_prev(const RegexSubject& s, std::uint64_t p) {
    return read_prev_within(s, p, 0);
  }
  static std::uint64_t step_next(const RegexSubject& s, std::uint64_t p) {
    return (p + 1 < s.length && is_lead(s.units[p]) && is_trail(s.units[p + 1])) ? p + 2 : p + 1;
  }
  static std::uint64_t step_prev(const RegexSubject& s, std::uint64_t p) {
    return (p >= 2 && is_trail(s.units[p - 1]) && is_lead(s.units[p - 2])) ? p - 2 : p - 1;
  }
};

}  // namespace kelvo::rexil
