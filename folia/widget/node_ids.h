// Reading integers from attribute texts (node ids and the like).
#pragma once

#include <cstdint>
#include <limits>
#include <string_view>

namespace folia {

// Leading white space (bytes 9 to 13, space), an optional sign, decimal
// digits up to the first other byte; saturates at the signed 64-bit range.
// No digit gives 0.
// Header-only, so that components outside the layout engine read node ids
// by the same rule.
inline std::int64_t document_atoi(std::string_view text) {
  std::size_t i = 0;
  while (i < text.size() && ((text[i] >= 9 && text[i] <= 13) || text[i] == ' ')) ++i;
  bool negative = false;
  if (i < text.size() && (text[i] == '+' || text[i] == '-')) negative = text[i++] == '-';
  constexpr std::uint64_t kCap = std::uint64_t{1} << 63;
  std::uint64_t value = 0;
  for (; i < text.size() && text[i] >= '0' && text[i] <= '9'; ++i) {
    const std::uint64_t digit = static_cast<std::uint64_t>(text[i] - '0');
    value = value > (kCap - digit) / 10 ? kCap : value * 10 + digit;
  }
  if (negative) return value >= kCap ? std::numeric_limits<std::int64_t>::min() : -static_cast<std::int64_t>(value);
  return value >= kCap ? std::numeric_limits<std::int64_t>::max() : static_cast<std::int64_t>(value);
}

}  // namespace folia
