// A scripted client behind a renderer end's outbound sink, for tests and the
// widget document dump. It answers the document's requests from one simple
// model and logs one line per request and per one-way message.
//
// Model: font ids count from 1 in request order; for size s the advance is
// floor(0.6 s + 0.5), the ascent floor(0.8 s + 0.5), the descent
// floor(0.2 s + 0.5), the line height their sum, the x-height 0.4 s, the fifth
// value the advance, the em ascent and descent the ascent and descent. A
// text's width is the advance times its code points (0 for an unknown font).
// The family "no-answer" gets no answer and "bad-answer" the bytes 20 01. An
// image source whose text after its last "," reads WxH gets status 1 and that
// size, any other status 0 and 0 x 0. Canvas pixels answer status 1 with
// w x h x 4 bytes 0x7f.
#pragma once

#include <cstdint>
#include <deque>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "remote/outbound_sink.h"
#include "remote/renderer_end.h"

namespace document::testing {

class FakeClient {
 public:
  FakeClient();
  FakeClient(const FakeClient&) = delete;
  FakeClient& operator=(const FakeClient&) = delete;

  const std::shared_ptr<remote::OutboundSink>& sink() const { return sink_; }
  // The next request gets these bytes instead of the model's answer.
  void answer_next(std::string bytes) { scripted_.emplace_back(std::move(bytes)); }
  // The next request gets no answer.
  void silence_next() { scripted_.emplace_back(std::nullopt); }
  // Closes the sink for good.
  void close() { remote::close_sink(*sink_); }
  // Adds a marker line of the caller's to the log.
  void note(std::string line) { log_.push_back(std::move(line)); }
  // One line per request and one-way message, in order.
  const std::vector<std::string>& log() const { return log_; }
  // The size a font id was opened at, none for an id never opened.
  std::optional<float> font_size(std::uint32_t font) const {
    const auto it = font_sizes_.find(font);
    return it == font_sizes_.end() ? std::nullopt : std::optional<float>(it->second);
  }

 private:
  std::optional<std::string> request(std::string_view bytes);
  std::optional<std::string> model_answer(std::string_view bytes);
  void one_way(std::string_view bytes);

  std::shared_ptr<remote::OutboundSink> sink_;
  std::deque<std::optional<std::string>> scripted_;
  std::vector<std::string> log_;
  std::map<std::uint32_t, float> font_sizes_;
  std::uint32_t last_font_ = 0;
};

// Lowercase hexadecimal, two digits a byte, no spaces.
std::string hex_bytes(std::string_view bytes);
// The bytes of a hexadecimal text ("21 01 00" or "210100"); none for a bad one.
std::optional<std::string> bytes_from_hex(std::string_view hex);

// The shortest text that reads back as the same 32-bit float.
std::string float_text(float v);

}  // namespace document::testing
