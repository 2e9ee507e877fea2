// The renderer link's eighteen limits.
#pragma once

#include <cstdint>

#include "wire/message.h"

namespace remote {

inline constexpr wire::CapList kDefaultRendererCaps = {
    65'536,     8'192,   4'194'304, 4'194'304, 65'536, 4'096,  65'536,    4'194'304, 67'108'864,
    4'096,      33'554'432, 4'194'304, 8'388'608, 1'024, 1'024, 65'536, 8'388'608, 262'144,
};

// The limits by index, fixed when the renderer's state is created. The named
// ones are reached through the wire::kCap... indexes (max_message_bytes is
// caps[wire::kCapMaxMessageBytes]).
struct RendererCaps : wire::CapList {
  RendererCaps() : wire::CapList(kDefaultRendererCaps) {}
  std::uint64_t max_message_bytes() const { return (*this)[wire::kCapMaxMessageBytes]; }
  std::uint64_t max_text_bytes() const { return (*this)[wire::kCapMaxTextBytes]; }
  std::uint64_t max_events() const { return (*this)[wire::kCapMaxEvents]; }
  std::uint64_t max_measure_items() const { return (*this)[wire::kCapMaxMeasureItems]; }
  std::uint64_t max_measure_text_bytes() const { return (*this)[wire::kCapMaxMeasureTextBytes]; }
};

}  // namespace remote
