#include "widget-sandbox/host/host_hop.h"

#include "widget-sandbox/sdk_policy/theme_params.h"

namespace sandbox {

void bump_and_wake(std::atomic<std::uint32_t>& counter) {
  counter.fetch_add(1, std::memory_order_release);
  platform::thread_api().wake_by_address_single(&counter);
}

void deliver_uncounted(SharedHostRecord& record, HostThreadState& state, std::string text) {
  if (record.gone()) return;
  std::shared_ptr<RendererSink> sink = state.sink.get();
  if (!sink) return;
  if (state.flags.get().renderer_ready) {
    sink->deliver(text);
    return;
  }
  const std::uint32_t runtime = record.runtime_id;
  std::optional<PeerCharge> charge = charge_peer(record.budget, PeerAccount::Queued, text.size(),
                                                 [runtime] { return queued_bound_failure(runtime); });
  if (!charge) return;
  state.backlog.borrow()->entries.push_back(BacklogEntry{std::move(text), false, std::move(*charge)});
}

std::string safe_area_message(const SafeArea& area) {
  JsonValue v = JsonValue::object();
  json_set_type(v, "safeArea");
  json_set_value(v, "inset", safe_area_json(area));
  return json_to_string(v);
}

void host_set_safe_area(const std::shared_ptr<SharedHostRecord>& record, const SafeArea& area) {
  hop(record, [area](SharedHostRecord& host, HostThreadState& state) {
    if (host.gone()) return;
    state.launch.borrow()->content_safe_area = area;
    if (state.flags.get().primed) deliver_uncounted(host, state, safe_area_message(area));
    if (EngineHandle* engine = host.engine_handle()) post_safe_area_message(*engine, area);
  });
}

}  // namespace sandbox
