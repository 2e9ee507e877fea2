// Fixed-length decoders of the client's platform messages (kinds 1 to 8) and
// of the answer 0x20. A message of the wrong kind, length, version or flag
// value decodes to nothing; the caller words the failure.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string_view>

namespace wire {

struct FrameTick {  // kind 1, 12 bytes
  std::uint64_t frame_number = 0;
  std::uint8_t tick = 0;        // 0 or 1
  std::uint8_t paint_mode = 0;  // 0, 1 or 2
};
struct ViewportWidth {  // kind 2, 10 bytes
  double width = 0;
};
struct MaximumHeight {  // kind 3, 10 bytes
  double height = 0;
};
struct ColourScheme {  // kind 4, 3 bytes
  bool dark = false;
};
struct PointerEvent {  // kind 5, 36 bytes
  std::int32_t phase = 0;  // 0 down, 1 move, 2 up, 3 cancel
  double x = 0;
  double y = 0;
  std::int32_t pointer_id = 0;
  std::uint8_t flag = 0;   // handed on
  bool mouse = false;
  std::uint32_t value = 0;  // handed on
  std::uint32_t button = 0;
};
struct Hover {  // kind 6, 26 bytes
  std::int32_t state = 0;  // 0 while over the widget
  double x = 0;
  double y = 0;
  std::int32_t pointer_id = 0;
};
struct HoverReset {};  // kind 7, 2 bytes
struct GestureProbe {  // kind 8, 26 bytes
  std::uint64_t probe_id = 0;
  double x = 0;
  double y = 0;
};

// Each takes the message and the link's largest-message cap, which the
// message's length minus one must stay below.
std::optional<FrameTick> decode_frame_tick(std::string_view m, std::uint64_t max_message_bytes);
std::optional<ViewportWidth> decode_viewport_width(std::string_view m, std::uint64_t max_message_bytes);
std::optional<MaximumHeight> decode_maximum_height(std::string_view m, std::uint64_t max_message_bytes);
std::optional<ColourScheme> decode_colour_scheme(std::string_view m, std::uint64_t max_message_bytes);
std::optional<PointerEvent> decode_pointer_event(std::string_view m, std::uint64_t max_message_bytes);
std::optional<Hover> decode_hover(std::string_view m, std::uint64_t max_message_bytes);
std::optional<HoverReset> decode_hover_reset(std::string_view m, std::uint64_t max_message_bytes);
std::optional<GestureProbe> decode_gesture_probe(std::string_view m, std::uint64_t max_message_bytes);

// Answer 0x20: kind, version, a 32-bit value, the inner length n and n inner
// bytes; exactly n + 10 bytes, at most max_message_bytes.
struct RequestAnswer {
  std::uint32_t value = 0;
  std::string_view inner;
};
std::optional<RequestAnswer> decode_request_answer(std::string_view m, std::uint64_t max_message_bytes);

// The inner message of answer 0x20: exactly 30 bytes, 4, 1, three 32-bit
// values and 16 bytes.
struct AnswerInner {
  std::array<std::uint32_t, 3> values{};
  std::array<std::uint8_t, 16> bytes{};
};
std::optional<AnswerInner> decode_answer_inner(std::string_view inner);

}  // namespace wire
