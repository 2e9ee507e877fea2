/*
 * Turns the JSON reports of a widget's renderer into host state and messages to the script engine.
 * The renderer's callbacks copy their text and hop to the host thread, where the report is parsed
 * and sent to a handler by its "type"; an unknown type is ignored. Values shared with other
 * threads are changed under the record's state or query lock, and a waiter is woken after the
 * change. Borrows of host thread state are kept in short scopes that close before a message is
 * posted.
 */
#include "widget-sandbox/host/renderer_reports.h"

#include <algorithm>
#include <cmath>

#include "widget-sandbox/host/host_hop.h"
#include "widget-sandbox/host/renderer_messages.h"

namespace sandbox {
namespace {

double number_or(const JsonValue& object, std::string_view key, double fallback) {
  const JsonValue* v = json_object_get(object, key);
  return v != nullptr && v->is_number() ? v->as_number() : fallback;
}

// Converts without the undefined behaviour of casting an out-of-range double. The range tests come
// first and also take the infinities, so only NaN reaches the finite test and gives 0; 3.9 becomes
// 3.
std::int32_t to_int32(double v) {
  if (v >= 2147483647.0) return 2147483647;
  if (v <= -2147483648.0) return -2147483647 - 1;
  if (!std::isfinite(v)) return 0;
  return static_cast<std::int32_t>(v);
}

void report_size(SharedHostRecord& record, HostThreadState& state, EngineHandle& engine, const JsonValue& report) {
  // A missing height counts as 0 and so becomes 50; a height of 700 becomes 600.
  const double height = std::clamp(number_or(report, "height", 0), 50.0, 600.0);
  const bool ops_sent = state.counters.get().sent_ops >= 1;
  bool wake = false;
  {
    std::lock_guard<std::mutex> g(record.state_lock);
    // The first size counts only once the widget has sent at least one op, so a report about a
    // still empty page does not set the time.
    if (!record.first_size_time && ops_sent) {
      record.first_size_time = record.elapsed_ms();
      wake = true;
    }
    if (height != record.widget_height) {
      record.widget_height = height;
      wake = true;
    }
  }
  if (wake) bump_and_wake(record.state_wake);
  Viewport next;
  {
    auto viewport = state.viewport.borrow();
    // A member that is missing or not a number keeps its present value.
    next.inner_width = number_or(report, "innerWidth", viewport->inner_width);
    next.inner_height = number_or(report, "innerHeight", viewport->inner_height);
    next.dpr = number_or(report, "dpr", viewport->dpr);
    // An unchanged viewport ends here, so the engine hears only of real changes.
    if (next.inner_width == viewport->inner_width && next.inner_height == viewport->inner_height &&
        next.dpr == viewport->dpr)
      return;
    *viewport = next;
  }
  post_viewport_message(engine, next.inner_width, next.inner_height, next.dpr);
}

void report_event(HostThreadState& state, EngineHandle& engine, const JsonValue& report) {
  const JsonValue* ev = json_object_get(report, "ev");
  if (ev == nullptr || state.launch.borrow()->context.preview) return;
  const JsonValue* type = json_object_get(*ev, "type");
  std::uint32_t granted = 0;
  {
    auto tracker = state.activation.borrow();
    // A new press drops the old pairing whether or not the event is trusted, so a later trusted
    // click cannot share the activation of an earlier gesture.
    if (type != nullptr && type->is_string() && type->as_string() == "pointerdown") reset_activation(*tracker);
    const JsonValue* trusted = json_object_get(report, "trusted");
    // Only an event the report marks as trusted can earn an activation. Any other is still passed
    // to the widget, as a plain event.
    if (trusted != nullptr && trusted->is_bool() && trusted->as_bool()) granted = observe_activation(*tracker, *ev);
  }
  const std::string text = json_to_string(*ev);
  if (granted != 0)
    post_activation_message(engine, text, static_cast<std::int32_t>(std::min<std::uint32_t>(granted, 2147483647)));
  else
    post_event_message(engine, text);
}

void report_limit(SharedHostRecord& record, HostThreadState& state, EngineHandle& engine, const JsonValue& report) {
  const JsonValue* code = json_object_get(report, "code");
  const std::string_view c = code != nullptr && code->is_string() ? std::string_view(code->as_string()) : "";
  const bool paint = c == "paint-limit", backdrop = c == "backdrop-limit";
  const double count = number_or(report, "count", -1);
  // A missing or non-numeric count reads as -1 and fails here together with unknown codes. This
  // comes before the policy check, so a malformed report is recorded under "compat" too.
  if ((!paint && !backdrop) || !std::isfinite(count) || !(count >= 0)) {
    record_diagnostic(record, "renderer-violation", kBadLimitReport);
    return;
  }
  if (state.launch.borrow()->policy == "compat") return;
  {
    std::lock_guard<std::mutex> g(record.state_lock);
    // An already stopped widget gets neither a second diagnostic nor another stop message.
    if (record.stop_reason) return;
  }
  // Saturates before the cast, which would be undefined from 2147483648 up; a fraction is cut off,
  // so 17.9 is reported as 17.
  const std::int32_t n = count >= 2147483648.0 ? 2147483647 : static_cast<std::int32_t>(count);
  const std::string message = paint ? "Paint limit exceeded: " + std::to_string(n) +
                                          " boxes with shadows, filters or transparency (max 16)"
                                    : "Paint limit exceeded: " + std::to_string(n) + " boxes with backdrop-filter (max 2)";
  record_diagnostic(record, paint ? "paint-limit" : "backdrop-limit", message);
  post_stop_message(engine, message);
}

void report_ready(SharedHostRecord& record, HostThreadState& state, EngineHandle& engine) {
  // A widget stopped before its renderer came up is not announced as ready,
  // however soon its host is torn down after the stop.
  {
    std::lock_guard<std::mutex> g(record.state_lock);
    if (record.stop_reason) return;
  }
  // A backlog overflow has already decided the stop, which the script thread
  // may not have carried out yet: the held uncounted messages still replay,
  // but the client is not told of a ready renderer.
  bool frozen = false;
  {
    auto flags = state.flags.borrow();
    // A repeated "ready" ends here, so the observer and the replay run at most once.
    if (flags->renderer_ready) return;
    flags->renderer_ready = true;
    frozen = flags->frozen;
  }
  if (!frozen) {
    {
      std::lock_guard<std::mutex> g(record.state_lock);
      record.ready_time = record.elapsed_ms();
    }
    if (record.ready_observer) record.ready_observer();
  }
  // The ready flag is already set, so later sends go straight to the sink. They cannot overtake
  // the held texts, because this job occupies the host thread until the replay is done.
  replay_backlog(state);
  {
    auto flags = state.flags.borrow();
    // The frozen flag is read afresh here, and a frozen widget is never booted.
    if (flags->boot_posted || flags->frozen) return;
    flags->boot_posted = true;
  }
  engine.post_uncounted([](WidgetRuntimeState& s) { s.boot(); });
}

void report_result(SharedHostRecord& record, const JsonValue& report) {
  const JsonValue* q = json_object_get(report, "qid");
  if (q == nullptr || !q->is_number()) return;
  const std::int32_t qid = to_int32(q->as_number());
  // The load query has no entry in the pending table. Its first result sets the time and wakes the
  // state waiters, and repeats are ignored.
  if (qid == -1) {
    {
      std::lock_guard<std::mutex> g(record.state_lock);
      if (record.first_result) return;
      record.first_result = true;
      record.first_result_time = record.elapsed_ms();
    }
    bump_and_wake(record.state_wake);
    if (record.first_result_observer) record.first_result_observer();
    return;
  }
  {
    std::lock_guard<std::mutex> g(record.query_lock);
    if (!record.outstanding_key) return;
    auto it = record.pending_queries.find(*record.outstanding_key);
    // A late result of a query that timed out carries an older qid and is dropped here, so it
    // cannot answer the query now waiting. The scope then ends because deliver_query_answer takes
    // the same lock itself.
    if (it == record.pending_queries.end() || it->second.query_id != qid) return;
  }
  // The payload stays empty when the member is missing or does not decode; the JSON result is
  // delivered either way.
  std::optional<std::string> payload;
  if (const JsonValue* b = json_object_get(report, "binaryBase64"); b != nullptr && b->is_string())
    payload = decode_base64_payload(b->as_string());
  const JsonValue* result = json_object_get(report, "result");
  deliver_query_answer(record, result != nullptr ? json_to_string(*result) : "null", std::move(payload));
}

void handle_report_value(SharedHostRecord& record, HostThreadState& state, EngineHandle& engine,
                         const JsonValue& report) {
  const JsonValue* type_value = json_object_get(report, "type");
  if (type_value == nullptr || !type_value->is_string()) return;
  const std::string& type = type_value->as_string();
  if (type == "size") {
    report_size(record, state, engine, report);
  } else if (type == "event") {
    report_event(state, engine, report);
  } else if (type == "frame") {
    post_frame_message(engine, number_or(report, "time", 0));
  } else if (type == "limit") {
    report_limit(record, state, engine, report);
  } else if (type == "media") {
    // Works on a copy of the current theme, which is sent to the engine again in reply to the
    // report.
    const ThemeState theme = state.theme.get();
    post_theme_message(engine, theme.name, theme.theme.params);
  } else if (type == "ready") {
    report_ready(record, state, engine);
  } else if (type == "resize") {
    if (const JsonValue* entries = json_object_get(report, "entries")) post_resize_message(engine, json_to_string(*entries));
  } else if (type == "result") {
    report_result(record, report);
  } else if (type == "gesture") {
    post_gesture_start(engine);
    // A gesture report breaks the pairing, so the pointer events after it cannot share the
    // activation from before it.
    reset_activation(*state.activation.borrow());
  } else if (type == "release") {
    post_gesture_release(engine);
  } else if (type == "violation") {
    const JsonValue* detail = json_object_get(report, "detail");
    record_diagnostic(record, "renderer-violation", detail != nullptr && detail->is_string() ? detail->as_string() : "");
  }
}

bool activating(std::string_view type, const JsonValue& event) {
  if (type == "pointerdown" || type == "mousedown" || type == "pointerup" || type == "mouseup") return true;
  // A click with a "detail" of 0 or none earns no activation of its own, though it can still share
  // one in observe_activation.
  if (type == "click" || type == "dblclick") return number_or(event, "detail", 0) > 0;
  return false;
}

}  // namespace

void reset_activation(ActivationTracker& tracker) {
  tracker.pairing = false;
  tracker.last_type.clear();
}

// Gives all events of one press the same activation number, and 0 to events that earn none. With
// the counter at 0, a pointerdown makes it 1, and the mousedown, pointerup, mouseup and click that
// follow each return 1. That click ends the pairing, so the next pointerdown returns 2; a dblclick
// directly after a click shares the click's number.
std::uint32_t observe_activation(ActivationTracker& tracker, const JsonValue& event) {
  const JsonValue* type_value = json_object_get(event, "type");
  if (type_value == nullptr || !type_value->is_string() || type_value->as_string().empty()) return 0;
  const std::string& t = type_value->as_string();
  auto share = [&] {
    // A click or dblclick closes the press, so a further click must count for itself.
    tracker.pairing = !(t == "click" || t == "dblclick");
    tracker.last_type = t;
    return tracker.counter;
  };
  auto count = [&]() -> std::uint32_t {
    if (!activating(t, event)) {
      reset_activation(tracker);
      return 0;
    }
    tracker.counter += 1;
    return share();
  };
  if (t == "pointerdown") return count();
  if (t == "mousedown") return tracker.last_type == "pointerdown" ? share() : count();
  if (t == "pointerup" || t == "mouseup" || t == "click") return tracker.pairing ? share() : count();
  if (t == "dblclick") return tracker.last_type == "click" ? share() : count();
  // Other types, such as a move between press and release, return 0 and leave the tracker as it
  // is, so the pairing survives them.
  return 0;
}

// Gathers six bits per character and writes a byte whenever eight are pending. In "TWFu", T is 19
// and W is 22, which makes 12 bits; the upper eight give 77, 'M', and four stay for the next byte.
// Bits left at the end are dropped, so "TQ==" gives just "M". Line breaks and '=' are skipped
// wherever they stand, and any other foreign character fails the whole text.
std::optional<std::string> decode_base64_payload(std::string_view text) {
  std::string out;
  std::uint32_t bits = 0;
  int pending = 0;
  for (char c : text) {
    int v;
    if (c >= 'A' && c <= 'Z') v = c - 'A';
    else if (c >= 'a' && c <= 'z') v = c - 'a' + 26;
    else if (c >= '0' && c <= '9') v = c - '0' + 52;
    else if (c == '+') v = 62;
    else if (c == '/') v = 63;
    else if (c == '\n' || c == '\r' || c == '=') continue;
    else return std::nullopt;
    bits = (bits << 6) | static_cast<std::uint32_t>(v);
    pending += 6;
    if (pending >= 8) {
      pending -= 8;
      out += static_cast<char>((bits >> pending) & 0xFF);
    }
  }
  return out;
}

void handle_renderer_report(SharedHostRecord& record, HostThreadState& state, std::string text) {
  if (record.gone()) return;
  // White space around one value of depth at most 128, and nothing else.
  std::optional<JsonValue> report = json_parse(text);
  if (!report) return;
  EngineHandle* engine = record.engine_handle();
  // Without an engine the report is dropped whole, even the types that would not use it.
  if (engine == nullptr) return;
  handle_report_value(record, state, *engine, *report);
}

RendererReportFn make_report_callback(std::weak_ptr<SharedHostRecord> weak) {
  // The callback holds the record weakly, so a renderer that keeps it does not keep the host
  // alive, and a report after the record's end is ignored.
  return [weak](std::string_view bytes) {
    std::shared_ptr<SharedHostRecord> record = weak.lock();
    if (!record) return;
    // A string_view does not own its bytes, so the job, which runs later, takes a copy.
    hop(record, [text = std::string(bytes)](SharedHostRecord& host, HostThreadState& state) mutable {
      handle_renderer_report(host, state, std::move(text));
    });
  };
}

RendererDiagnosticFn make_diagnostic_callback(std::weak_ptr<SharedHostRecord> weak) {
  return [weak](std::string_view kind, std::string_view message) {
    std::shared_ptr<SharedHostRecord> record = weak.lock();
    if (!record) return;
    hop(record, [kind = std::string(kind), message = std::string(message)](SharedHostRecord& host, HostThreadState&) {
      // Tested when the job runs and not when it is posted, so messages still queued as the host
      // begins to close are dropped.
      if (!host.closing.load(std::memory_order_acquire)) record_diagnostic(host, kind, message);
    });
  };
}

void RendererSink::attach(const std::shared_ptr<SharedHostRecord>& record) {
  // The shared pointer becomes a weak one in each callback, so attaching adds no lasting owner of
  // the record.
  inner_->set_host_sinks(make_report_callback(record), make_diagnostic_callback(record));
}

}  // namespace sandbox
