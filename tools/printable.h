#pragma once
// How the development tools show a text: quotes and backslashes escaped,
// bytes outside printable ASCII as \xNN.
#include <cstdio>
#include <string>

namespace tools {

inline std::string printable(const std::string& text) {
  std::string out;
  for (unsigned char c : text) {
    if (c == '"' || c == '\\') {
      out += '\\';
      out += static_cast<char>(c);
    } else if (c >= 0x20 && c < 0x7f) {
      out += static_cast<char>(c);
    } else {
      char buf[8];
      std::snprintf(buf, sizeof buf, "\\x%02x", c);
      out += buf;
    }
  }
  return out;
}

}  // namespace tools
