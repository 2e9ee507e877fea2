// The traffic tap: mirrors what passes between the widget host and a
// widget's renderer side as tap records to the client, and measures how long
// the renderer side is busy with each message (busy spans) and how much of
// that it waits on the client.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>

#include "widget-sandbox/stream/renderer_seams.h"

namespace helper {

inline constexpr std::size_t kSpanRecordBytes = 41;
inline constexpr std::size_t kTapPayloadLimit = 33'554'426;  // a payload this long or longer gets no record

enum SpanKind : std::uint8_t {
  kSpanHostMessage = 1,
  kSpanColourScheme = 2,
  kSpanTick = 3,
  kSpanPaint = 4,
  kSpanOther = 5,
  kSpanControl = 6,
};

struct TapState {
  TapState(std::function<std::uint64_t()> clock_in, std::string scheme, std::shared_ptr<sandbox::ClientChannel> ch)
      : clock(std::move(clock_in)), base_text(scheme), last_theme_text(std::move(scheme)), channel(std::move(ch)) {}

  const std::function<std::uint64_t()> clock;
  std::mutex lock;  // guards every field below
  std::string base_text;
  std::string last_theme_text;
  std::uint64_t span_start = 0;
  std::uint64_t request_time = 0;
  std::uint64_t span_id = 0;
  std::uint32_t request_count = 0;
  std::uint32_t paint_bytes = 0;
  std::uint8_t span_kind = 0;
  const std::shared_ptr<sandbox::ClientChannel> channel;
  std::int32_t nesting = 0;
  bool on = false;
  bool measuring = false;
};

// 0xFF 67, the letter, the length and the bytes; none for another letter or a payload too long.
std::optional<std::string> make_tap_record(char letter, std::string_view bytes);

void tap_switch_on(TapState& tap, bool measuring);
void begin_span(TapState& tap, std::uint8_t kind, std::uint64_t id);
void end_span(TapState& tap);
// The span a client message opens: (kind, id).
std::pair<std::uint8_t, std::uint64_t> span_of_message(std::string_view message);

// The observer of the widget host's calls into the glue (kinds: 0 host ready,
// 1 host message, 2 colour scheme, 3 the empty operation, 4 close) and of
// the texts the glue sends to the host.
class TapObserver {
 public:
  explicit TapObserver(std::shared_ptr<TapState> tap) : tap_(std::move(tap)) {}
  void observe(int kind, std::string_view text);
  void end_observation(int kind);
  void observe_output(std::string_view text);

 private:
  std::shared_ptr<TapState> tap_;
};

// Where the widget host's own sinks wait while the glue's sinks are the tap's.
struct HostSinkSlot {
  std::mutex lock;
  std::shared_ptr<sandbox::RendererReportFn> message_sink;
  std::shared_ptr<sandbox::RendererDiagnosticFn> diagnostic;
  void set(sandbox::RendererReportFn sink, sandbox::RendererDiagnosticFn diag);
};

// The glue's host sinks when a tap exists.
sandbox::RendererReportFn make_tee_sink(std::shared_ptr<TapObserver> observer, std::shared_ptr<HostSinkSlot> slot);
sandbox::RendererDiagnosticFn make_diagnostic_forwarder(std::shared_ptr<HostSinkSlot> slot);

// The slot of the callable the client's messages go to behind the filter.
struct TapInputSlot {
  std::mutex input_lock;
  std::shared_ptr<std::function<void(std::string_view)>> input;
  std::shared_ptr<std::function<void(std::string_view)>> take() {
    std::lock_guard lock(input_lock);
    return input;
  }
};

// The client-message filter: the tap switches, then each message in a span.
std::shared_ptr<std::function<void(std::string_view)>> make_client_message_filter(std::weak_ptr<TapState> tap,
                                                                                std::weak_ptr<TapInputSlot> slot);

}  // namespace helper
