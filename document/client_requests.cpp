/*
 * Turns each call into a byte message, sends it through the end's sink and reads the answer at
 * fixed offsets. A request function takes the end's lock first, so its caller must not hold that
 * lock already, and gives up at once if a failure is recorded. It then fills a Request, passes it
 * to exchange_locked for sending and the header check, and checks the body's size itself before
 * reading any field. The lock stays held from that first check to the decoded answer, so exchanges
 * on one end run one at a time.
 */
#include "document/client_requests.h"

#include <mutex>

#include "wire/le.h"
#include "wire/message.h"

namespace document {
namespace {

// A request being built under the end's lock: the bytes and the message room.
struct Request {
  // The writer points at this object's own bytes, so a Request is built in place and passed by
  // reference; a copy's writer would still append to the first one's string.
  explicit Request(const remote::RendererEnd& end, std::uint8_t code)
      : writer{&bytes, 0, end.caps.max_message_bytes()} {
    wire::put_u8(bytes, code);
    wire::put_u8(bytes, wire::kLinkVersion);
  }
  bool text(std::string_view t, std::uint64_t cap) { return wire::encode_text_field(writer, t, cap); }
  // Fixed fields go straight into bytes without passing the writer, so the total is compared with
  // the room once more before sending.
  bool fits() const { return bytes.size() <= writer.room; }

