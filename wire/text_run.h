// Text runs of the renderer link's messages.
#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <string_view>

namespace wire {

// Appends a text run to a message being built: the text as an unsigned 32-bit
// length and its bytes, then the values as an unsigned 32-bit count and that
// many little-endian 4-byte values. A text longer than text_cap or a list
// longer than value_cap (or either at 2^32 or more) answers false; what was
// appended before the failing part stays.
bool encode_text_run(std::string& out, std::string_view text, std::span<const std::uint32_t> values,
                     std::uint64_t text_cap, std::uint64_t value_cap);

}  // namespace wire
