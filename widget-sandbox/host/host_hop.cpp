/*
 * Keeps the script thread from piling up operation batches, and carries the host's own texts and
 * safe area to the renderer. A batch's hold adds its bytes to the record's counter and takes them
 * off when destroyed, which wakes a script thread waiting for room. Texts go straight to a ready
 * renderer and otherwise into the backlog.
 */
#include "widget-sandbox/host/host_hop.h"

#include "widget-sandbox/sdk_policy/theme_params.h"

namespace sandbox {

void bump_and_wake(std::atomic<std::uint32_t>& counter) {
  // The counter changes before the wake, so a waiter still comparing against the old value does
  // not go to sleep on it.
  counter.fetch_add(1, std::memory_order_release);
  platform::thread_api().wake_by_address_single(&counter);
}

QueuedOpsHold::QueuedOpsHold(std::shared_ptr<SharedHostRecord> record, std::uint64_t bytes)
    : record_(std::move(record)), bytes_(bytes) {
  if (record_) record_->queued_ops_bytes.fetch_add(bytes_, std::memory_order_acq_rel);
}

QueuedOpsHold::~QueuedOpsHold() {
  // A moved-from hold has no record and zero bytes, so a batch is given back once.
  if (!record_ || bytes_ == 0) return;
  record_->queued_ops_bytes.fetch_sub(bytes_, std::memory_order_acq_rel);
  bump_and_wake(record_->queued_ops_wake);
}

QueuedOpsHold wait_for_queued_ops_room(const std::shared_ptr<SharedHostRecord>& record, std::uint64_t bytes) {
  // On the host thread the batch runs at once: nothing queues.
  if (platform::current_thread_id() == record->host_thread_id) return QueuedOpsHold(nullptr, 0);
  const platform::ThreadApi& threads = platform::thread_api();
  auto ms_since = [&](const platform::MonotonicInstant& t) {
    const platform::MonotonicInstant now = threads.monotonic_now();
    // Signed arithmetic lets the nanoseconds go backwards: from 5 s 900,000,000 ns to 7 s
    // 100,000,000 ns is 2 - 0.8 = 1.2 s, or 1200 ms.
    const double s = static_cast<double>(now.seconds) - static_cast<double>(t.seconds) +
                     (static_cast<double>(now.nanos) - static_cast<double>(t.nanos)) / 1e9;
    return s * 1000.0;
  };
  platform::MonotonicInstant progress = threads.monotonic_now();
  for (;;) {
    // Read before the byte count: if a hold is given back between the two loads, the wait below
    // sees a changed counter and returns at once.
    const std::uint32_t seen = record->queued_ops_wake.load(std::memory_order_acquire);
    const std::uint64_t queued = record->queued_ops_bytes.load(std::memory_order_acquire);
    // With 15 MiB queued, a 2 MiB batch waits; with 14 MiB it goes, as 16 is still allowed. A 20
    // MiB batch goes only when nothing is queued, or after a stall.
    if (queued == 0 || queued + bytes <= kQueuedOpsBytes || record->gone()) break;
    if (ms_since(progress) >= kQueuedOpsStallMs) break;
    // Short slices, so that a host that goes is seen soon.
    threads.wait_on_address(&record->queued_ops_wake, seen, 10);
    if (record->queued_ops_wake.load(std::memory_order_acquire) != seen) progress = threads.monotonic_now();
  }
  return QueuedOpsHold(record, bytes);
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
  // Outside the backlog limits, yet still charged to the connection's queued account; a refused
  // text is dropped.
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
    // Before priming, the area is only stored in the launch data and no renderer message is sent.
    if (state.flags.get().primed) deliver_uncounted(host, state, safe_area_message(area));
    if (EngineHandle* engine = host.engine_handle()) post_safe_area_message(*engine, area);
  });
}

}  // namespace sandbox
