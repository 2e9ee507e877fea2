/*
 * Turns raw platform messages into plain structs by reading fields at fixed offsets. The
 * fixed-length decoders first pass through framed, which makes the later reads stay inside the
 * message; the request answer carries its own length and does its own checks. Its inner bytes are
 * then a separate input for decode_answer_inner.
 */
#include "wire/decoders.h"

#include "wire/le.h"
#include "wire/message.h"

namespace wire {
namespace {

bool framed(std::string_view m, std::uint8_t kind, std::size_t length, std::uint64_t max_message_bytes) {
  // The size comparison has to come first, since it keeps the byte reads after it in range. The
  // cap test amounts to length <= cap: 12 bytes pass with a cap of 12 and fail with 11.
  return m.size() == length && get_u8(m, 0) == kind && get_u8(m, 1) == kLinkVersion &&
         length - 1 < max_message_bytes;
}

bool is_flag(std::uint8_t b) { return b <= 1; }

}  // namespace

std::optional<FrameTick> decode_frame_tick(std::string_view m, std::uint64_t cap) {
  if (!framed(m, 1, 12, cap)) return std::nullopt;
  FrameTick t{get_u64(m, 2), get_u8(m, 10), get_u8(m, 11)};
  if (!is_flag(t.tick) || t.paint_mode > 2) return std::nullopt;
  return t;
}

std::optional<ViewportWidth> decode_viewport_width(std::string_view m, std::uint64_t cap) {
  if (!framed(m, 2, 10, cap)) return std::nullopt;
  // The double is passed on with whatever bits it has, NaN and infinity included.
  return ViewportWidth{get_f64(m, 2)};
}

std::optional<MaximumHeight> decode_maximum_height(std::string_view m, std::uint64_t cap) {
  if (!framed(m, 3, 10, cap)) return std::nullopt;
  return MaximumHeight{get_f64(m, 2)};
}

std::optional<ColourScheme> decode_colour_scheme(std::string_view m, std::uint64_t cap) {
  if (!framed(m, 4, 3, cap) || !is_flag(get_u8(m, 2))) return std::nullopt;
  return ColourScheme{get_u8(m, 2) == 1};
}

std::optional<PointerEvent> decode_pointer_event(std::string_view m, std::uint64_t cap) {
  // Byte 26 is checked as a flag although it is handed on as a raw byte; the phase is not
  // range-checked.
  if (!framed(m, 5, 36, cap) || !is_flag(get_u8(m, 26)) || !is_flag(get_u8(m, 27))) return std::nullopt;
  return PointerEvent{get_i32(m, 2),  get_f64(m, 6),       get_f64(m, 14), get_i32(m, 22),
                      get_u8(m, 26), get_u8(m, 27) == 1, get_u32(m, 28), get_u32(m, 32)};
}

std::optional<Hover> decode_hover(std::string_view m, std::uint64_t cap) {
  if (!framed(m, 6, 26, cap)) return std::nullopt;
  return Hover{get_i32(m, 2), get_f64(m, 6), get_f64(m, 14), get_i32(m, 22)};
}

std::optional<HoverReset> decode_hover_reset(std::string_view m, std::uint64_t cap) {
  if (!framed(m, 7, 2, cap)) return std::nullopt;
  return HoverReset{};
}

std::optional<GestureProbe> decode_gesture_probe(std::string_view m, std::uint64_t cap) {
  if (!framed(m, 8, 26, cap)) return std::nullopt;
  return GestureProbe{get_u64(m, 2), get_f64(m, 10), get_f64(m, 18)};
}

std::optional<RequestAnswer> decode_request_answer(std::string_view m, std::uint64_t cap) {
  if (m.size() < 10 || m.size() > cap) return std::nullopt;
  if (get_u8(m, 0) != kAnswerRequest || get_u8(m, 1) != kLinkVersion) return std::nullopt;
  const std::uint64_t n = get_u32(m, 6);
  // n is 64 bits wide, so n + 10 cannot wrap. An inner message of 30 bytes needs exactly 40 here.
  if (m.size() != n + 10) return std::nullopt;
  // inner points into m and is valid only as long as the caller keeps those bytes.
  return RequestAnswer{get_u32(m, 2), m.substr(10)};
}

std::optional<AnswerInner> decode_answer_inner(std::string_view inner) {
  if (inner.size() != 30 || get_u8(inner, 0) != 4 || get_u8(inner, 1) != 1) return std::nullopt;
  AnswerInner a;
  // The three values sit at offsets 2, 6 and 10, and the 16 bytes fill 14 to 29, which accounts
  // for all 30.
  for (int i = 0; i < 3; ++i) a.values[i] = get_u32(inner, 2 + 4 * i);
  for (int i = 0; i < 16; ++i) a.bytes[i] = get_u8(inner, 14 + i);
  return a;
}

}  // namespace wire
