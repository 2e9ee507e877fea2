// Script contexts: direct evaluation, the run frame, deadlines, memory
// read-out and the outcome texts.
#include <algorithm>
#include <cmath>
#include <limits>

#include "kelvo-safe/kelvo_meter/fatal.h"
#include "kelvo-safe/kelvo_vm/ecmascript/execution/limits.h"
#include "widget-sandbox/js/tests/context_fixture.h"

namespace sandbox::context_test {
namespace {

TEST_F(ContextTest, ValuesBecomeOutcomes) {
  struct Case {
    const char* source;
    const char* expected;
  } cases[] = {
      {"1.5", "ok number:1.500000"},
      {"'a' + 'bc'", "ok text:abc"},
      {"'\\uD800'", "ok text:\xED\xA0\x80"},
      {"true", "ok"},
      {"null", "ok"},
      {"({a: 1})", "ok"},
      {"10n", "ok"},
      {"undefined", "ok"},
      {"throw {}", "fail 0: [object Object]"},
      {"throw ''", "fail 0: unknown error"},
      {"throw new TypeError('x')", "fail 0: TypeError: x"},
      {"let = ;", "fail 0: SyntaxError: "},
  };
  // Only the length of the expected text is compared, so a bare "ok" accepts any success, and
  // "fail 0: SyntaxError: " leaves the parser's own wording open.
  for (const Case& c : cases) {
    std::string got = eval(c.source);
    EXPECT_EQ(got.substr(0, std::string(c.expected).size()), c.expected) << c.source;
  }
  // State survives between evaluations.
  EXPECT_EQ(eval("var kept = 41; kept"), "ok number:41.000000");
  // Both evaluations run in the fixture's one context, so the global made by var is still there to
  // give 41 + 1.
  EXPECT_EQ(eval("kept + 1"), "ok number:42.000000");
}

TEST_F(ContextTest, InvalidUtf8IsRepairedByMaximalSubparts) {
  // C3 opens a two-byte sequence, but 28 cannot continue it. C3 alone becomes U+FFFD and the
  // parenthesis is kept as ordinary text.
  EXPECT_EQ(repair_source_text("a\xC3\x28"), "a\xEF\xBF\xBD(");
  EXPECT_EQ(repair_source_text("'\xE2\x82"), "'\xEF\xBF\xBD");  // one maximal subpart
  EXPECT_EQ(repair_source_text("ok \xE2\x82\xAC"), "ok \xE2\x82\xAC");
  // The repaired source is U+FFFD followed by an open parenthesis, so bad bytes outside a string
  // end as a script error. The 20 characters are exactly "fail 0: SyntaxError:".
  EXPECT_EQ(eval("\xC3\x28").substr(0, 20), "fail 0: SyntaxError:");
  EXPECT_EQ(eval("'\xE2\x82'"), "ok text:\xEF\xBF\xBD");
}

TEST_F(ContextTest, DatesReadThePlatformsWallClock) {
  EXPECT_EQ(eval("Date.now()"), "ok number:1700000000123.000000");
  EXPECT_EQ(eval("new Date().getTime()"), "ok number:1700000000123.000000");
  // One millisecond before the epoch checks that negative times keep their sign and round
  // downwards into 1969. Date.now is also called detached, so it must work without Date as its
  // receiver.
  platform->now_ms = -1;
  EXPECT_EQ(eval("var now = Date.now; now() + '|' + new Date().toISOString()"),
            "ok text:-1|1969-12-31T23:59:59.999Z");
  // Date called without new returns text, and its first 15 characters are the weekday and the
  // date.
  EXPECT_EQ(eval("Date().slice(0, 15)"), "ok text:Wed Dec 31 1969");
}

TEST_F(ContextTest, Modules) {
  // The second argument selects module evaluation. The awaited promise never settles, yet the run
  // reports success, and the statement after the await must not have run, which the next check
  // confirms.
  EXPECT_EQ(eval("await new Promise(() => {}); globalThis.never = 1;", true), "ok");
  EXPECT_EQ(eval("typeof never"), "ok text:undefined");
  EXPECT_EQ(eval("export const a = 1; globalThis.fromModule = a + 1;", true), "ok");
  EXPECT_EQ(eval("fromModule"), "ok number:2.000000");
  EXPECT_EQ(eval("import x from 'y';", true), "fail 0: TypeError: modules cannot be imported here");
  // This throw happens before any await, so the run itself still reports it, unlike the rejection
  // below.
  EXPECT_EQ(eval("throw new Error('m')", true), "fail 0: Error: m");
  // The rejection after an await settles in a later job: the run itself completes.
  EXPECT_EQ(eval("await Promise.reject(new RangeError('r'))", true), "ok");
  // Exactly one job is left: evaluation does not drain the queue, and the earlier modules added
  // nothing to it.
  EXPECT_EQ(context->pending_promise_jobs(), 1u);
  EXPECT_EQ(eval("export let = ;", true).substr(0, 20), "fail 0: SyntaxError:");
}

TEST_F(ContextTest, WallDeadlineInThePastInterruptsAndMarksTheHit) {
  // Without the collector's stress mode: the loop below runs past a few limits checks.
  context = std::move(std::get<std::unique_ptr<ScriptContext>>(create_script_context(0, platform)));
  // The deadline has already passed when the run starts, so the endless loop is stopped by a
  // limits check and not by waiting.
  context->control().run.wall_deadline = platform->steady - 1;
  EXPECT_EQ(eval("while (true) {}"), "fail 1: InternalError: interrupted");
  EXPECT_EQ(context->control().run.deadline_hit, 1);
  // Deadlines at infinity never fire and the CPU clock is not read.
  context->control().run.wall_deadline = std::numeric_limits<double>::infinity();
  // The mark and the counters are cleared by hand so that the checks below see only what the next
  // run does.
  context->control().run.deadline_hit = 0;
  platform->cpu_reads = 0;
  platform->steady_reads = 0;
  // The sum of 0 to 2999 is 2999 * 3000 / 2 = 4498500. The loop must be long enough to reach a
  // limits check, or the zero count of CPU readings would prove nothing.
  EXPECT_EQ(eval("let n = 0; for (let i = 0; i < 3000; i++) n += i; n"), "ok number:4498500.000000");
  EXPECT_GT(platform->steady_reads, 0);
  EXPECT_EQ(platform->cpu_reads, 0);
  EXPECT_EQ(context->control().run.deadline_hit, 0);
  // A CPU deadline passed is read and fires.
  context->control().run.cpu_deadline = platform->cpu - 0.5;
  EXPECT_EQ(eval("while (true) {}"), "fail 1: InternalError: interrupted");
  EXPECT_GT(platform->cpu_reads, 0);
  EXPECT_EQ(context->control().run.deadline_hit, 1);
}

// Clocks for the CPU deadline: every steady reading moves time on by a tick;
// the CPU clock either runs at half the steady rate (as a real thread's can
// at most keep up with it) or jumps a millisecond per reading while the
// steady clock stands (a stepped test clock).
class TickingPlatform final : public HostPlatform {
 public:
  bool stepped = false;
  // Both modes start at a CPU time of 5.0; the start values are kept so that CPU time can be
  // derived from the steady clock.
  double t = 100.0, cpu = 5.0, cpu_at_start = 5.0, t_at_start = 100.0;
  int cpu_reads = 0, steady_reads = 0;
  double thread_cpu_seconds() override {
    ++cpu_reads;
    if (stepped) return cpu += 1e-3;
    return cpu_at_start + 0.5 * (t - t_at_start);
  }
  // Lets the test look at the CPU time without counting a reading or, in stepped mode, moving the
  // clock on.
  double cpu_now() const { return stepped ? cpu : cpu_at_start + 0.5 * (t - t_at_start); }
  std::int32_t time_zone_offset(std::int64_t) override { return 0; }
  void random(std::uint8_t* buffer, std::uint64_t length) override { std::fill(buffer, buffer + length, 7); }
  double steady_seconds() override {
    ++steady_reads;
    if (!stepped) t += 1e-4;
    return t;
  }
};

TEST(ContextCpuDeadline, FiresAtTheFirstCheckPastItWithFewClockReadings) {
  for (const bool stepped : {false, true}) {
    auto platform = std::make_shared<TickingPlatform>();
    platform->stepped = stepped;
    auto created = create_script_context(0, platform);
    ASSERT_TRUE(std::holds_alternative<std::unique_ptr<ScriptContext>>(created));
    auto context = std::move(std::get<std::unique_ptr<ScriptContext>>(created));
    // The budget is 0.05 s. A steady tick of 1e-4 adds 0.5e-4 of CPU time, so about 1,000 ticks
    // use it up; in stepped mode about 50 CPU readings do.
    const double deadline = platform->cpu_now() + 0.05;
    context->control().run.cpu_deadline = deadline;
    EXPECT_EQ(describe(context->evaluate_source("while (true) {}", false)), "fail 1: InternalError: interrupted")
        << stepped;
    EXPECT_EQ(context->control().run.deadline_hit, 1);
    // Past the deadline by at most what one check interval adds.
    EXPECT_GT(platform->cpu_now(), deadline);
    // The allowed overshoot is one step of the CPU clock in the mode under test, plus 1e-9 for
    // rounding in the summed doubles.
    EXPECT_LE(platform->cpu_now(), deadline + (stepped ? 1e-3 : 0.5e-4) + 1e-9) << stepped;
    if (!stepped) {
      // About 1,000 questions, and the CPU clock read in only a few of them.
      EXPECT_GT(platform->steady_reads, 900);
      // While CPU time cannot outrun steady time, a reading with 0.05 s left need not be repeated
      // until that much steady time has gone by. The stepped clock breaks that relation, so the
      // ratio is not checked there.
      EXPECT_LT(platform->cpu_reads * 10, platform->steady_reads);
    }
  }
}

TEST_F(ContextTest, ParseOfAnInterruptedRunIsInterrupted) {
  context->control().run.wall_deadline = platform->steady - 1;
  // The source is about 400 KB, 200,000 elements of two characters each, and has no loop whose
  // checks could notice the deadline.
  std::string big = "var a = [";
  for (int i = 0; i < 200000; ++i) big += "1,";
  big += "];";
  EXPECT_EQ(eval(big), "fail 1: InternalError: interrupted");
  // An interruption leaves the context usable: with the deadline lifted, the same context
  // evaluates again.
  context->control().run.wall_deadline = std::numeric_limits<double>::infinity();
  EXPECT_EQ(eval("1"), "ok number:1.000000");
}

TEST_F(ContextTest, FatalStopKillsOnlyItsContext) {
  // Taken before the stop, because leaving the engine this way must still restore the thread's
  // nesting depth and current slot.
  std::size_t depth = kelvo::embed_stack_depth();
  kelvo::MeterSlot slot = kelvo::meter_current_slot();
  // Building a date from local fields asks the platform for the zone offset, so the stop is raised
  // inside a host callback with the engine still on the stack.
  platform->on_offset = [] { kelvo::fatal("boom"); };
  EXPECT_EQ(eval("new Date(2020, 0, 1).getTime()"), "fail 1: InternalError: the engine panicked: boom");
  EXPECT_FALSE(context->is_alive());
  EXPECT_EQ(kelvo::embed_stack_depth(), depth);
  EXPECT_EQ(kelvo::meter_current_slot(), slot);
  EXPECT_EQ(kelvo::fatal_boundary_depth(), 0);
  // With the callback gone, the failures below can only come from the dead context, which repeats
  // its first text for scripts and modules alike.
  platform->on_offset = nullptr;
  EXPECT_EQ(eval("1"), "fail 1: InternalError: the engine panicked: boom");
  EXPECT_EQ(eval("1", true), "fail 1: InternalError: the engine panicked: boom");
  EXPECT_EQ(script_context_memory_usage(*context), 0u);
  // Another context of the thread is untouched.
  auto other = make_context(0, platform);
  EXPECT_EQ(describe(other->evaluate_source("2", false)), "ok number:2.000000");
}

TEST_F(ContextTest, MemoryUsageIsTheSlotsCount) {
  ASSERT_NE(context->slot(), 0u);
  std::uint64_t before = script_context_memory_usage(*context);
  EXPECT_GT(before, 0u);
  EXPECT_EQ(before, static_cast<std::uint64_t>(kelvo::meter_counter(context->slot())));
  // The global keeps the array reachable until usage is read, and the trailing 0 keeps the array
  // from being the result.
  EXPECT_EQ(eval("globalThis.big = new Array(100000).fill(1.5); 0"), "ok number:0.000000");
  EXPECT_GT(script_context_memory_usage(*context), before + 100000);
}

TEST(ContextSlots, WithEverySlotTakenTheContextRunsOnSlotZero) {
  // Holding the references keeps the slots occupied, so this vector has to outlive the context
  // made below. Slot 0 is the answer when none is free.
  std::vector<kelvo::MeterSlotRef> taken;
  for (;;) {
    kelvo::MeterSlotRef s = kelvo::meter_acquire_slot();
    if (s.slot() == 0) break;
    taken.push_back(std::move(s));
  }
  auto platform = std::make_shared<TestPlatform>();
  auto context = make_context(0, platform);
  ASSERT_TRUE(context);
  EXPECT_EQ(context->slot(), 0u);
  std::uint64_t usage = script_context_memory_usage(*context);
  EXPECT_GT(usage, 0u);
  // Slot 0 is no count of this context's own, so the usage has to equal what its agent reports.
  EXPECT_EQ(usage, kelvo::agent_memory_in_use(*context->agent()));
  EXPECT_EQ(describe(context->evaluate_source("6 * 7", false)), "ok number:42.000000");
}

TEST(ContextSlots, TheSlotIsChargedAndGivenBackWithTheContext) {
  auto platform = std::make_shared<TestPlatform>();
  // Declared outside the block because the counter is read after the context is gone.
  kelvo::MeterSlot slot = 0;
  {
    auto context = make_context(0, platform);
    slot = context->slot();
    ASSERT_NE(slot, 0u);
    EXPECT_GT(kelvo::meter_counter(slot), 0);
    // The slot is charged while the context is created, but must not stay the thread's current one
    // afterwards.
    EXPECT_EQ(kelvo::meter_current_slot(), 0u);
  }
  EXPECT_EQ(kelvo::meter_counter(slot), 0);
}

TEST(ContextOutcome, TheTableOfTexts) {
  ContextControl control;
  // The limit is given per row, but control is shared by all of them, so the order of the rows
  // matters once a request is pending.
  auto out = [&](std::uint64_t limit, RunOutcome o) { return describe(script_context_outcome(control, limit, std::move(o))); };
  EXPECT_EQ(out(0, RunOutcome{0, "E: m", {}, {}}), "fail 0: E: m");
  EXPECT_EQ(out(0, RunOutcome{0, "", {}, {}}), "fail 0: unknown error");
  EXPECT_EQ(out(0, RunOutcome{1, "f", {}, {}}), "fail 0: f is not a function");
  EXPECT_EQ(out(0, RunOutcome{2, "", {}, {}}), "fail 1: InternalError: interrupted");
  EXPECT_EQ(out(0, RunOutcome{3, "", {}, {}}), "fail 1: InternalError: out of memory");
  EXPECT_EQ(out(0, RunOutcome{4, "dead", {}, {}}), "fail 1: InternalError: dead");
  EXPECT_EQ(out(0, RunOutcome{5, "refused", {}, {}}), "fail 1: InternalError: refused");
  // Ten characters exceed a limit of 8, a limit of exactly 10 still admits them, and 0 means no
  // limit.
  EXPECT_EQ(out(8, RunOutcome::of_value(kelvo::HostValue::text("0123456789"))), "fail 1: InternalError: out of memory");
  EXPECT_EQ(out(0, RunOutcome::of_value(kelvo::HostValue::text("0123456789"))), "ok text:0123456789");
  EXPECT_EQ(out(10, RunOutcome::of_value(kelvo::HostValue::text("0123456789"))), "ok text:0123456789");
  // A failure text over the limit is refused like a string result.
  EXPECT_EQ(out(8, RunOutcome{0, "Error: 0123456789", {}, {}}), "fail 1: InternalError: out of memory");
  EXPECT_EQ(out(0, RunOutcome::of_value(kelvo::HostValue::of_number(-0.0))), "ok number:-0.000000");

  // A pending request wins over the outcome and is consumed by it.
  control.message = "host function failed: m";
  control.run.interrupt_reason = 2;
  EXPECT_EQ(out(0, RunOutcome{0, "Error: thrown", {}, {}}), "fail 1: InternalError: host function failed: m");
  // Only the reason is cleared and the message stays, so the reason alone decides whether a
  // request is pending. The next row therefore gets its own outcome again.
  EXPECT_EQ(control.run.interrupt_reason, 0);
  EXPECT_EQ(control.message, "host function failed: m");
  EXPECT_EQ(out(0, RunOutcome{0, "Error: thrown", {}, {}}), "fail 0: Error: thrown");
  // Reason 1 overrides even a successful value, and the message left from before does not show.
  control.run.interrupt_reason = 1;
  EXPECT_EQ(out(0, RunOutcome::of_value(kelvo::HostValue::of_number(1))), "fail 1: InternalError: out of memory");
  EXPECT_EQ(out(0, RunOutcome::of_value(kelvo::HostValue::of_number(1))), "ok number:1.000000");

  EXPECT_EQ(engine_failure_text(RunOutcome{2, "", {}, {}}), "InternalError: interrupted");
  EXPECT_EQ(engine_failure_text(RunOutcome{3, "", {}, {}}), "InternalError: out of memory");
  // A kind without a text of its own, such as 9, falls back to the out of memory text.
  EXPECT_EQ(engine_failure_text(RunOutcome{9, "", {}, {}}), "InternalError: out of memory");
  // Here the text of kind 5 comes back bare, while script_context_outcome puts "InternalError: "
  // in front of it.
  EXPECT_EQ(engine_failure_text(RunOutcome{5, "t", {}, {}}), "t");
}

TEST(ContextLimits, HeapLimitEndsTheRunAsOutOfMemory) {
  // Without the collector's stress mode: the heap grows to the limit.
  auto created = create_script_context(16 << 20, std::make_shared<TestPlatform>());
  ASSERT_TRUE(std::holds_alternative<std::unique_ptr<ScriptContext>>(created));
  // This is a reference into created, which must stay alive as long as the context is used.
  auto& context = std::get<std::unique_ptr<ScriptContext>>(created);
  EXPECT_EQ(describe(context->evaluate_source("let a = []; for (;;) a.push(new Array(1000).fill(1));", false)),
            "fail 1: InternalError: out of memory");
  // Reaching the limit ends the run but not the context.
  EXPECT_EQ(describe(context->evaluate_source("'still' + ' alive'", false)), "ok text:still alive");
}

}  // namespace
}  // namespace sandbox::context_test
