// Support for the engine's tests and tools, never linked into the helper:
// host hooks with settable answers, agents with fixed hash keys, and test
// realms made by realm creation.
#pragma once

#include <chrono>
#include <cstdint>
#include <deque>
#include <memory>
#include <optional>
#include <span>
#include <utility>
#include <vector>

#include "kelvo-safe/kelvo_vm/ecmascript/execution/agent.h"
#include "kelvo-safe/kelvo_vm/ecmascript/builtins/control_abstraction_objects/promise_objects/promise_abstract_operations/promise_jobs.h"
#include "kelvo-safe/kelvo_vm/ecmascript/execution/limits.h"

namespace kelvo::testkit {

// Fixed hash keys, so hashes and table layouts are reproducible.
void seed_fixed_hash_keys();

// Host hooks with settable answers and counters of the calls.
class TestHostHooks : public HostHooks {
 public:
  bool interrupt = false;
  std::optional<std::uint64_t> usage;
  int interrupt_calls = 0;
  int usage_calls = 0;
  bool should_interrupt() override {
    ++interrupt_calls;
    return interrupt;
  }
  std::optional<std::uint64_t> heap_usage() override {
    ++usage_calls;
    return usage;
  }
  // The local time zone's offset in seconds, and the questions asked.
  std::int32_t time_zone_offset = 0;
  int time_zone_calls = 0;
  std::int32_t local_time_zone_offset(std::int64_t) override {
    ++time_zone_calls;
    return time_zone_offset;
  }
  // The clock: the real one unless a test sets `now_ms`.
  std::optional<std::int64_t> now_ms;
  std::int64_t current_time_ms() override {
    if (now_ms) return *now_ms;
    auto since = std::chrono::system_clock::now().time_since_epoch();
    return std::chrono::duration_cast<std::chrono::milliseconds>(since).count();
  }
  // Promise jobs wait here until the test runs them (run_jobs) or drops
  // them; a test whose agent dies first clears them before.
  std::deque<PromiseJob> promise_jobs;
  void enqueue_promise_job(Agent&, PromiseJob job) override { promise_jobs.push_back(std::move(job)); }
  // Runs queued jobs first in, first out (those they queue too); answers
  // how many ran.
  std::size_t run_jobs(Agent& agent) {
    std::size_t n = 0;
    while (!promise_jobs.empty()) {
      PromiseJob job = std::move(promise_jobs.front());
      promise_jobs.pop_front();
      run_promise_job(agent, std::move(job));
      ++n;
    }
    return n;
  }
  // Counts the cleanup jobs and, running none, gives their globals back.
  int cleanup_jobs = 0;
  void enqueue_finalization_cleanup_job(Agent& agent, const FinalizationCleanupJob& job) override {
    ++cleanup_jobs;
    HostHooks::enqueue_finalization_cleanup_job(agent, job);
  }
  // The rejection tracker's calls, in order.
  std::vector<std::pair<Object, PromiseRejectionOperation>> rejections;
  void promise_rejection_tracker(Agent&, Object promise, PromiseRejectionOperation op) override {
    rejections.emplace_back(promise, op);
  }
};

// An agent with seeded hash keys, the given hooks and the native stack base
// recorded (the guard is never off in tests).
std::unique_ptr<Agent> make_test_agent(HostHooks* hooks = nullptr);

// A realm made by realm creation, with the handles of its intrinsic block:
// 98 ordinary objects, 3 primitive wrappers, 70 builtin functions, 1 array
// and its 4 root shapes. Realm creation's running context is popped again,
// so the caller enters the realm when it needs one running.
struct TestRealm {
  BaseIndex<RealmRecord> realm = BaseIndex<RealmRecord>::from_raw(0);
  std::uint32_t objects_base = 0;
  std::uint32_t primitive_objects_base = 0;
  std::uint32_t builtin_functions_base = 0;
  std::uint32_t array = 0;
  std::uint32_t shapes_base = 0;
};
TestRealm make_test_realm(Agent& agent);

// The realm's global environment (realm creation made it with the global object).
EnvironmentHandle make_test_global(Agent& agent, BaseIndex<RealmRecord> realm);

// Pushes an execution context of the realm / pops the running one.
void enter_realm(Agent& agent, BaseIndex<RealmRecord> realm);
void exit_realm(Agent& agent);

// Set data for tests, over the Set's own operations: a member added to the
// end of the list and indexed; a lookup that first rebuilds the index from
// the members when the collector flagged it.
void set_add_member(Heap& heap, BaseIndex<SetRecord> set, Value member);
bool set_has_member(Heap& heap, BaseIndex<SetRecord> set, Value member);
void rebuild_set_positions(Heap& heap, BaseIndex<SetRecord> set);
// The same for Map entries: a key set (or its value replaced), a lookup,
// and the rebuild of the key index.
void map_set_entry(Heap& heap, BaseIndex<MapRecord> map, Value key, Value value);
std::optional<Value> map_get_entry(Heap& heap, BaseIndex<MapRecord> map, Value key);
void rebuild_map_positions(Heap& heap, BaseIndex<MapRecord> map);

// Native behaviours for test functions.
Completion<Value> test_returns_undefined(Agent&, Value, ArgumentsList);

}  // namespace kelvo::testkit
