/*
 * Carries messages from the widget to its renderer, holding them in a backlog until the renderer
 * reports ready, and ends the widget when that backlog overflows. An overflow only freezes the
 * widget and asks the engine to stop; the reason is recorded later by stop_widget, which reads the
 * frozen flag. Each way of ending first answers the waiting query as dead, since the script thread
 * may be blocked on it.
 */
#include "widget-sandbox/host/renderer_messages.h"

#include <algorithm>

#include "widget-sandbox/host/host_hop.h"

namespace sandbox {

bool send_renderer_message(SharedHostRecord& record, HostThreadState& state, std::string text) {
  if (record.gone()) return false;
  const HostFlags flags = state.flags.get();
  if (flags.frozen) return false;
  std::shared_ptr<RendererSink> sink = state.sink.get();
  if (!sink) return false;
  if (flags.renderer_ready) {
    sink->deliver(text);
    return true;
  }
  {
    auto backlog = state.backlog.borrow();
    // The room left is found by subtraction, so a huge text size cannot wrap a sum. With
    // 67,108,860 bytes held, a text of 4 bytes still fits and one of 5 overflows.
    if (backlog->held_count < kBacklogCountLimit && text.size() <= kBacklogByteLimit - backlog->held_bytes) {
      backlog->held_bytes += text.size();
      backlog->held_count += 1;
      backlog->entries.push_back(BacklogEntry{std::move(text), true, {}});
      return true;
    }
    auto& entries = backlog->entries;
    // Only the counted texts are thrown away. The uncounted ones stay for replay_backlog, so a
    // renderer that gets ready later still receives them.
    entries.erase(std::remove_if(entries.begin(), entries.end(), [](const BacklogEntry& e) { return e.counted; }),
                  entries.end());
    backlog->held_bytes = 0;
    backlog->held_count = 0;
  }
  // From here on further sends return false, and stop_widget replaces its caller's reason with the
  // overflow text.
  state.flags.borrow()->frozen = true;
  state.counters.borrow()->sent_ops = 0;
  record_diagnostic(record, "backlog-limit", kBacklogOverflow);
  deliver_query_answer(record, kDeadQueryAnswer, std::nullopt);
  if (EngineHandle* engine = record.engine_handle()) post_stop_message(*engine, kBacklogOverflow);
  return false;
}

void stop_widget(std::string_view reason, SharedHostRecord& record, HostThreadState& state) {
  // A frozen widget keeps the overflow as its reason even when the caller passes "terminated", so
  // it still gets its frozen page.
  const std::string r(state.flags.get().frozen ? kBacklogOverflow : reason);
  {
    std::lock_guard<std::mutex> g(record.state_lock);
    // The first reason stands, and a later stop does nothing more.
    if (record.stop_reason) return;
    record.stop_reason = r;
  }
  bump_and_wake(record.state_wake);
  deliver_query_answer(record, kDeadQueryAnswer, std::nullopt);
  if (r == kTerminated) return;
  JsonValue frozen = JsonValue::object();
  json_set_type(frozen, "frozen");
  json_set_text(frozen, "reason", record.frozen_reason_text());
  json_set_bool(frozen, "fatal", true);
  deliver_uncounted(record, state, json_to_string(frozen));
}

void close_host(SharedHostRecord& record) {
  if (record.released.load(std::memory_order_acquire)) return;
  if (record.closing.exchange(true, std::memory_order_acq_rel)) return;
  deliver_query_answer(record, kDeadQueryAnswer, std::nullopt);
  // The join must follow the dead answer: a script thread still waiting in a layout query could
  // not end until its deadline.
  if (EngineHandle* engine = record.engine_handle()) engine->stop_and_join();
  std::shared_ptr<ValidatorHandle> validator;
  {
    std::unique_lock<std::shared_mutex> g(record.validator_lock);
    // The handle is moved out under the exclusive lock, and the validator is called only after the
    // lock is released.
    validator = std::move(record.validator);
    record.validator.reset();
  }
  if (validator) validator_set_time_callback(*validator, nullptr);
}

void prime_renderer(SharedHostRecord& record, HostThreadState& state) {
  if (record.released.load(std::memory_order_acquire)) return;
  {
    auto flags = state.flags.borrow();
    if (flags->primed) return;
    flags->primed = true;
  }
  // Copies the theme so that the borrow ends with this statement, before the state is passed on to
  // the delivery.
  const ThemeRecord theme = state.theme.borrow()->theme;
  deliver_uncounted(record, state, theme_message(theme));
  SafeArea insets;
  bool compat;
  {
    auto launch = state.launch.borrow();
    insets = launch->content_safe_area;
    compat = launch->policy == "compat";
  }
  deliver_uncounted(record, state, safe_area_message(insets));
  deliver_uncounted(record, state,
                    compat ? R"({"type":"policy","policy":"compat"})" : R"({"type":"policy","policy":"strict"})");
  if (std::shared_ptr<RendererSink> sink = state.sink.get()) sink->start();
}

void replay_backlog(HostThreadState& state) {
  std::vector<BacklogEntry> held;
  {
    auto backlog = state.backlog.borrow();
    // Taking the entries out first ends the borrow before the sink is called. Without a sink the
    // held texts are dropped.
    held = std::move(backlog->entries);
    backlog->entries.clear();
    backlog->held_bytes = 0;
    backlog->held_count = 0;
  }
  std::shared_ptr<RendererSink> sink = state.sink.get();
  if (!sink) return;
  for (BacklogEntry& entry : held) sink->deliver(entry.text);
}

}  // namespace sandbox
