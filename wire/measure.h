// The text-measure request 0x64 and its answer 0x24.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "wire/message.h"

namespace wire {

struct MeasureItem {
  std::string text;
  std::uint32_t font = 0;
};

// How many items from the first one fit one request: each text at most
// max_text_bytes, their sum at most max_measure_text_bytes, the message (6 bytes
// and 8 plus the text per item) at most max_message_bytes, at most
// max_measure_items of them. 0 when not even the first fits.
std::uint64_t count_measure_items(std::span<const MeasureItem> items, std::size_t first, const CapList& caps);

// Appends the request: 0x64, 1, the count, then each font id and text field.
// Nothing is appended when the request would pass the same caps.
bool encode_measure_request(std::string& out, std::span<const MeasureItem> items, const CapList& caps);

// The widths of an answer to a request of count items: 0x24, 1, the count, then
// exactly count 32-bit floats, the whole at most max_message_bytes.
std::optional<std::vector<float>> decode_measure_answer(std::string_view answer, std::uint64_t count,
                                                        const CapList& caps);

}  // namespace wire
