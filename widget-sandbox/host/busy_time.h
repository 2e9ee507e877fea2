// The host front's busy-time record: the widget's channel to the client (its
// renderer messages and requests, and the receiver of the client's messages
// for the renderer) and the time the host thread spends blocked on the
// client, which the widget host's time accounting reads.
#pragma once

#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>

#include "widget-sandbox/stream/host_link.h"
#include "widget-sandbox/stream/host_records.h"
#include "widget-sandbox/stream/renderer_seams.h"

namespace sandbox {

// A reading of the time accounting: the clock now, the accounted seconds so
// far (including a period still running) and whether one is running.
struct TimeReading {
  double now = 0;
  double accumulated = 0;
  bool running = false;
};

using InputFn = std::shared_ptr<std::function<void(std::string_view)>>;
using WakeFn = std::shared_ptr<std::function<void()>>;

class BusyTimeRecord final : public ClientChannel {
 public:
  BusyTimeRecord(std::shared_ptr<HostLink> link, std::shared_ptr<HostPlatform> platform)
      : link_(std::move(link)), platform_(std::move(platform)) {}

  void send(std::string_view bytes) override;
  // A kind-97 request, none once closed. Made on the host thread it is timed:
  // the time it blocks is added to the accounted time, then the wake callable
  // runs and the wake counter advances.
  std::optional<std::string> request(std::string_view text) override;
  void install(InputFn input) override;

  // Hands the client's text to the input callable; dropped without one.
  void deliver_input(std::string_view text);
  TimeReading reading();
  // The end of the host start: the thread whose requests are timed and the wake callable.
  void set_thread(std::optional<std::uint64_t> thread, WakeFn wake);
  // The front's release: forgets the thread, waits for wake-ups in progress, drops the wake callable.
  void release_thread();

  void close() { closed_.store(true, std::memory_order_release); }
  bool closed() const { return closed_.load(std::memory_order_acquire); }
  double clock() const;
  std::uint32_t wake_count() const { return wake_counter_.load(std::memory_order_acquire); }

 private:
  std::shared_ptr<HostLink> link_;
  std::shared_ptr<HostPlatform> platform_;

  std::mutex lock_;
  bool running_ = false;
  double since_ = 0;
  std::optional<std::uint64_t> thread_slot_;
  WakeFn wake_;
  double accumulated_ = 0;
  std::int32_t wakeups_in_progress_ = 0;
  std::atomic<std::uint32_t> wake_counter_{0};

  std::mutex input_lock_;
  InputFn input_;
  std::atomic<bool> closed_{false};
};

}  // namespace sandbox
