/*
 * Checks the header of incoming messages and appends the field groups that the link's encoders
 * share. The text and list encoders test their counts before they write, so a refused one leaves
 * the output as it was. Only the text field tests the writer's room; after the others the caller
 * has to test the total size itself.
 */
#include "wire/message.h"

#include "wire/le.h"

namespace wire {

std::uint8_t message_kind(std::string_view message) {
  // The size test must come first, because get_u8 reads without a bounds check.
  if (message.size() < 2 || get_u8(message, 1) != kLinkVersion) return 0;
  const std::uint8_t k = get_u8(message, 0);
  const bool known = (k >= 1 && k <= 8) || (k >= 32 && k <= 36) || (k >= 64 && k <= 73) || (k >= 96 && k <= 100);
  return known ? k : 0;
}

bool encode_text_field(const MessageWriter& w, std::string_view bytes, std::uint64_t text_cap) {
  if (!count_fits(bytes.size(), text_cap)) return false;
  // The size is within 32 bits by now, so adding the length word cannot wrap.
  if (!w.fits(4 + static_cast<std::uint64_t>(bytes.size()))) return false;
  put_u32(*w.out, static_cast<std::uint32_t>(bytes.size()));
  w.out->append(bytes);
  return true;
}

bool operator==(const FrameState& a, const FrameState& b) {
  // By bit pattern a NaN width equals its own copy, while 0 and -0 differ.
  return same_bits(a.width, b.width) && same_bits(a.delay, b.delay) && a.height == b.height &&
         a.first_byte == b.first_byte && a.frame_wanted == b.frame_wanted && a.second_byte == b.second_byte;
}

void encode_frame_state(std::string& out, const FrameState& s) {
  put_f64(out, s.width);
  put_u32(out, static_cast<std::uint32_t>(s.height));
  put_u8(out, s.first_byte);
  put_u8(out, s.frame_wanted);
  put_f64(out, s.delay);
  put_u8(out, s.second_byte);
}

bool encode_value_list(std::string& out, const std::vector<std::uint32_t>& values, std::uint64_t value_cap) {
  if (!count_fits(values.size(), value_cap)) return false;
  put_u32(out, static_cast<std::uint32_t>(values.size()));
  for (std::uint32_t v : values) put_u32(out, v);
  return true;
}

bool encode_pair_list(std::string& out, const std::vector<U32Pair>& pairs, std::uint64_t pair_cap) {
  if (!count_fits(pairs.size(), pair_cap)) return false;
  put_u32(out, static_cast<std::uint32_t>(pairs.size()));
  for (const auto& [a, b] : pairs) {
    put_u32(out, a);
    put_u32(out, b);
  }
  return true;
}

bool encode_rect_block(const std::optional<std::vector<Rect16>>& rects, std::uint64_t rect_cap,
                       std::string& out) {
  if (rects && !count_fits(rects->size(), rect_cap)) return false;
  put_u8(out, 2);
  put_u8(out, 1);
  // No list and an empty list differ on the wire: 3 bytes ending in 0, against 7 bytes with
  // presence 1 and a count of 0.
  put_u8(out, rects ? 1 : 0);
  if (!rects) return true;
  put_u32(out, static_cast<std::uint32_t>(rects->size()));
  for (const Rect16& r : *rects)
    for (std::uint32_t v : r) put_u32(out, v);
  return true;
}

}  // namespace wire
