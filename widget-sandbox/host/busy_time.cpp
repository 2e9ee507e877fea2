/*
 * Carries the widget's traffic with the client and adds up the time one chosen thread spends
 * blocked in requests. request opens a period for that thread, closes it after the answer and then
 * runs the wake callable, while reading can include a period still open. lock_ guards the
 * accounting and the wake callable; input_lock_ guards the input callable and lets one request
 * through at a time.
 */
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
  const std::uint64_t caller = platform::current_thread_id();
  bool timed = false;
  {
    std::lock_guard<std::mutex> g(lock_);
    if (thread_slot_ == caller) {
      // Starts before input_lock_ is taken, so waiting behind another thread's request counts as
      // blocked time.
      since_ = clock();
      running_ = true;
      timed = true;
    }
  }
  std::optional<std::string> answer;
  {
    std::lock_guard<std::mutex> one_at_a_time(input_lock_);
    // Asked again because close may have come during the wait for the lock.
    if (!closed()) answer = link_->renderer_request(text);
  }
  if (!timed) return answer;

  std::unique_lock<std::mutex> g(lock_);
  if (std::exchange(running_, false)) accumulated_ += clock() - since_;
  since_ = 0;
  if (thread_slot_ == caller) {
    // Counted before the lock is dropped, so release_thread waits for this wake-up. The callable
    // runs unlocked and may therefore call reading.
    ++wakeups_in_progress_;
    if (WakeFn wake = wake_) {
      g.unlock();
      if (*wake) (*wake)();
      g.lock();
    }
    --wakeups_in_progress_;
  }
  g.unlock();
  wake_counter_.fetch_add(1, std::memory_order_release);
  platform::thread_api().wake_by_address_single(&wake_counter_);
  return answer;
}

void BusyTimeRecord::install(InputFn input) {
  // Declared before the guard, so the old callable is let go after the lock is released.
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
  // With 3 s accounted, a start at 10 and a clock of 12, this gives 5.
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
    // Read under the lock while a wake-up is pending. The counter advances after the count drops,
    // so a change before the wait makes it return at once.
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
