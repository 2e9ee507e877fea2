// An engine made by create_engine with a recording embedder, and scripts run
// in it as a host would run them (its record pushed for the run).
#pragma once

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "kelvo-safe/azu/azu_semantic/scoping.h"
#include "kelvo-safe/kelvo_embed/engine.h"
#include "kelvo-safe/kelvo_vm/ecmascript/builtins/fast_paths.h"
#include "kelvo-safe/kelvo_vm/ecmascript/execution/limits.h"
#include "kelvo-safe/kelvo_vm/ecmascript/scripts_and_modules/script.h"
#include "kelvo-safe/kelvo_vm/ecmascript/types/language/string.h"
#include "kelvo-safe/kelvo_vm/heap/gc_stress.h"
#include "kelvo-safe/kelvo_vm/testkit/gc_stress_switch.h"
#include "kelvo-safe/kelvo_vm/testkit/testkit.h"

namespace kelvo::embed_test {

// Answers set by the test, and what the host was asked.
struct EmbedderLog {
  bool interrupt = false;
  std::optional<std::uint64_t> usage;
  // Raised on each heap_usage call, so a test can tell which of two embedders was asked.
  int usage_calls = 0;
  std::int32_t offset = 0;
  std::vector<std::int64_t> offset_questions;
  // One entry per host call, in call order: the function id and its arguments.
  std::vector<std::pair<std::uint32_t, std::vector<HostValue>>> calls;
  // Returned for each host call until the test assigns another.
  HostResult result;
  // Runs inside heap_usage (a test's fatal stop, for instance).
  std::function<void()> on_usage;
  // Set by the embedder's destructor; still readable then, because the test shares ownership of
  // the log.
  bool destroyed = false;
};

// The engine owns the embedder while the test keeps the log, so answers can be changed between
// calls and the record read after the engine is gone.
class RecordingEmbedder final : public Embedder {
 public:
  explicit RecordingEmbedder(std::shared_ptr<EmbedderLog> log) : log_(std::move(log)) {}
  ~RecordingEmbedder() override { log_->destroyed = true; }
  HostResult call_host_function(std::uint32_t id, MeterVec<HostValue> arguments) override {
    std::vector<HostValue> copy;
    for (HostValue& v : arguments) copy.push_back(std::move(v));
    log_->calls.emplace_back(id, std::move(copy));
    return log_->result;
  }
  bool should_interrupt() override { return log_->interrupt; }
  std::int32_t local_time_zone_offset(std::int64_t utc_seconds) override {
    log_->offset_questions.push_back(utc_seconds);
    return log_->offset;
  }
  std::optional<std::uint64_t> heap_usage() override {
    ++log_->usage_calls;
    // Runs after the count and before the answer is read: a callback that throws leaves the call
    // counted, and one that sets usage changes this very answer.
    if (log_->on_usage) log_->on_usage();
    return log_->usage;
  }
  void run_host_callback(FunctionRef<void()> callback) override { callback(); }

 private:
  std::shared_ptr<EmbedderLog> log_;
};

// The hash keys belong to the calling thread and are seeded on each call; the name hash is seeded
// once per process. The flag has no lock, so the first call must finish before other threads call
// this.
inline void seed_process_keys() {
  testkit::seed_fixed_hash_keys();
  static bool seeded = false;
  if (!seeded) {
    azu::semantic::semantic_seed_name_hash(0x1234, 0x5678);
    seeded = true;
  }
}

class EmbedEngineTest : public ::testing::Test {
 protected:
  void SetUp() override { make_engine(0); }

  // A test may call this again for an engine with another limit. The old engine goes first, and
  // log then points to a fresh record, so references into the old one must not be kept.
  void make_engine(std::uint64_t heap_limit) {
    seed_process_keys();
    state_.reset();
    log = std::make_shared<EmbedderLog>();
    auto created = create_engine(heap_limit, 0, std::make_unique<RecordingEmbedder>(log));
    // The streamed std::get is evaluated only when the assertion fails, which is when the variant
    // holds the failure text.
    ASSERT_TRUE(std::holds_alternative<EngineState>(created)) << std::get<MeterString>(created).view();
    state_ = std::make_unique<EngineState>(std::move(std::get<EngineState>(created)));
    // Fixed seeds make random numbers repeat from run to run.
    agent_seed_random(agent(), 1, 2);
    if (testkit::gc_stress_tests()) agent_set_gc_stress(agent(), GcStressOptions{1, 0, true});
  }

  Agent& agent() { return *state_->agent(); }
  EngineState& state() { return *state_; }
  EmbedRecord& record() { return *state_->record(); }

  // Compiles and evaluates a script with the record pushed; a parse failure
  // fails the test.
  Completion<Value> run(const std::string& source) {
    // Hooks called while compiling or evaluating find this record on top. Promise jobs go to its
    // queue and stay there until run_jobs.
    EmbedScope scope(state_->record());
    agent_begin_outermost_run(agent());
    auto compiled = compile_script_executable(agent(), string_from_text(agent().heap, source), engine_realm(agent()));
    if (std::holds_alternative<azu::DiagList>(compiled)) {
      ADD_FAILURE() << "does not parse: " << source;
      // ADD_FAILURE does not leave the function, so a normal completion is returned to let the
      // caller go on.
      return Value::undefined();
    }
    return script_evaluation(agent(), std::get<ScriptHandle>(compiled));
  }
  // The script's value as text (ToString by the script itself).
  std::string text_of(const std::string& expression) {
    // The text is pasted between parentheses, so it must be a single expression. An array comes
    // back joined by commas: [1, 2] gives "1,2".
    Completion<Value> r = run("String(" + expression + ")");
    if (r.is_throw()) return "<threw>";
    return std::string(string_bytes(agent().heap, r.value()));
  }
  void run_jobs() {
    // Jobs need the record pushed as well: a job that settles another promise queues its follow-up
    // through the hooks, which would drop it on an empty stack.
    EmbedScope scope(state_->record());
    embed_run_jobs(agent(), record());
  }

  std::shared_ptr<EmbedderLog> log;
  std::unique_ptr<EngineState> state_;
};

}  // namespace kelvo::embed_test
