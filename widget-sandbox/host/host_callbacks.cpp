/*
 * Makes the callables through which the validator, the query side and the host record report to
 * one another and to the link. The validator and query callbacks hold the record weakly, so they
 * do not prolong the host's life and do nothing once it is gone. The observers instead share
 * ownership of the link.
 */
#include "widget-sandbox/host/host_callbacks.h"

#include "widget-sandbox/host/host_hop.h"

namespace sandbox {

DiagnosticFn make_validator_diagnostic_callback(std::weak_ptr<SharedHostRecord> weak) {
  return [weak](std::string kind, std::string message) {
    std::shared_ptr<SharedHostRecord> record = weak.lock();
    if (!record) return;
    bool in_call;
    {
      std::lock_guard<std::mutex> g(record->validator_call_lock);
      // Read on the calling thread, because the flag may have changed by the time the hopped work
      // runs. Only a diagnostic raised during a validator call is dropped when the host is frozen
      // or closing; others are still recorded.
      in_call = record->validator_call;
    }
    hop(record, [in_call, kind = std::move(kind), message = std::move(message)](SharedHostRecord& host,
                                                                                HostThreadState& state) {
      if (in_call && (state.flags.get().frozen || host.closing.load(std::memory_order_acquire))) return;
      record_diagnostic(host, kind, message);
    });
  };
}

std::function<void(double)> make_validator_time_callback(std::weak_ptr<SharedHostRecord> weak) {
  return [weak](double seconds) {
    std::shared_ptr<SharedHostRecord> record = weak.lock();
    // Written as a negated comparison so that NaN is refused along with zero and negative times.
    if (!record || !(seconds > 0)) return;
    if (EngineHandle* engine = record->engine_handle()) {
      engine->shared().add_validator_seconds(seconds);
      engine->post([seconds](WidgetRuntimeState& s) { s.charge_validator_time(seconds); });
    }
  };
}

WakeFn make_query_wake_callback(std::weak_ptr<SharedHostRecord> weak) {
  return std::make_shared<std::function<void()>>([weak] {
    std::shared_ptr<SharedHostRecord> record = weak.lock();
    if (!record) return;
    { std::lock_guard<std::mutex> g(record->query_lock); }
    bump_and_wake(record->query_wake);
  });
}

std::function<TimeReading()> make_time_source(std::shared_ptr<BusyTimeRecord> busy) {
  return [busy] { return busy->reading(); };
}

void install_link_observers(SharedHostRecord& record, const std::shared_ptr<HostLink>& link) {
  record.diagnostic_observer = [link](std::string_view kind, std::string_view message) {
    link->diagnostic(kind, message);
  };
  record.ready_observer = [link] { link->renderer_ready(); };
  record.first_result_observer = [link] { link->first_result(); };
  record.node_count_observer = [link](std::uint32_t count) { link->node_count(count); };
}

std::function<void(std::string_view)> make_ops_observer(std::shared_ptr<HostLink> link) {
  return [link](std::string_view ops) { link->ops_observed(ops); };
}

void install_renderer_sink(HostThreadState& state, std::shared_ptr<RendererSink> sink) {
  // Declared before the borrow, so it is destroyed after it: the old sink is released when the
  // slot is no longer borrowed.
  std::shared_ptr<RendererSink> previous;
  auto slot = state.sink.borrow();
  previous = std::exchange(*slot, std::move(sink));
}

}  // namespace sandbox
