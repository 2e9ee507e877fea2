// Hexadecimal test fixtures: expected messages are written as spaced hex.
#pragma once

#include <cctype>
#include <cstdint>
#include <string>
#include <string_view>

#include "wire/message.h"

namespace wire::testing {

// "40 01 ff" -> the bytes; spaces are ignored.
inline std::string unhex(std::string_view text) {
  std::string out;
  int nibble = -1;
  for (char c : text) {
    if (c == ' ' || c == '\n') continue;
    const int v = std::isdigit(static_cast<unsigned char>(c)) ? c - '0' : std::tolower(c) - 'a' + 10;
    if (nibble < 0) {
      nibble = v;
    } else {
      out += static_cast<char>(nibble * 16 + v);
      nibble = -1;
    }
  }
  return out;
}

inline std::string hex(std::string_view bytes) {
  static const char* digits = "0123456789abcdef";
  std::string out;
  for (unsigned char c : bytes) {
    if (!out.empty()) out += ' ';
    out += digits[c >> 4];
    out += digits[c & 15];
  }
  return out;
}

// The frame state of a fresh renderer in wire order: width 0, height 0, byte
// 0, not wanted, no wake-up, byte 0.
inline const std::string kFs0 = "00 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00 f0 7f 00";

// The link's default limits, for encoder tests that need room.
inline constexpr CapList kRoomyCaps = {65536, 8192,     4194304, 4194304, 65536, 4096,  65536,    4194304, 67108864,
                                       4096,  33554432, 4194304, 8388608, 1024,  1024,  65536,    8388608, 262144};

}  // namespace wire::testing
