// Host-side messages: shared data, the storage diagnostics and the haptic
// limiter.
#include "widget-sandbox/engine/widget_engine.h"

namespace sandbox {

// Rejected fields are reported first, but the message still goes out. Both keys are set in each
// message, an absent value as a default JsonValue.
void WidgetEngine::accept_data(const WidgetDataRecord& data) {
  if (stopped) return;
  JsonValue v = JsonValue::object();
  json_set_text(v, "type", "data");
  json_set_value(v, "chatData", data.chat_data ? JsonValue(*data.chat_data) : JsonValue());
  json_set_value(v, "publicData", data.public_data ? JsonValue(*data.public_data) : JsonValue());
  if (!data.rejected.empty()) report_diagnostic("data-rejected", data_rejected_message(data.rejected));
  deliver_message("bridge", json_to_string(v));
}

void WidgetEngine::report_storage_rejected(std::string message) {
  if (!host() || storage_rejected_count >= 20) return;
  ++storage_rejected_count;
  report_diagnostic("storage-rejected", std::move(message));
}

HapticVerdict haptic_allowed(HapticLimiter& l, bool visible, double now) {
  // Tokens refill at 10 per second up to 5: 200 ms after the last call adds 2. The first call has
  // no earlier time to count from.
  if (l.has_last) l.tokens = std::min(l.tokens + std::max(now - l.last_ms, 0.0) * 10.0 / 1000.0, 5.0);
  l.last_ms = now;
  l.has_last = true;
  // A touch held past 30 s counts as ended at the 30 s mark, not now. One begun at 0 and seen at
  // 33000 ended at 30000, so it is still within the 5 s grace.
  if (l.touch_active && now - l.touch_start_ms > 30000) {
    l.touch_active = false;
    l.touch_ended = true;
    l.touch_end_ms = l.touch_start_ms + 30000;
  }
  const bool in_touch = l.touch_active || (l.touch_ended && now - l.touch_end_ms <= 5000);
  bool spend = in_touch;
  if (!in_touch && visible) {
    // Without a touch, calls pass for 1 s from the series start, then are dropped until 10 s. A
    // touch that ended after the series began lifts that wait and starts a new series.
    if (l.series_active && now - l.series_start_ms < 1000) {
      spend = true;
    } else if (l.series_active && now - l.series_start_ms < 10000 &&
               (!l.touch_ended || l.touch_end_ms <= l.series_start_ms)) {
      spend = false;
    } else {
      l.series_start_ms = now;
      l.series_active = true;
      spend = true;
    }
  }
  if (spend && visible && l.tokens >= 1) {
    l.tokens -= 1;
    return HapticVerdict::Allowed;
  }
  if (l.reported && now - l.reported_ms < 1000) return HapticVerdict::Dropped;
  l.reported_ms = now;
  l.reported = true;
  return HapticVerdict::DroppedAndReport;
}

}  // namespace sandbox
