// The session's runtimes: one record per runtime id of the connection, the
// operations the session applies to them (open, probe, close, destroy), and
// the worker threads it starts for them: one probe thread per runtime,
// started by its first probe, and one reaper per connection, which destroys
// closed runtimes away from the reading thread.
#pragma once

#include <cstdint>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>

#include "ends/engine_end.h"
#include "widget-sandbox/host/host_front.h"
#include "widget-sandbox/js/thread.h"
#include "widget-sandbox/stream/frames.h"
#include "widget-sandbox/stream/host_link.h"

namespace sandbox {

struct SessionParams;

inline constexpr std::string_view kNoRuntimeAnswer = "ERROR no runtime";
inline constexpr std::string_view kProbeThreadName = "widget.probe";
inline constexpr std::string_view kReaperThreadName = "widget.reaper";
// At most this many probes of one runtime wait for its probe thread, and at
// most this many runtimes of a connection are open; one more ends the connection.
inline constexpr std::size_t kWaitingProbeLimit = 4096;
inline constexpr std::size_t kLiveRuntimeLimit = 1024;

// The probe thread and the reaper run plain jobs: their state is empty.
struct WorkerState {};
using WorkerThread = JSThread<WorkerState>;

struct RuntimeEntry {
  explicit RuntimeEntry(std::shared_ptr<HostLink> runtime_link) : link(std::move(runtime_link)) {}

  std::shared_ptr<HostLink> link;

  std::mutex engine_end_lock;
  std::shared_ptr<ends::EngineEnd> engine_end;  // engine streams only

  std::mutex host_front_lock;
  std::shared_ptr<HostFront> host_front;  // hosting streams only

  std::mutex probe_lock;
  std::unique_ptr<WorkerThread> probe_thread;
  std::size_t waiting_probes = 0;  // under probe_lock

  std::shared_ptr<HostFront> front() {
    std::lock_guard<std::mutex> lock(host_front_lock);
    return host_front;
  }
  std::shared_ptr<ends::EngineEnd> engine() {
    std::lock_guard<std::mutex> lock(engine_end_lock);
    return engine_end;
  }
};

// Creates and records runtime id (the session has checked it is above the last opened id).
void open_runtime(SessionParams& params, std::uint32_t id);
// Queues a probe (kind 18) on the runtime's probe thread, starting it on the
// first probe. "" to go on, else the failure that ends the session.
std::string request_probe(SessionParams& params, const std::shared_ptr<RuntimeEntry>& entry, std::int64_t sequence,
                          std::string_view text);
// Makes the runtime dead for every waiter, closes its host front and stops its engine end.
void close_runtime(RuntimeEntry& entry);
// Stops the probe thread and releases the host front and the engine end.
void destroy_runtime(RuntimeEntry& entry);
// Kind 21: closes the runtime and hands it to the reaper. "" to go on, else
// the failure that ends the session.
std::string retire_runtime(SessionParams& params, std::uint32_t id);
// Stops the reaper after the jobs posted to it have run.
void stop_reaper(SessionParams& params);

}  // namespace sandbox
