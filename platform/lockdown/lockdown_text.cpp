/*
 * Turns 32-bit numbers into text, decimal for error codes and hexadecimal through std::to_chars,
 * whose 16-byte buffer exceeds the eight digits possible.
 */
#include <charconv>

#include "platform/lockdown/lockdown.h"

namespace platform {

std::string FormatApiFailure(std::string_view name, std::uint32_t code) {
  std::string s(name);
  s += " failed: error ";
  s += std::to_string(code);
  return s;
}

std::string LowerHex(std::uint32_t value) {
  char buf[16];
  auto r = std::to_chars(buf, buf + sizeof buf, value, 16);
  return std::string(buf, r.ptr);
}

}  // namespace platform