  std::string bytes;
  wire::MessageWriter writer;
};

// Sends the request and checks the answer's header: at least two bytes, at
// most the message cap, the expected code and version 1. Records the failure
// and answers none otherwise. The end's lock is held by the caller.
std::optional<std::string> exchange_locked(remote::RendererEnd& end, Request& request, std::uint8_t answer_code) {
  if (!request.fits()) {
    remote::set_first_failure_locked(end, remote::kRequestPastCaps);
    return std::nullopt;
  }
  // The bytes are moved out here, so a Request serves for one exchange only.
  std::optional<std::string> answer = remote::renderer_sink_request(*end.sink, std::move(request.bytes));
  if (!answer) {
    remote::set_first_failure_locked(end, remote::kRequestNoAnswer);
    return std::nullopt;
  }
  // The size is tested first, which keeps the two header reads in range.
  if (answer->size() < 2 || answer->size() > end.caps.max_message_bytes() ||
      wire::get_u8(*answer, 0) != answer_code || wire::get_u8(*answer, 1) != wire::kLinkVersion) {
    remote::set_first_failure_locked(end, remote::kAnswerNotDecoded);
    return std::nullopt;
  }
  return answer;
}

// Form 0 carries a features field after the italic byte; form 1 has no such field and accepts only
// empty features. The metrics in out stay untouched unless the whole answer passes its checks.
std::uint32_t open_font(remote::RendererEnd& end, std::uint8_t form, std::string_view family,
                        std::string_view features, float size, std::int32_t weight, std::uint8_t italic,
                        ClientMetrics& out) {
  std::lock_guard<std::mutex> g(end.lock);
  if (!end.first_failure.empty()) return 0;
  const std::uint64_t text_cap = end.caps.max_text_bytes();
  Request r(end, wire::kRequest);
  wire::put_u8(r.bytes, form);
  bool ok = r.text(family, text_cap);
  wire::put_f32(r.bytes, size);
  wire::put_u32(r.bytes, static_cast<std::uint32_t>(weight));
  wire::put_u8(r.bytes, italic);
  if (form == 0) {
    ok = ok && r.text(features, text_cap);
  } else {
    ok = ok && features.empty();
  }
  if (!ok) {
    remote::set_first_failure_locked(end, remote::kRequestPastCaps);
    return 0;
  }
  const auto answer = exchange_locked(end, r, wire::kAnswerRequest);
  if (!answer) return 0;
  // The id is at 2, the payload length at 6 and the payload at 10, so 10 + 30 gives the 40 bytes
  // required. The test for fewer than 10 comes first because the unsigned subtraction would wrap.
  const std::string_view a = *answer;
  // Font id, payload length n, then a payload of exactly 30 bytes: 4, 1 and
  // seven floats.
  if (a.size() < 10 || a.size() - 10 != wire::get_u32(a, 6) || a.size() != 40 || wire::get_u8(a, 10) != 4 ||
      wire::get_u8(a, 11) != 1) {
    remote::set_first_failure_locked(end, remote::kAnswerNotDecoded);
    return 0;
  }
  float* const fields[] = {&out.ascent,    &out.descent, &out.line_height, &out.x_height,
                           &out.fifth,     &out.em_ascent, &out.em_descent};
  // The floats start after the payload's two lead bytes: the first at 12, the last at 36, ending
  // at 40.
  for (std::size_t i = 0; i < 7; ++i) *fields[i] = wire::get_f32(a, 12 + 4 * i);
  return wire::get_u32(a, 2);
}

}  // namespace

std::uint64_t max_pixel_bytes(const remote::RendererEnd& end) {
  const std::uint64_t m = end.caps.max_message_bytes();
  // A cap below 7 gives 0 instead of wrapping; a cap of 1000 gives 993.
  return m < 7 ? 0 : m - 7;
}

std::uint32_t client_open_font(remote::RendererEnd& end, std::string_view family, std::string_view features,
                               float size, std::int32_t weight, std::uint8_t italic, ClientMetrics& out) {
  return open_font(end, 0, family, features, size, weight, italic, out);
}

std::uint32_t client_open_canvas_font(remote::RendererEnd& end, std::string_view family, std::string_view features,
                                      float size, std::int32_t weight, std::uint8_t italic, ClientMetrics& out) {
  return open_font(end, 1, family, features, size, weight, italic, out);
}

float client_text_width(remote::RendererEnd& end, std::uint32_t font, std::string_view text) {
  std::lock_guard<std::mutex> g(end.lock);
  if (!end.first_failure.empty()) return 0;
  Request r(end, wire::kTextWidthRequest);
  wire::put_u32(r.bytes, font);
  if (!r.text(text, end.caps.max_text_bytes())) {
    remote::set_first_failure_locked(end, remote::kRequestPastCaps);
    return 0;
  }
  const auto answer = exchange_locked(end, r, wire::kAnswerTextWidth);
  if (!answer) return 0;
  // Two header bytes and one four-byte float.
  if (answer->size() != 6) {
    remote::set_first_failure_locked(end, remote::kAnswerNotDecoded);
    return 0;
  }
  return wire::get_f32(*answer, 2);
}

bool client_image(remote::RendererEnd& end, std::uint32_t request, std::string_view source, float& width,
                  float& height) {
  std::lock_guard<std::mutex> g(end.lock);
  if (!end.first_failure.empty()) return false;
  if (source.size() > kMaxImageSourceBytes) return false;
  Request r(end, wire::kImageRequest);
  wire::put_u32(r.bytes, request);
  // The field's cap is the image limit here, not the end's text cap.
  if (!r.text(source, kMaxImageSourceBytes)) {
    remote::set_first_failure_locked(end, remote::kRequestPastCaps);
    return false;
  }
  const auto answer = exchange_locked(end, r, wire::kAnswerImage);
  if (!answer) return false;
  // An answer of 11 bytes is header, status and two floats. Any other size is given status 2, so
  // it fails together with the unknown statuses.
  const std::uint8_t status = answer->size() == 11 ? wire::get_u8(*answer, 2) : 2;
  if (status > 1) {
    remote::set_first_failure_locked(end, remote::kAnswerNotDecoded);
    return false;
  }
  width = wire::get_f32(*answer, 3);
  height = wire::get_f32(*answer, 7);
  // Status 0 is a valid refusal: it returns false but records no failure, so later requests still
  // go out.
  return status == 1;
}

std::optional<std::string> client_canvas_pixels(remote::RendererEnd& end, std::uint32_t canvas, std::int32_t x,
                                                std::int32_t y, std::uint32_t width, std::uint32_t height) {
  std::lock_guard<std::mutex> g(end.lock);
  if (!end.first_failure.empty()) return std::nullopt;
  // Widened before multiplying so the product cannot overflow 32 bits. The pixel limit is tighter
  // than the two sides together: 8192 x 2048 just meets it, 8192 x 8192 is refused.
  const std::uint64_t pixels = static_cast<std::uint64_t>(width) * height;
  if (width > kMaxCanvasSide || height > kMaxCanvasSide || pixels > kMaxCanvasPixels) {
    remote::set_first_failure_locked(end, remote::kRequestPastCaps);
    return std::nullopt;
  }
  // An answer that could not fit a message is not asked for: the client's
  // reply would fail to decode and end every later request.
  const std::uint64_t count = pixels * 4;
  if (count > max_pixel_bytes(end)) return std::nullopt;
  Request r(end, wire::kCanvasPixelsRequest);
  wire::put_u32(r.bytes, canvas);
  // The cast keeps the bit pattern of a negative origin: -1 travels as 0xFFFFFFFF.
  wire::put_u32(r.bytes, static_cast<std::uint32_t>(x));
  wire::put_u32(r.bytes, static_cast<std::uint32_t>(y));
  wire::put_u32(r.bytes, width);
  wire::put_u32(r.bytes, height);
  const auto answer = exchange_locked(end, r, wire::kAnswerCanvasPixels);
  if (!answer) return std::nullopt;
  const std::string_view a = *answer;
  const std::uint8_t status = a.size() >= 3 ? wire::get_u8(a, 2) : 2;
  if (status == 0 && a.size() == 3) return std::string();
  // The length field at 3 and the bytes actually present must both equal the count asked for, so a
  // caller never gets a partial block.
  if (status == 1 && a.size() >= 7 && wire::get_u32(a, 3) == count && a.size() - 7 == count) {
    return std::string(a.substr(7));
  }
  remote::set_first_failure_locked(end, remote::kAnswerNotDecoded);
  return std::nullopt;
}

float services_text_width(remote::RendererEnd& end, std::uint32_t font, std::string_view text) {
  return client_text_width(end, font, text);
}

}  // namespace document
