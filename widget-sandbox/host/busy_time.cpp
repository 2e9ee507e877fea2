#include "widget-sandbox/host/busy_time.h"

#include <utility>

#include "platform/threads/threads.h"

namespace sandbox {

double BusyTimeRecord::clock() const { return platform_ ? platform_->steady_seconds() : 0.0; }

void BusyTimeRecord::send(std::string_view bytes) {
  if (!closed()) link_->renderer_message(bytes);
}

std::optional<std::string> BusyTimeRecord::request(std::string_view text) {
  if (closed()) return std::nullopt;
  std::lock_guard<std::mutex> one_at_a_time(input_lock_);
  if (closed()) return std::nullopt;
  return link_->renderer_request(text);
}

void BusyTimeRecord::install(InputFn input) {
  InputFn previous;
  std::lock_guard<std::mutex> g(input_lock_);
  previous = std::exchange(input_, std::move(input));
}

void BusyTimeRecord::deliver_input(std::string_view text) {
  InputFn input;
  {
    std::lock_guard<std::mutex> g(input_lock_);
    input = input_;
  }
  if (input && *input) (*input)(text);
}

TimeReading BusyTimeRecord::reading() {
  std::lock_guard<std::mutex> g(lock_);
  TimeReading r;
  r.now = clock();
  r.running = running_;
  r.accumulated = accumulated_ + (running_ ? r.now - since_ : 0.0);
  return r;
}

void BusyTimeRecord::set_thread(std::optional<std::uint64_t> thread, WakeFn wake) {
  WakeFn previous;
  std::lock_guard<std::mutex> g(lock_);
  thread_slot_ = thread;
  previous = std::exchange(wake_, std::move(wake));
}

void BusyTimeRecord::release_thread() {
  WakeFn wake;
  std::unique_lock<std::mutex> g(lock_);
  thread_slot_.reset();
  while (wakeups_in_progress_ != 0) {
    const std::uint32_t seen = wake_counter_.load(std::memory_order_acquire);
    g.unlock();
    platform::thread_api().wait_on_address(&wake_counter_, seen, platform::kWaitForever);
    g.lock();
  }
  wake = std::move(wake_);
  wake_.reset();
  g.unlock();
}

}  // namespace sandbox
