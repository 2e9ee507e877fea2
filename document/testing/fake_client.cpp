/*
 * Decodes the messages a renderer end sends through its outbound sink and answers the requests
 * among them in the same byte form. The sink's two callbacks lead to one_way, which only logs, and
 * to request, which lets model_answer parse, log and answer the bytes and then puts a queued
 * scripted answer in place of the model's. Font requests fill font_sizes_, which later width and
 * measure requests read, so a font must be opened before its text has a width.
 */
#include "document/testing/fake_client.h"

#include <bit>
#include <charconv>
#include <cmath>

#include "folia/testing/recording_container.h"
#include "wire/le.h"
#include "wire/message.h"

namespace document::testing {
namespace {

using folia::testing::quote_text;

// Reads the request's fields in order; any read past the end marks it bad.
struct Reader {
  std::string_view in;
  // Starts past the code and version bytes that open a message.
  std::size_t at = 2;
  bool bad = false;

  // Failure is sticky: once a read falls short, later ones give 0 or an empty text without moving
  // `at`. `at` is compared with the size first because a message shorter than two bytes would make
  // the subtraction wrap.
  bool need(std::size_t n) {
    if (bad || at > in.size() || in.size() - at < n) bad = true;
    return !bad;
  }
  std::uint8_t u8() { return need(1) ? wire::get_u8(in, at++) : 0; }
  std::uint32_t u32() {
    if (!need(4)) return 0;
    at += 4;
    return wire::get_u32(in, at - 4);
  }
  float f32() { return std::bit_cast<float>(u32()); }
  std::string text() {
    // A text is a 32-bit byte count and then that many bytes; the count is checked against what is
    // left before `at` moves.
    const std::uint32_t n = u32();
    if (!need(n)) return {};
    at += n;
    return std::string(in.substr(at - n, n));
  }
};

float advance(float size) { return std::floor(0.6f * size + 0.5f); }

std::size_t code_points(std::string_view s) {
  std::size_t n = 0;
  // Skips UTF-8 continuation bytes (10xxxxxx), so the two bytes C3 A9 count once.
  for (unsigned char c : s) n += (c & 0xC0) != 0x80;
  return n;
}

std::string header(std::uint8_t code) {
  std::string a;
  wire::put_u8(a, code);
  wire::put_u8(a, wire::kLinkVersion);
  return a;
}

// "WxH" with decimal sides.
bool read_size(std::string_view s, std::uint32_t& w, std::uint32_t& h) {
  const std::size_t x = s.find('x');
  if (x == std::string_view::npos || x == 0 || x + 1 == s.size()) return false;
  // The number must fill its whole part, so "20x1a" and a side too large for 32 bits both fail.
  auto whole = [](std::string_view t, std::uint32_t& out) {
    const auto r = std::from_chars(t.data(), t.data() + t.size(), out);
    return r.ec == std::errc() && r.ptr == t.data() + t.size();
  };
  return whole(s.substr(0, x), w) && whole(s.substr(x + 1), h);
}

}  // namespace

std::string hex_bytes(std::string_view bytes) {
  static constexpr char kHex[] = "0123456789abcdef";
  std::string out;
  for (unsigned char c : bytes) {
    out += kHex[c >> 4];
    out += kHex[c & 15];
  }
  return out;
}

std::string float_text(float v) {
  char buf[64];
  const auto r = std::to_chars(buf, buf + sizeof buf, v);
  return std::string(buf, r.ptr);
}

// `high` holds the first digit of a pair, or -1 between pairs. Spaces are skipped even inside a
// pair, an odd number of digits fails, and an empty text gives no bytes rather than a failure.
std::optional<std::string> bytes_from_hex(std::string_view hex) {
  std::string out;
  int high = -1;
  for (char c : hex) {
    if (c == ' ') continue;
    int v;
    if (c >= '0' && c <= '9') {
      v = c - '0';
    } else if (c >= 'a' && c <= 'f') {
      v = c - 'a' + 10;
    } else if (c >= 'A' && c <= 'F') {
      v = c - 'A' + 10;
    } else {
      return std::nullopt;
    }
    if (high < 0) {
      high = v;
    } else {
      out += static_cast<char>(high * 16 + v);
      high = -1;
    }
  }
  if (high >= 0) return std::nullopt;
  return out;
}

// Both callbacks hold `this`, so the client must outlive the last message sent through the sink,
// however many owners share it.
FakeClient::FakeClient()
    : sink_(std::make_shared<remote::OutboundSink>([this](std::string bytes) { one_way(bytes); },
                                                   [this](std::string bytes) { return request(bytes); })) {}

void FakeClient::one_way(std::string_view bytes) {
  if (bytes.size() == 6 && wire::get_u8(bytes, 0) == wire::kIdMessage) {
    log_.push_back("46 id=" + std::to_string(wire::get_u32(bytes, 2)));
    return;
  }
  log_.push_back(hex_bytes(bytes.substr(0, 1)) + " bytes=" + std::to_string(bytes.size()));
}

std::optional<std::string> FakeClient::request(std::string_view bytes) {
  // The model runs even when a scripted answer will replace its own, so the request is logged and
  // a font request still takes its id and records its size.
  std::optional<std::string> answer = model_answer(bytes);
  if (!scripted_.empty()) {
    answer = std::move(scripted_.front());
    scripted_.pop_front();
  }
  return answer;
}

// Logs the request and answers it from the model.
std::optional<std::string> FakeClient::model_answer(std::string_view bytes) {
  Reader r{bytes};
  const std::uint8_t code = bytes.empty() ? 0 : wire::get_u8(bytes, 0);
  std::string line;
  std::optional<std::string> answer;
  if (code == wire::kRequest) {
    const std::uint8_t form = r.u8();
    const std::string family = r.text();
    const float size = r.f32();
    const auto weight = static_cast<std::int32_t>(r.u32());
    const std::uint8_t italic = r.u8();
    const std::string features = form == 0 ? r.text() : std::string();
    line = "60 form=" + std::to_string(form) + " family=" + quote_text(family) + " size=" + float_text(size) +
           " weight=" + std::to_string(weight) + " italic=" + std::to_string(italic) +
           " features=" + quote_text(features);
    // Neither special family takes a font id, so the next ordinary family gets the number it would
    // have had without them.
    if (family == "bad-answer") {
      answer = header(wire::kAnswerRequest);
    } else if (family != "no-answer") {
      const std::uint32_t id = ++last_font_;
      font_sizes_[id] = size;
      // Size 16 gives ascent 13, descent 3, line height 16, x-height 6.4 and advance 10.
      const float ascent = std::floor(0.8f * size + 0.5f), descent = std::floor(0.2f * size + 0.5f);
      std::string a = header(wire::kAnswerRequest);
      wire::put_u32(a, id);
      wire::put_u32(a, 30);
      wire::put_u8(a, 4);
      wire::put_u8(a, 1);
      for (float v : {ascent, descent, ascent + descent, 0.4f * size, advance(size), ascent, descent}) {
        wire::put_f32(a, v);
      }
      answer = std::move(a);
    }
  } else if (code == wire::kTextWidthRequest) {
    const std::uint32_t font = r.u32();
    const std::string text = r.text();
    line = "61 font=" + std::to_string(font) + " text=" + quote_text(text);
    const auto it = font_sizes_.find(font);
    std::string a = header(wire::kAnswerTextWidth);
    wire::put_f32(a, it == font_sizes_.end() ? 0.0f : advance(it->second) * static_cast<float>(code_points(text)));
    answer = std::move(a);
  } else if (code == wire::kImageRequest) {
    const std::uint32_t id = r.u32();
    const std::string source = r.text();
    line = "62 id=" + std::to_string(id) + " bytes=" + std::to_string(source.size()) +
           " source=" + quote_text(std::string_view(source).substr(0, 40));
    std::uint32_t w = 0, h = 0;
    const std::size_t comma = source.rfind(',');
    const bool sized = comma != std::string::npos && read_size(std::string_view(source).substr(comma + 1), w, h);
    std::string a = header(wire::kAnswerImage);
    wire::put_u8(a, sized ? 1 : 0);
    wire::put_f32(a, sized ? static_cast<float>(w) : 0.0f);
    wire::put_f32(a, sized ? static_cast<float>(h) : 0.0f);
    answer = std::move(a);
  } else if (code == wire::kCanvasPixelsRequest) {
    const std::uint32_t canvas = r.u32();
    const auto x = static_cast<std::int32_t>(r.u32());
    const auto y = static_cast<std::int32_t>(r.u32());
    const std::uint32_t w = r.u32(), h = r.u32();
    line = "63 canvas=" + std::to_string(canvas) + " x=" + std::to_string(x) + " y=" + std::to_string(y) +
           " w=" + std::to_string(w) + " h=" + std::to_string(h);
    // Widened to 64 bits before multiplying: 65536 x 65536 gives 17179869184, where 32 bits would
    // wrap to 0. The limit is 67108864 bytes, which 4096 x 4096 just meets; a larger request is
    // logged but gets no answer.
    const std::uint64_t count = static_cast<std::uint64_t>(w) * h * 4;
    if (count <= 64u << 20) {
      std::string a = header(wire::kAnswerCanvasPixels);
      wire::put_u8(a, 1);
      wire::put_u32(a, static_cast<std::uint32_t>(count));
      a.append(count, '\x7f');
      answer = std::move(a);
    }
  } else if (code == wire::kMeasureRequest) {
    const std::uint32_t n = r.u32();
    line = "64 items=" + std::to_string(n) + " ";
    std::string a = header(wire::kAnswerMeasure);
    wire::put_u32(a, n);
    // Stops at the first short read, so a large count in front of a short body doesn't keep the
    // loop going.
    for (std::uint32_t i = 0; i < n && !r.bad; ++i) {
      const std::uint32_t font = r.u32();
      const std::string text = r.text();
      line += (i ? "," : "") + std::to_string(font) + ":" + quote_text(text);
      const auto it = font_sizes_.find(font);
      wire::put_f32(a, it == font_sizes_.end() ? 0.0f : advance(it->second) * static_cast<float>(code_points(text)));
    }
    answer = std::move(a);
  }
  // Catches an unknown code, a field cut short and bytes left over after the last field; the log
  // then shows the first 64 bytes and the sender gets no answer.
  if (line.empty() || r.bad || r.at != bytes.size()) {
    line = "bad request " + hex_bytes(bytes.substr(0, 64));
    answer.reset();
  }
  log_.push_back(std::move(line));
  return answer;
}

}  // namespace document::testing
