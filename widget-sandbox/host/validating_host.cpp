/*
 * Takes what the widget asks of its renderer, has the validator check any text in it on the
 * calling thread, and passes the result to the host thread for sending. The host is held weakly,
 * so a call made after the record is gone does nothing. Whether the widget is frozen or the host
 * closing is tested inside the host thread's job, since either can change while the job waits.
 * Layout queries take their own path through run_layout_query and return their result to the
 * caller.
 */
#include "widget-sandbox/host/validating_host.h"

#include "helper/host_side.h"
#include "widget-sandbox/host/diagnostics.h"
#include "widget-sandbox/host/host_hop.h"
#include "widget-sandbox/host/layout_queries.h"
#include "widget-sandbox/host/renderer_messages.h"

namespace sandbox {
namespace {

// Call on the host thread only: the flags group has no lock, while closing is atomic.
bool frozen_or_closing(SharedHostRecord& host, HostThreadState& state) {
  return state.flags.get().frozen || host.closing.load(std::memory_order_acquire);
}

// The validated text of the call, "[]" for an empty result; none without a
// host or a validator.
std::optional<std::string> validate(SharedHostRecord& record, std::string_view function, std::string_view text,
                                    std::shared_ptr<ValidatorHandle>* validator_out = nullptr) {
  // The local reference keeps the validator alive through the call even if the record lets go of
  // it meanwhile.
  std::shared_ptr<ValidatorHandle> validator = record.validator_handle();
  if (!validator) return std::nullopt;
  std::string result = flagged_validator_call(record, *validator, function, text);
  // Callers splice this text into JSON after a colon, where an empty text would break the message.
  if (result.empty()) result = "[]";
  if (validator_out) *validator_out = std::move(validator);
  return result;
}

}  // namespace

void ValidatingHost::ops(WidgetRuntimeState* state, std::string_view text) {
  std::shared_ptr<SharedHostRecord> record = host_.lock();
  if (!record) return;
  // A batch past the operations limit is refused here, from a skim of its
  // text: neither the validator nor the renderer copies or builds it.
  if (std::optional<helper::SkimmedBatch> batch = helper::skim_large_batch(text, "");
      batch && batch->weight > helper::kOpsLimit) {
    // Only a weight above the limit ends here; a batch exactly at kOpsLimit goes on to the
    // validator, as does one for which the skim returns nothing.
    hop(record, [detail = helper::ops_limit_detail(batch->weight)](SharedHostRecord& host, HostThreadState& st) {
      if (!frozen_or_closing(host, st)) record_diagnostic(host, "renderer-violation", detail);
    });
    return;
  }
  std::shared_ptr<ValidatorHandle> validator;
  std::optional<std::string> validated = validate(*record, "__v_processOps", text, &validator);
  if (!validated) return;
  // Looked at after the call, so a failure raised by this very batch is seen. The batch is then
  // dropped and the widget's runtime stopped, if the caller gave one.
  if (std::optional<std::string> failure = validator->failure->get()) {
    if (state) state->stop_and_clear_frame(*failure);
    return;
  }
  const std::uint32_t count = validator_node_count(*validator).value_or(0);
  // Let go before the wait below, so that a blocked caller does not keep the validator alive.
  validator.reset();
  // Room is asked for the validated text, since that is what gets queued. The hold moves into the
  // job and so lasts until the job is destroyed, whether it ran or was dropped.
  QueuedOpsHold hold = wait_for_queued_ops_room(record, validated->size());
  hop(record, [ops = std::move(*validated), count, hold = std::move(hold)](SharedHostRecord& host,
                                                                           HostThreadState& st) {
    if (frozen_or_closing(host, st)) return;
    // An empty batch is not sent, and a batch that could not be sent is neither counted nor shown
    // to the observer. The node count below is updated in both cases.
    if (!host.released.load(std::memory_order_acquire) && ops != "[]" &&
        send_renderer_message(host, st, "{\"type\":\"ops\",\"ops\":" + ops + "}")) {
      st.counters.borrow()->count_sent_ops();
      if (const auto* observer = host.ops_observer.get(); observer && *observer) (*observer)(ops);
    }
    std::uint32_t old;
    {
      // The lock covers only the exchange; the observer runs after it, so it may take state_lock
      // itself. Going from 12 to 15 nodes reports 15, going from 12 to 12 reports nothing.
      std::lock_guard<std::mutex> g(host.state_lock);
      old = std::exchange(host.node_count, count);
    }
    if (old != count && host.node_count_observer) host.node_count_observer(count);
  });
}

QueryResult ValidatingHost::query(WidgetRuntimeState*, std::string_view text) { return run_layout_query(host_, text); }

// The prefix must leave exactly one object open, since one brace is added:
// {"type":"listen","types": with the validated text ["click"] becomes
// {"type":"listen","types":["click"]}. Unlike in anim, an empty list is sent too.
void ValidatingHost::validated_message(std::string_view function, std::string_view text, std::string before) {
  std::shared_ptr<SharedHostRecord> record = host_.lock();
  if (!record) return;
  std::optional<std::string> validated = validate(*record, function, text);
  if (!validated) return;
  hop(record, [message = std::move(before) + *validated + "}"](SharedHostRecord& host, HostThreadState& st) {
    if (!frozen_or_closing(host, st)) send_renderer_message(host, st, message);
  });
}

void ValidatingHost::listen(WidgetRuntimeState*, std::string_view types) {
  validated_message("__v_validateListen", types, "{\"type\":\"listen\",\"types\":");
}

void ValidatingHost::prevent_default(WidgetRuntimeState*, std::string_view keys) {
  validated_message("__v_validatePreventDefault", keys, "{\"type\":\"preventDefault\",\"keys\":");
}

void ValidatingHost::request_frame() {
  std::shared_ptr<SharedHostRecord> record = host_.lock();
  if (!record) return;
  hop(record, [](SharedHostRecord& host, HostThreadState& st) {
    if (!frozen_or_closing(host, st)) send_renderer_message(host, st, R"({"type":"requestFrame"})");
  });
}

void ValidatingHost::mark_loaded() {
  std::shared_ptr<SharedHostRecord> record = host_.lock();
  if (!record) return;
  // The job captures the link itself, not this object, and has no frozen test, so the link hears
  // of the load even from a frozen widget.
  hop(record, [link = link_](SharedHostRecord&, HostThreadState&) { link->mark_loaded(); });
  if (std::shared_ptr<ValidatorHandle> validator = record->validator_handle())
    validator_invoke(*validator, "__v_markLoaded", {});
  // Measured before the hop, so time spent waiting in the host thread's queue does not count as
  // load time.
  const double t = record->elapsed_ms();
  hop(record, [t](SharedHostRecord& host, HostThreadState& st) {
    if (frozen_or_closing(host, st)) return;
    {
      std::lock_guard<std::mutex> g(host.state_lock);
      host.loaded = true;
      host.load_time = t;
    }
    // Woken only after the load fields are written and the lock released, so a waiter finds them
    // complete.
    bump_and_wake(host.state_wake);
    send_renderer_message(host, st, R"({"type":"query","qid":-1,"query":{"q":"viewport"}})");
  });
}

void ValidatingHost::stopped(WidgetRuntimeState*, std::string_view reason) {
  std::shared_ptr<SharedHostRecord> record = host_.lock();
  if (!record) return;
  // The jobs outlive this call, so they need their own copy of the viewed text.
  const std::string r(reason);
  // The order matters: the link is told, the widget stopped, the front marked as failed, and the
  // host closed last. None of these steps tests for frozen or closing.
  hop(record, [link = link_, r](SharedHostRecord&, HostThreadState&) { link->stopped(r); });
  hop(record, [r](SharedHostRecord& host, HostThreadState& st) { stop_widget(r, host, st); });
  if (std::shared_ptr<FrontStartState> front = front_.lock()) {
    std::lock_guard<std::mutex> g(front->lock);
    front->failed = true;
  }
  hop(record, [](SharedHostRecord& host, HostThreadState&) { close_host(host); });
}

void ValidatingHost::anim(WidgetRuntimeState*, std::string_view text) {
  std::shared_ptr<SharedHostRecord> record = host_.lock();
  if (!record) return;
  std::optional<std::string> validated = validate(*record, "__v_validateAnim", text);
  if (!validated || *validated == "[]") return;
  hop(record, [anims = std::move(*validated)](SharedHostRecord& host, HostThreadState& st) {
    if (frozen_or_closing(host, st)) return;
    // Read when the job runs, so the stamp leaves out the queue wait. The clock is in seconds and
    // the message in milliseconds: 12.5 becomes 12500. Without a platform it is 0.
    const double now = host.platform ? host.platform->steady_seconds() : 0.0;
    const std::string message =
        "{\"type\":\"anim\",\"now\":" + format_number_precise(now * 1000) + ",\"anims\":" + anims + "}";
    send_renderer_message(host, st, message);
  });
}

}  // namespace sandbox
