// The host hop: every host operation runs on the host thread, at once when
// already there, otherwise as a job posted to the host job queue (dropped
// when the host thread has left its loop). Also the host's own, uncounted
// delivery to the renderer and the safe-area operation.
#pragma once

#include <memory>
#include <string>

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

// Host thread: hands the text to a ready renderer, or holds it outside the
// backlog limits until the renderer is ready; dropped without a renderer.
void deliver_uncounted(SharedHostRecord& record, HostThreadState& state, std::string text);

// {"type":"safeArea","inset":{…}}
std::string safe_area_message(const SafeArea& area);

// Any thread: stores the area, tells a primed renderer and the widget's script.
void host_set_safe_area(const std::shared_ptr<SharedHostRecord>& record, const SafeArea& area);

}  // namespace sandbox
