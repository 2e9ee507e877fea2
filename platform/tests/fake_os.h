// A platform table over a scripted fake system: handles are numbers handed
// out from 100 on, every close is recorded, and the pipe's transfers answer
// from a script. One fake per test (the table's entries are plain functions).
#pragma once

#include <atomic>
#include <cstdint>
#include <deque>
#include <mutex>
#include <vector>

#include "platform/os_api.h"

namespace platform::testing {

// The lambdas in table() capture nothing, so they find this state through current() each time they
// are called.
struct FakeOs {
  struct Step {
    bool ok = true;
    // Handed back even when ok is false, so a test can check that the count of a failed operation
    // is ignored.
    std::uint32_t transferred = 0;
    bool shutdown_during = false;  // the stream is shut down while the operation runs
  };
  PipeKind kind = PipeKind::client_byte;
  bool inheritance_ok = true;
  // Counts down with each event made; with 2, two events succeed and each later request fails.
  int events_before_failure = -1;  // -1: every event is made
  std::vector<OsHandle> closed;
  std::vector<OsHandle> set_events;
  std::vector<std::uint32_t> read_lengths, write_lengths;
  // Steps are taken from the front. With an empty queue a read succeeds with 0 bytes, the end of
  // the stream, and a write takes all the bytes offered.
  std::deque<Step> reads, writes;
  std::uint64_t counter = 0, frequency = 10'000'000;
  bool thread_times_ok = true;
  std::uint64_t thread_times = 0;
  TimeZoneReading zone;
  std::uint64_t system_time = kUnixEpochFileTime;
  std::vector<std::int32_t> random_statuses;  // answered in turn, then 0
  std::vector<std::uint32_t> random_lengths;
  // Rises by one for each event made, so a value still at 100 shows that none was.
  OsHandle next = 100;
  void (*on_shutdown_during)() = nullptr;

  // Returns a reference to the one shared pointer, so FakeOsScope can both read and replace it.
  static FakeOs*& current() {
    static FakeOs* fake = nullptr;
    return fake;
  }
  OsApi table() const;
};

// Makes the fake the table in use for its scope.
class FakeOsScope {
 public:
  explicit FakeOsScope(FakeOs& fake) : api_(fake.table()), saved_fake_(FakeOs::current()) {
    // The fake becomes current before its table is installed, so no entry can run against a null
    // or an outer fake.
    FakeOs::current() = &fake;
    saved_ = set_os_api(&api_);
  }
  ~FakeOsScope() {
    // Undone in the opposite order to the constructor. Both earlier values are put back, so scopes
    // may nest.
    set_os_api(saved_);
    FakeOs::current() = saved_fake_;
  }

 private:
  // A member because set_os_api receives its address, which has to stay valid for the whole scope.
  OsApi api_;
  FakeOs* saved_fake_;
  const OsApi* saved_ = nullptr;
};

inline OsApi FakeOs::table() const {
  OsApi api{};
  api.restrict_library_search = [] { return true; };
  api.reserved_handle = [](std::uint64_t v) { return v == 0 || v >= 0xFFFFFFFFFFFFFFFAull; };
  api.pipe_kind = [](OsHandle) { return current()->kind; };
  api.stop_inheritance = [](OsHandle) { return current()->inheritance_ok; };
  api.close_handle = [](OsHandle h) { current()->closed.push_back(h); };
  api.create_event = [](OsHandle* out) {
    FakeOs& f = *current();
    // The default of -1 passes both tests unchanged, so the countdown never starts.
    if (f.events_before_failure == 0) return false;
    if (f.events_before_failure > 0) --f.events_before_failure;
    *out = f.next++;
    return true;
  };
  api.set_event = [](OsHandle h) {
    current()->set_events.push_back(h);
    return true;
  };
  api.pipe_read = [](OsHandle, OsHandle, OsHandle, void*, std::uint32_t n, std::uint32_t* got) {
    FakeOs& f = *current();
    f.read_lengths.push_back(n);
    // Copied out before pop_front, which would leave a reference to the front element dangling.
    Step s = f.reads.empty() ? Step{} : f.reads.front();
    if (!f.reads.empty()) f.reads.pop_front();
    // Runs before the result is returned, so the stream meets a shutdown and a finished transfer
    // in the same call.
    if (s.shutdown_during && f.on_shutdown_during) f.on_shutdown_during();
    *got = s.transferred;
    return s.ok;
  };
  api.pipe_write = [](OsHandle, OsHandle, OsHandle, const void*, std::uint32_t n, std::uint32_t* put) {
    FakeOs& f = *current();
    f.write_lengths.push_back(n);
    Step s = f.writes.empty() ? Step{true, n, false} : f.writes.front();
    if (!f.writes.empty()) f.writes.pop_front();
    if (s.shutdown_during && f.on_shutdown_during) f.on_shutdown_during();
    *put = s.transferred;
    return s.ok;
  };
  api.counter = [] { return current()->counter; };
  api.counter_frequency = [] { return current()->frequency; };
  api.thread_times = [](std::uint64_t* t) {
    *t = current()->thread_times;
    return current()->thread_times_ok;
  };
  api.time_zone = [] { return current()->zone; };
  api.system_time = [] { return current()->system_time; };
  api.random = [](std::uint8_t*, std::uint32_t n) {
    FakeOs& f = *current();
    f.random_lengths.push_back(n);
    if (f.random_statuses.empty()) return std::int32_t{0};
    const std::int32_t s = f.random_statuses.front();
    f.random_statuses.erase(f.random_statuses.begin());
    return s;
  };
  return api;
}

}  // namespace platform::testing
