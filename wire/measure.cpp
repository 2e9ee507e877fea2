/*
 * Builds the request that asks for text widths and reads the answer back. The encoder has the
 * counter walk the whole batch first and writes only when every item fits, so the counter's result
 * is also the size of the batch that can be sent from a given index. The decoder needs the count
 * of the request it answers, which the caller has to keep.
 */
#include "wire/measure.h"

#include <algorithm>

#include "wire/le.h"

namespace wire {

std::uint64_t count_measure_items(std::span<const MeasureItem> items, std::size_t first, const CapList& caps) {
  const std::uint64_t max_count = std::min<std::uint64_t>(caps[kCapMaxMeasureItems], 0xFFFFFFFFu);
  std::uint64_t text_bytes = 0;
  std::uint64_t message_bytes = 6;
  std::uint64_t count = 0;
  for (std::size_t i = first; i < items.size() && count < max_count; ++i) {
    const std::uint64_t n = items[i].text.size();
    if (n > caps[kCapMaxTextBytes]) break;
    // text_bytes grows only after this test, so it stays within its cap and the subtraction cannot
    // wrap.
    if (n > caps[kCapMaxMeasureTextBytes] - text_bytes) break;
    // The 6 fixed bytes can already pass a tiny cap, so that is tested before subtracting.
    if (message_bytes > caps[kCapMaxMessageBytes] || 8 + n > caps[kCapMaxMessageBytes] - message_bytes) break;
    text_bytes += n;
    message_bytes += 8 + n;
    ++count;
  }
  return count;
}

bool encode_measure_request(std::string& out, std::span<const MeasureItem> items, const CapList& caps) {
  if (items.empty() || count_measure_items(items, 0, caps) != items.size()) return false;
  const MessageWriter w{&out, out.size(), caps[kCapMaxMessageBytes]};
  put_u8(out, kMeasureRequest);
  put_u8(out, kLinkVersion);
  put_u32(out, static_cast<std::uint32_t>(items.size()));
  for (const MeasureItem& it : items) {
    put_u32(out, it.font);
    if (!encode_text_field(w, it.text, caps[kCapMaxTextBytes])) {
      w.roll_back();
      return false;
    }
  }
  return true;
}

std::optional<std::vector<float>> decode_measure_answer(std::string_view answer, std::uint64_t count,
                                                        const CapList& caps) {
  if (answer.size() > caps[kCapMaxMessageBytes] || answer.size() < 6) return std::nullopt;
  if (get_u8(answer, 0) != kAnswerMeasure || get_u8(answer, 1) != kLinkVersion) return std::nullopt;
  // Matching the count first holds it to 32 bits, so 4 * count cannot overflow and the vector is
  // sized by bytes that are present: 3 widths need exactly 18 bytes.
  if (get_u32(answer, 2) != count || answer.size() - 6 != 4 * count) return std::nullopt;
  std::vector<float> widths(count);
  for (std::uint64_t i = 0; i < count; ++i) widths[i] = get_f32(answer, 6 + 4 * i);
  return widths;
}

}  // namespace wire
