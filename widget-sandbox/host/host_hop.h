// The host hop: every host operation runs on the host thread, at once when
// already there, otherwise as a job posted to the host job queue (dropped
// when the host thread has left its loop). Also the host's own, uncounted
// delivery to the renderer and the safe-area operation.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <utility>

#include "platform/threads/threads.h"
#include "widget-sandbox/host/host_thread.h"
#include "widget-sandbox/host/widget_host.h"

namespace sandbox {

// work(SharedHostRecord&, HostThreadState&) runs on the host thread.
template <class Work>
void hop(const std::shared_ptr<SharedHostRecord>& record, Work&& work) {
  if (platform::current_thread_id() == record->host_thread_id) {
    if (std::shared_ptr<HostThreadState> state = current_host_state()) work(*record, *state);
    return;
  }
  record->queue->post(
      [record, work = std::forward<Work>(work)](HostThreadState& state) mutable { work(*record, state); });
}

// The most bytes of operation batches that wait for the host thread at once.
inline constexpr std::uint64_t kQueuedOpsBytes = 16u << 20;

// A batch's hold on the queued bytes, given back when the job that carries it
// runs or is dropped unrun.
class QueuedOpsHold {
 public:
  QueuedOpsHold(std::shared_ptr<SharedHostRecord> record, std::uint64_t bytes);
  QueuedOpsHold(QueuedOpsHold&& other) noexcept
      : record_(std::move(other.record_)), bytes_(std::exchange(other.bytes_, 0)) {}
  QueuedOpsHold& operator=(QueuedOpsHold&&) = delete;
  ~QueuedOpsHold();

 private:
  std::shared_ptr<SharedHostRecord> record_;
  std::uint64_t bytes_ = 0;
};

// Script thread, before it posts a batch of `bytes`: waits while the batches
// already queued would pass kQueuedOpsBytes with it (a batch always goes
// when none waits), so that a widget that sends faster than the renderer
// takes them holds a bounded backlog; nothing is dropped or reordered. The
// wait ends when the host goes, and gives up after kQueuedOpsStallMs in
// which no queued batch went, so that a host thread that waits on this
// thread cannot hold it for ever. Returns the hold to post with the batch.
inline constexpr std::uint32_t kQueuedOpsStallMs = 2000;
QueuedOpsHold wait_for_queued_ops_room(const std::shared_ptr<SharedHostRecord>& record, std::uint64_t bytes);

// Host thread: hands the text to a ready renderer, or holds it outside the
// backlog limits until the renderer is ready; dropped without a renderer.
void deliver_uncounted(SharedHostRecord& record, HostThreadState& state, std::string text);

// {"type":"safeArea","inset":{…}}
std::string safe_area_message(const SafeArea& area);

// Any thread: stores the area, tells a primed renderer and the widget's script.
void host_set_safe_area(const std::shared_ptr<SharedHostRecord>& record, const SafeArea& area);

}  // namespace sandbox
