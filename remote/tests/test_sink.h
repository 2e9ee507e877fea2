// A renderer end over a sink that records what leaves, for the tests.
#pragma once

#include <deque>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "remote/flush.h"
#include "remote/renderer_end.h"
#include "wire/tests/hex.h"

namespace remote::testing {

using wire::testing::hex;
using wire::testing::kFs0;
using wire::testing::unhex;

struct Recorder {
  std::vector<std::string> sent;      // hex of each message
  std::vector<std::string> requests;  // hex of each request
  std::deque<std::optional<std::string>> answers;
};

inline std::shared_ptr<OutboundSink> recording_sink(Recorder& r) {
  return std::make_shared<OutboundSink>(
      [&r](std::string bytes) { r.sent.push_back(hex(bytes)); },
      [&r](std::string bytes) -> std::optional<std::string> {
        r.requests.push_back(hex(bytes));
        if (r.answers.empty()) return std::nullopt;
        auto a = std::move(r.answers.front());
        r.answers.pop_front();
        return a;
      });
}

// One renderer end with its flush state; the clock stands at 0 ms.
struct Link {
  explicit Link(RendererCaps caps = {}) : end(recording_sink(rec), caps) { state.now_ms = [] { return 0.0; }; }

  void flush(const std::vector<sandbox::JsonValue>& events = {}, const PointerState* pointer = nullptr,
             wire::PaintOutput* paint = nullptr, const ClaimAnswer* claim = nullptr) {
    send_renderer_events(end, state, events, pointer, paint, claim);
  }
  // The messages sent since the last call.
  std::vector<std::string> take() { return std::exchange(rec.sent, {}); }

  Recorder rec;
  RendererEnd end;
  RendererFlushState state;
};

inline sandbox::JsonValue json(std::string_view text) { return *sandbox::json_parse(text); }

}  // namespace remote::testing
