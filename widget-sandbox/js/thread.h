// Script threads: the job queue with its timers, the loop that drains it, and
// the handle that owns a thread.
//
// Every engine instance lives on a thread of its own. Other threads reach it
// by posting boxed jobs; the script side schedules delayed work as timers in
// the same queue. One queue, one loop and one handle serve every such thread
// (the widget's script thread, the validator, the host thread, the probe),
// each with its own thread state, which the loop creates after signalling
// readiness, hands by reference to every job, and drops when it ends.
//
// Order: queued jobs run before due timers; due timers run by deadline, then
// by the order they were added. Nothing runs while the queue's lock is held,
// so jobs may post further jobs and timers to their own queue. A stop job
// lets every job posted before it run and drops the rest unrun.
#pragma once

#include <atomic>
#include <cstdint>
#include <deque>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <type_traits>
#include <utility>
#include <variant>

#include "platform/threads/threads.h"
#include "widget-sandbox/js/one_shot.h"
#include "widget-sandbox/js/unique_function.h"

namespace sandbox {

// A timer's cancellation flag, shared by the queue entry and the caller.
struct TimerHandle {
  std::atomic<std::uint8_t> cancelled{0};
  void cancel() { cancelled.store(1, std::memory_order_release); }
  bool is_cancelled() const { return cancelled.load(std::memory_order_acquire) != 0; }
};
using TimerRef = std::shared_ptr<TimerHandle>;

struct TimerKey {
  platform::MonotonicInstant deadline;
  std::uint64_t sequence = 0;
  friend auto operator<=>(const TimerKey&, const TimerKey&) = default;
};

// A delay in seconds as a duration: negative and not-a-number delays are
// zero, nanoseconds round to nearest (ties to even), and very long delays
// saturate instead of overflowing.
platform::MonotonicInstant delay_to_duration(double seconds);
// now + duration, saturating at the largest representable instant.
platform::MonotonicInstant add_duration(platform::MonotonicInstant now, platform::MonotonicInstant duration);
// The wait until deadline in whole milliseconds, rounded up; kWaitForever when it does not fit.
std::uint32_t wait_milliseconds(platform::MonotonicInstant now, platform::MonotonicInstant deadline);

inline constexpr std::uint64_t kTimerPurgeMinimum = 64;

template <class State>
class ScriptJobQueue : public std::enable_shared_from_this<ScriptJobQueue<State>> {
 public:
  using Job = UniqueFunction<void(State&)>;

  // Appends a job; false (and the job dropped unrun) once the thread has stopped.
  bool post(Job job) {
    {
      std::unique_lock<std::mutex> g(lock_);
      if (stopped_) {
        g.unlock();
        return false;  // the job is destroyed on return
      }
      jobs_.push_back(std::move(job));
    }
    wake();
    return true;
  }

  // Schedules a job to run once the delay has passed; a stopped queue returns the handle cancelled.
  TimerRef add_timer(Job job, double delay_seconds) {
    auto handle = std::make_shared<TimerHandle>();
    const auto deadline =
        add_duration(platform::thread_api().monotonic_now(), delay_to_duration(delay_seconds));
    {
      std::unique_lock<std::mutex> g(lock_);
      if (stopped_) {
        handle->cancel();
        g.unlock();
        return handle;
      }
      if (timer_count_ >= purge_threshold_) {
        for (auto it = timers_.begin(); it != timers_.end();) {
          if (it->second.handle->is_cancelled()) {
            it = timers_.erase(it);
            --timer_count_;
          } else {
            ++it;
          }
        }
        purge_threshold_ = std::max(kTimerPurgeMinimum, 2 * timer_count_);
      }
      timers_.emplace(TimerKey{deadline, next_timer_sequence_++}, TimerEntry{handle, std::move(job)});
      ++timer_count_;
    }
    wake();
    return handle;
  }

  // Posts the stop job: the loop stops before the next job after it.
  void request_stop() {
    auto self = this->shared_from_this();
    post(Job([self](State&) {
      std::lock_guard<std::mutex> g(self->lock_);
      self->stop_requested_ = true;
    }));
  }

  // Runs jobs and timers with the state until the stop job has run.
  void run(State& state) {
    std::unique_lock<std::mutex> g(lock_);
    for (;;) {
      if (stop_requested_) {
        stopped_ = true;
        for (auto& [key, entry] : timers_) entry.handle->cancel();
        // Dropped unrun outside the lock: their destructors may post elsewhere.
        auto timers = std::move(timers_);
        auto jobs = std::move(jobs_);
        timers_.clear();
        jobs_.clear();
        timer_count_ = 0;
        g.unlock();
        return;
      }
      if (!jobs_.empty()) {
        Job job = std::move(jobs_.front());
        jobs_.pop_front();
        g.unlock();
        job(state);
        job = nullptr;
        g.lock();
        continue;
      }
      const platform::MonotonicInstant now = platform::thread_api().monotonic_now();
      if (timers_.empty()) {
        wait_for_wake(g, platform::kWaitForever);
        continue;
      }
      auto first = timers_.begin();
      if (now < first->first.deadline) {
        wait_for_wake(g, wait_milliseconds(now, first->first.deadline));
        continue;
      }
      TimerEntry entry = std::move(first->second);
      timers_.erase(first);
      --timer_count_;
      if (entry.handle->is_cancelled()) continue;
      entry.handle.reset();
      g.unlock();
      entry.job(state);
      entry.job = nullptr;
      g.lock();
    }
  }

