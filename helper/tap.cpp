#include "helper/tap.h"

#include "wire/decoders.h"
#include "wire/le.h"
#include "wire/message.h"

namespace helper {

namespace {

constexpr std::string_view kOpsPrefix = R"({"type":"ops",)";

// With the tap's lock held.
void send_record_locked(TapState& tap, char letter, std::string_view bytes) {
  if (!tap.channel) return;
  if (std::optional<std::string> record = make_tap_record(letter, bytes)) tap.channel->send(*record);
}

struct Span {
  TapState& tap;
  Span(TapState& t, std::uint8_t kind, std::uint64_t id) : tap(t) { begin_span(tap, kind, id); }
  ~Span() { end_span(tap); }
  Span(const Span&) = delete;
  Span& operator=(const Span&) = delete;
};

}  // namespace

std::optional<std::string> make_tap_record(char letter, std::string_view bytes) {
  if (letter != 'b' && letter != 'h' && letter != 'r' && letter != 't' && letter != 'w') return std::nullopt;
  if (bytes.size() >= kTapPayloadLimit) return std::nullopt;
  std::string record{'\xff', '\x43', letter};
  record.reserve(bytes.size() + 7);
  wire::put_u32(record, static_cast<std::uint32_t>(bytes.size()));
  record.append(bytes);
  return record;
}

void tap_switch_on(TapState& tap, bool measuring) {
  std::lock_guard lock(tap.lock);
  const bool was_on = tap.on;
  tap.on = true;
  tap.measuring = tap.measuring || measuring;
  if (was_on) return;
  send_record_locked(tap, 'b', tap.base_text);
  if (tap.last_theme_text != tap.base_text) send_record_locked(tap, 't', tap.last_theme_text);
}

void begin_span(TapState& tap, std::uint8_t kind, std::uint64_t id) {
  std::lock_guard lock(tap.lock);
  if (tap.nesting++ != 0 || !tap.measuring) return;
  tap.span_start = tap.clock();
  tap.request_time = 0;
  tap.request_count = 0;
  tap.paint_bytes = 0;
  tap.span_id = id;
  tap.span_kind = kind;
}

void end_span(TapState& tap) {
  std::lock_guard lock(tap.lock);
  if (--tap.nesting != 0 || tap.span_kind == 0) return;
  const std::uint8_t kind = tap.span_kind;
  tap.span_kind = 0;
  const std::uint64_t end = tap.clock();
  if (!tap.on) return;
  std::string record;
  record.reserve(kSpanRecordBytes);
  wire::put_u8(record, kind);
  wire::put_u64(record, tap.span_start);
  wire::put_u64(record, end);
  wire::put_u64(record, tap.request_time);
  wire::put_u64(record, tap.span_id);
  wire::put_u32(record, tap.request_count);
  wire::put_u32(record, tap.paint_bytes);
  send_record_locked(tap, 'w', record);
}

std::pair<std::uint8_t, std::uint64_t> span_of_message(std::string_view message) {
  if (!message.empty() && static_cast<std::uint8_t>(message[0]) == 0xFF) return {kSpanControl, 0};
  // The tick's own layout and checks; the tap knows no cap.
  if (auto tick = wire::decode_frame_tick(message, UINT64_MAX)) {
    if (tick->paint_mode != 0) return {kSpanPaint, tick->frame_number};
    return {tick->tick == 1 ? kSpanTick : kSpanOther, tick->frame_number};
  }
  return {kSpanOther, 0};
}

void TapObserver::observe(int kind, std::string_view text) {
  if (kind == 1) {
    {
      std::lock_guard lock(tap_->lock);
      if (tap_->on && !text.starts_with(kOpsPrefix)) send_record_locked(*tap_, 'h', text);
    }
    begin_span(*tap_, kSpanHostMessage, 0);
  } else if (kind == 2) {
    {
      std::lock_guard lock(tap_->lock);
      tap_->last_theme_text = std::string(text);
      if (tap_->on) send_record_locked(*tap_, 't', text);
    }
    begin_span(*tap_, kSpanColourScheme, 0);
  }
}

void TapObserver::end_observation(int kind) {
  if (kind == 1 || kind == 2) end_span(*tap_);
}

void TapObserver::observe_output(std::string_view text) {
  std::lock_guard lock(tap_->lock);
  if (tap_->on) send_record_locked(*tap_, 'r', text);
}

void HostSinkSlot::set(sandbox::RendererReportFn sink, sandbox::RendererDiagnosticFn diag) {
  auto s = std::make_shared<sandbox::RendererReportFn>(std::move(sink));
  auto d = std::make_shared<sandbox::RendererDiagnosticFn>(std::move(diag));
  std::lock_guard l(lock);
  message_sink.swap(s);
  diagnostic.swap(d);
}

sandbox::RendererReportFn make_tee_sink(std::shared_ptr<TapObserver> observer, std::shared_ptr<HostSinkSlot> slot) {
  return [observer = std::move(observer), slot = std::move(slot)](std::string_view text) {
    observer->observe_output(text);
    std::shared_ptr<sandbox::RendererReportFn> sink;
    {
      std::lock_guard lock(slot->lock);
      sink = slot->message_sink;
    }
    if (sink && *sink) (*sink)(text);
  };
}

sandbox::RendererDiagnosticFn make_diagnostic_forwarder(std::shared_ptr<HostSinkSlot> slot) {
  return [slot = std::move(slot)](std::string_view kind, std::string_view message) {
    std::shared_ptr<sandbox::RendererDiagnosticFn> diag;
    {
      std::lock_guard lock(slot->lock);
      diag = slot->diagnostic;
    }
    if (diag && *diag) (*diag)(kind, message);
  };
}

std::shared_ptr<std::function<void(std::string_view)>> make_client_message_filter(std::weak_ptr<TapState> tap_ref,
                                                                                std::weak_ptr<TapInputSlot> slot_ref) {
  return std::make_shared<std::function<void(std::string_view)>>([tap_ref, slot_ref](std::string_view message) {
    std::shared_ptr<TapState> tap = tap_ref.lock();
    if (tap && message.size() == 2 && static_cast<std::uint8_t>(message[0]) == 0xFF &&
        (message[1] == 5 || message[1] == 6)) {
      tap_switch_on(*tap, message[1] == 6);
      return;
    }
    std::shared_ptr<TapInputSlot> slot = slot_ref.lock();
    std::shared_ptr<std::function<void(std::string_view)>> input = slot ? slot->take() : nullptr;
    if (!input || !*input) return;
    if (!tap) return (*input)(message);
    auto [kind, id] = span_of_message(message);
    Span span(*tap, kind, id);
    (*input)(message);
  });
}

}  // namespace helper
