// A script context over a platform whose clocks and time zone the test sets.
#pragma once

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>

#include "kelvo-safe/kelvo_vm/heap/gc_stress.h"
#include "kelvo-safe/kelvo_vm/testkit/gc_stress_switch.h"
#include "widget-sandbox/js/context.h"

namespace sandbox::context_test {

// Gives script-context tests a platform they can steer and a way to compare outcomes as plain
// strings. The clocks stand still until a test assigns them, which makes deadlines exact and
// repeatable. The fixture shares one platform object with the context it builds, so a changed
// field is seen by a context that already exists. Evaluation passes through the one-line outcome
// form, so a check is a single string comparison.
class TestPlatform final : public HostPlatform {
 public:
  double steady = 100.0;
  double cpu = 5.0;
  int steady_reads = 0;
  int cpu_reads = 0;
  std::int32_t offset = 0;
  std::int64_t now_ms = 1'700'000'000'123;
  // Runs inside the time-zone question (a test's fatal stop, for instance).
  std::function<void()> on_offset;

  double thread_cpu_seconds() override {
    ++cpu_reads;
    return cpu;
  }
  std::int32_t time_zone_offset(std::int64_t) override {
    if (on_offset) on_offset();
    return offset;
  }
  void random(std::uint8_t* buffer, std::uint64_t length) override {
    // A fixed pattern that starts 11, 48, 85 and wraps at 256: byte 7 is 270 - 256 = 14.
    for (std::uint64_t i = 0; i < length; ++i) buffer[i] = static_cast<std::uint8_t>(i * 37 + 11);
  }
  double steady_seconds() override {
    ++steady_reads;
    return steady;
  }
  std::int64_t system_time_ms() override { return now_ms; }
};

inline std::unique_ptr<ScriptContext> make_context(std::uint64_t heap_limit, std::shared_ptr<TestPlatform> platform) {
  auto created = create_script_context(heap_limit, std::move(platform));
  if (auto* failed = std::get_if<std::string>(&created)) {
    // This marks the test as failed but does not leave the function, hence the null return.
    ADD_FAILURE() << *failed;
    return nullptr;
  }
  auto context = std::move(std::get<std::unique_ptr<ScriptContext>>(created));
  if (kelvo::testkit::gc_stress_tests()) kelvo::agent_set_gc_stress(*context->agent(), kelvo::GcStressOptions{1, 0, true});
  return context;
}

// An outcome as one line: "ok", "ok text:T", "ok number:N" or "fail F: T".
inline std::string describe(const ScriptOutcome& o) {
  if (o.kind == 0) return o.text ? "ok text:" + *o.text : "ok";
  if (o.kind == 1) return "ok number:" + std::to_string(o.number);
  return std::string("fail ") + (o.fatal ? "1" : "0") + ": " + o.text.value_or("");
}

class ContextTest : public ::testing::Test {
 protected:
  void SetUp() override { context = make_context(0, platform); }
  std::string eval(std::string_view source, bool as_module = false) {
    return describe(context->evaluate_source(source, as_module));
  }

  // Declared before the context, so it is built before SetUp needs it and destroyed after the
  // context.
  std::shared_ptr<TestPlatform> platform = std::make_shared<TestPlatform>();
  std::unique_ptr<ScriptContext> context;
};

}  // namespace sandbox::context_test