  bool stopped() const {
    std::lock_guard<std::mutex> g(lock_);
    return stopped_;
  }
  std::uint64_t timer_count() const {
    std::lock_guard<std::mutex> g(lock_);
    return timer_count_;
  }
  std::uint64_t purge_threshold() const {
    std::lock_guard<std::mutex> g(lock_);
    return purge_threshold_;
  }

 private:
  struct TimerEntry {
    TimerRef handle;
    Job job;
  };

  void wake() {
    wake_counter_.fetch_add(1, std::memory_order_release);
    platform::thread_api().wake_by_address_single(&wake_counter_);
  }

  // The counter is read under the lock, so a post between unlock and wait is never missed.
  void wait_for_wake(std::unique_lock<std::mutex>& g, std::uint32_t timeout_ms) {
    const std::uint32_t seen = wake_counter_.load(std::memory_order_acquire);
    g.unlock();
    platform::thread_api().wait_on_address(&wake_counter_, seen, timeout_ms);
    g.lock();
  }

  mutable std::mutex lock_;
  std::deque<Job> jobs_;
  std::map<TimerKey, TimerEntry> timers_;
  std::uint64_t timer_count_ = 0;
  std::uint64_t next_timer_sequence_ = 0;
  std::uint64_t purge_threshold_ = kTimerPurgeMinimum;
  bool stop_requested_ = false;
  bool stopped_ = false;
  std::atomic<std::uint32_t> wake_counter_{0};
};

template <class State>
using QueueRef = std::shared_ptr<ScriptJobQueue<State>>;

// The body of every script thread: signals readiness, creates the state,
// drains the queue until stopped, then drops the state.
template <class State, class MakeState>
void run_script_thread_loop(OneShot<Signal>::Sender ready, QueueRef<State> queue, MakeState make_state) {
  ready.send(Signal{});
  {
    // A state that needs its own queue (to post timers and jobs to itself) takes it.
    auto state = [&] {
      if constexpr (std::is_invocable_v<MakeState&, const QueueRef<State>&>) return make_state(queue);
      else return make_state();
    }();
    queue->run(*state);
  }
  ready.close();
}

// Owns a script thread: dropping it stops the thread and, unless dropped on
// that very thread, waits for it to end.
template <class State>
class JSThread {
 public:
  JSThread(QueueRef<State> queue, std::uint64_t thread_id, platform::ThreadHandle join)
      : queue_(std::move(queue)), thread_id_(thread_id), join_(join) {}
  JSThread(JSThread&& other) noexcept
      : queue_(std::move(other.queue_)), thread_id_(other.thread_id_), join_(other.take_join()) {}
  JSThread& operator=(JSThread&&) = delete;
  ~JSThread() { stop_and_join(); }

  const QueueRef<State>& queue() const { return queue_; }
  std::uint64_t thread_id() const { return thread_id_; }
  bool post(typename ScriptJobQueue<State>::Job job) const { return queue_->post(std::move(job)); }

  void stop_and_join() {
    if (!queue_) return;
    queue_->request_stop();
    auto handle = take_join();
    if (!handle) return;
    // A thread never waits for itself: dropped from its own job, it lets go.
    if (platform::current_thread_id() == thread_id_) platform::thread_api().detach_thread(*handle);
    else platform::thread_api().join_thread(*handle);
  }

 private:
  std::optional<platform::ThreadHandle> take_join() {
    std::lock_guard<std::mutex> g(join_lock_);
    auto handle = join_;
    join_.reset();
    return handle;
  }

  QueueRef<State> queue_;
  std::uint64_t thread_id_;
  std::mutex join_lock_;
  std::optional<platform::ThreadHandle> join_;
};

// Starts a named script thread with the 8 MiB stack whose loop runs with the
// state make_state() gives. Blocks until the thread is ready. On failure:
// "JSThread <name>: <system message> (os error <code>)".
template <class State, class MakeState>
std::variant<std::unique_ptr<JSThread<State>>, std::string> spawn_job_thread(const std::string& name,
                                                                             MakeState make_state) {
  auto queue = std::make_shared<ScriptJobQueue<State>>();
  auto [ready, ready_wait] = OneShot<Signal>::make();
  struct Start {
    OneShot<Signal>::Sender ready;
    QueueRef<State> queue;
    MakeState make_state;
    OneShot<std::uint64_t>::Sender id;
  };
  auto [id_send, id_wait] = OneShot<std::uint64_t>::make();
  auto* start = new Start{std::move(ready), queue, std::move(make_state), std::move(id_send)};
  platform::ThreadHandle handle = 0;
  const int rc = platform::thread_api().create_thread(
      platform::kScriptThreadStack, name.c_str(),
      [](void* p) {
        std::unique_ptr<Start> s(static_cast<Start*>(p));
        s->id.send(platform::current_thread_id());
        s->id.close();
        run_script_thread_loop<State>(std::move(s->ready), std::move(s->queue), std::move(s->make_state));
      },
      start, &handle);
  if (rc != 0) {
    delete start;
    return "JSThread " + name + ": " + platform::thread_api().error_text(rc) + " (os error " + std::to_string(rc) +
           ")";
  }
  const std::uint64_t id = id_wait.wait().value_or(0);
  ready_wait.wait();
  return std::make_unique<JSThread<State>>(std::move(queue), id, handle);
}

}  // namespace sandbox
