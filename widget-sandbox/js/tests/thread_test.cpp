/*
 * Checks the job queue's ordering, cancellation, stop and purge rules, the time arithmetic behind
 * its timers, and the start and end of script threads. The tests of ordering, cancelling and
 * stopping need no second thread: they fill a queue, see to it that a stop job gets reached, and
 * call run on the test's own thread, so the Log passed to the jobs records the order they ran in.
 * The tests of real threads get their results back through a OneShot. One test swaps the
 * process-wide thread table to force a creation failure.
 */
#include "widget-sandbox/js/thread.h"

#include <gtest/gtest.h>
#include <pthread.h>

#include <cerrno>
#include <cmath>
#include <limits>
#include <string>
#include <thread>
#include <vector>

namespace sandbox {
namespace {

struct Log {
  std::vector<std::string> entries;
};
using Queue = ScriptJobQueue<Log>;

TEST(ScriptQueue, JobsBeforeTimersAndTimersByDeadlineThenOrder) {
  auto q = std::make_shared<Queue>();
  Log log;
  q->add_timer([](Log& l) { l.entries.push_back("t0a"); }, 0);
  // Negative and not-a-number delays become zero, so the first three deadlines are just the clock
  // readings at each call. Those readings never go backwards, and equal ones fall back to the
  // sequence number, so these timers run in the order they were added.
  q->add_timer([](Log& l) { l.entries.push_back("t0b"); }, -5);
  q->add_timer([](Log& l) { l.entries.push_back("tnan"); }, std::nan(""));
  q->post([](Log& l) { l.entries.push_back("j1"); });
  q->post([q](Log& l) {
    l.entries.push_back("j2");
    q->post([](Log& l2) { l2.entries.push_back("j3"); });  // posted from a job: still before the timers
  });
  // The stop is requested from the last timer. Posted up front, the stop job would run before any
  // timer and cancel them all.
  q->add_timer([q](Log& l) {
    l.entries.push_back("t-later");
    q->request_stop();
  }, 0.002);
  q->run(log);
  EXPECT_EQ(log.entries, (std::vector<std::string>{"j1", "j2", "j3", "t0a", "t0b", "tnan", "t-later"}));
}

TEST(ScriptQueue, CancelledTimerNeverRunsAndLongDelayNeverComes) {
  auto q = std::make_shared<Queue>();
  Log log;
  TimerRef due = q->add_timer([](Log& l) { l.entries.push_back("cancelled"); }, 0);
  // 1e300 seconds saturates to the largest instant, so this timer is still pending when the stop
  // drops it.
  q->add_timer([](Log& l) { l.entries.push_back("never"); }, 1e300);
  q->post([due](Log&) { due->cancel(); });  // due already, cancelled while a job runs
  q->add_timer([q](Log& l) {
    l.entries.push_back("end");
    q->request_stop();
  }, 0.001);
  q->run(log);
  EXPECT_EQ(log.entries, std::vector<std::string>{"end"});
}

TEST(ScriptQueue, StopDropsWhatComesAfterIt) {
  auto q = std::make_shared<Queue>();
  Log log;
  q->post([](Log& l) { l.entries.push_back("before"); });
  // The stop job only waits in the queue here; the queue counts as stopped once run has executed
  // it, which is why the next post is still accepted.
  q->request_stop();
  EXPECT_TRUE(q->post([](Log& l) { l.entries.push_back("after"); }));  // accepted, never run
  TimerRef pending = q->add_timer([](Log& l) { l.entries.push_back("timer"); }, 0);
  q->run(log);
  EXPECT_EQ(log.entries, std::vector<std::string>{"before"});
  // The loop cancels the handles of the timers it drops, so a caller holding one can tell that it
  // will not fire.
  EXPECT_TRUE(pending->is_cancelled());
  EXPECT_TRUE(q->stopped());
  EXPECT_FALSE(q->post([](Log&) {}));
  EXPECT_TRUE(q->add_timer([](Log&) {}, 1)->is_cancelled());
}

TEST(ScriptQueue, PurgeThreshold) {
  auto q = std::make_shared<Queue>();
  std::vector<TimerRef> handles;
  for (int i = 0; i < 64; ++i) handles.push_back(q->add_timer([](Log&) {}, 100));
  EXPECT_EQ(q->purge_threshold(), 64u);  // 63 pending plus one: no purge
  // The count has reached the threshold, so this add scans the timers, erases none and sets the
  // threshold to max(64, 2 * 64) = 128.
  handles.push_back(q->add_timer([](Log&) {}, 100));  // 64 pending, none cancelled
  EXPECT_EQ(q->timer_count(), 65u);
  EXPECT_EQ(q->purge_threshold(), 128u);
  while (handles.size() < 128) handles.push_back(q->add_timer([](Log&) {}, 100));
  // The next add finds 128 pending, erases the 118 cancelled and keeps 10. The threshold falls to
  // max(64, 20) = 64, and the new timer makes 11.
  for (int i = 0; i < 118; ++i) handles[i]->cancel();
  handles.push_back(q->add_timer([](Log&) {}, 100));
  EXPECT_EQ(q->timer_count(), 11u);
  EXPECT_EQ(q->purge_threshold(), 64u);
}

TEST(ScriptQueue, Durations) {
  using platform::MonotonicInstant;
  struct Case { double delay; MonotonicInstant d; };
  const Case cases[] = {
      {-5, {0, 0}}, {std::nan(""), {0, 0}}, {std::ldexp(1.0, -33), {0, 0}}, {1.5, {1, 500'000'000}},
      {1e-9, {0, 1}}, {2.0000000004, {2, 0}}, {0.9999999999, {1, 0}}, {1e300, {0x7FFF'FFFF'FFFF'FFFFull, 999'999'999}},
      {std::numeric_limits<double>::infinity(), {0x7FFF'FFFF'FFFF'FFFFull, 999'999'999}},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(delay_to_duration(c.delay), c.d) << c.delay;
  }
  EXPECT_EQ(add_duration({10, 600'000'000}, {1, 500'000'000}), (MonotonicInstant{12, 100'000'000}));
  EXPECT_EQ(add_duration({10, 0}, delay_to_duration(1e300)), (MonotonicInstant{0x7FFF'FFFF'FFFF'FFFFull, 999'999'999}));
  EXPECT_EQ(wait_milliseconds({5, 0}, {5, 1}), 1u);
  // The nanosecond difference is negative and borrows a second: 2 s less 0.9 s is 1 s and
  // 100,000,000 ns.
  EXPECT_EQ(wait_milliseconds({5, 900'000'000}, {7, 0}), 1100u);
  EXPECT_EQ(wait_milliseconds({5, 0}, {4, 0}), 0u);
  EXPECT_EQ(wait_milliseconds({0, 0}, {0xFFFFFFFFull, 0}), platform::kWaitForever);
}

struct Named {
  std::string name;
};

TEST(JSThread, RunsJobsOnANamedThreadAndJoinsOnDrop) {
  auto spawned = spawn_job_thread<Named>("widget.validator", [] { return std::make_unique<Named>(); });
  ASSERT_EQ(spawned.index(), 0u);
  auto thread = std::move(std::get<0>(spawned));
  auto [done, wait] = OneShot<std::string>::make();
  auto sender = std::make_shared<OneShot<std::string>::Sender>(std::move(done));
  thread->post([sender](Named&) {
    char name[32] = {};
    pthread_getname_np(pthread_self(), name, sizeof name);
    sender->send(name);
  });
  // The system keeps 15 bytes of a name.
  EXPECT_EQ(wait.wait().value_or(""), "widget.validato");
  thread.reset();  // stops and joins
}

TEST(JSThread, DroppedFromItsOwnJobDoesNotDeadlock) {
  auto spawned = spawn_job_thread<Named>("widget.sandbox", [] { return std::make_unique<Named>(); });
  ASSERT_EQ(spawned.index(), 0u);
  // The job shares ownership of the holder, so the handle can be destroyed from inside the script
  // thread.
  auto holder = std::make_shared<std::unique_ptr<JSThread<Named>>>(std::move(std::get<0>(spawned)));
  // Taken before the post, because the job empties the holder; this reference keeps the queue
  // alive for the checks at the end.
  auto queue = (*holder)->queue();
  auto [done, wait] = OneShot<Signal>::make();
  auto sender = std::make_shared<OneShot<Signal>::Sender>(std::move(done));
  (*holder)->post([holder, sender](Named&) {
    holder->reset();  // stop requested; no join on its own thread
    sender->send(Signal{});
  });
  // The signal is sent while the stop job is still queued, so the test then spins until the loop
  // has marked the queue stopped. Only after that is a post sure to be refused.
  EXPECT_TRUE(wait.wait().has_value());
  while (!queue->stopped()) std::this_thread::yield();
  EXPECT_FALSE(queue->post([](Named&) {}));
}

TEST(JSThread, CreationFailureNamesTheThreadAndTheError) {
  platform::ThreadApi failing = platform::system_thread_api();
  // Fails without calling the start routine, so the start record stays with spawn_job_thread,
  // which deletes it.
  failing.create_thread = [](std::size_t, const char*, void (*)(void*), void*, platform::ThreadHandle*) {
    return EAGAIN;
  };
  auto* saved = platform::set_thread_api(&failing);
  auto spawned = spawn_job_thread<Named>("widget.sandbox", [] { return std::make_unique<Named>(); });
  // Put back before the first assertion, which may leave the test early and would leave the global
  // pointer aimed at a dead local.
  platform::set_thread_api(saved);
  ASSERT_EQ(spawned.index(), 1u);
  EXPECT_EQ(std::get<1>(spawned), "JSThread widget.sandbox: Resource temporarily unavailable (os error 11)");
}

}  // namespace
}  // namespace sandbox
