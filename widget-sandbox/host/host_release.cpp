/*
 * Ends a widget host exactly once through the exchange on the released flag, while the joins and
 * resets below it run for each handle that still holds a record. Jobs for the host thread are
 * posted and waited for, so neither entry point may run on that thread: it would wait for itself.
 */
#include "widget-sandbox/host/host_release.h"

#include "widget-sandbox/host/renderer_messages.h"

namespace sandbox {
namespace {

// Posts the job and waits until it ran or was dropped unrun.
template <class Body>
void run_on_host_thread(const HostQueue& queue, Body body) {
  auto [send, wait] = OneShot<Signal>::make();
  const bool posted = queue->post([body = std::move(body), send = std::move(send)](HostThreadState& state) mutable {
    body(state);
    send.send(Signal{});
  });
  // A refused post leaves no job to send the signal, so there is nothing to wait for.
  if (posted) wait.wait();
}

}  // namespace

HostHandle::~HostHandle() { release_host(*this); }

void host_thread_barrier(HostHandle& handle) {
  run_on_host_thread(handle.record->queue, [](HostThreadState&) {});
}

void release_host(HostHandle& handle) {
  if (!handle.record) return;
  SharedHostRecord& record = *handle.record;
  if (!record.released.exchange(true, std::memory_order_acq_rel)) {
    deliver_query_answer(record, kDeadQueryAnswer, std::nullopt);
    if (EngineHandle* engine = record.engine_handle()) post_stop_message(*engine, kTerminated);
    run_on_host_thread(record.queue, [](HostThreadState& state) {
      if (std::shared_ptr<RendererSink> sink = state.sink.get()) sink->close();
    });
  }
  // Both joins come after the stop message and the sink's close, so the threads are still there to
  // take that work.
  if (EngineHandle* engine = record.engine_handle()) engine->stop_and_join();
  if (handle.thread) handle.thread->stop_and_join();
  handle.sink.reset();
  // The local record reference points into this object and must not be used past here. The null
  // record also makes a second release, such as the destructor's after an explicit call, return at
  // once.
  handle.record.reset();
  handle.thread.reset();
}

}  // namespace sandbox
