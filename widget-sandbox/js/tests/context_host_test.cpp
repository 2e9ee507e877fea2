// Host functions of a script context, calls into script by name, kept
// functions and promise jobs.
#include <limits>

#include "kelvo-safe/kelvo_meter/fatal.h"
#include "widget-sandbox/js/tests/context_fixture.h"

namespace sandbox::context_test {
namespace {

// Exercises the border between script and host: argument texts going out, results coming back,
// calls by name, kept functions and promise jobs run by hand. The recorder turns a host call into
// a line of text, so a test can compare what the script received with what the host saw. In a
// failure string the digit after "fail" tells a fatal outcome (1) from an ordinary one (0). Some
// tests swap in a new context on the same platform to get a heap limit or an empty function table.
// The deadline test moves the platform's clocks from inside host calls.
class HostFunctionTest : public ContextTest {
 protected:
  // Registers a closure that records its argument texts and answers `answer`.
  void register_recorder(const std::string& name, HostReturn answer = {}) {
    // The answer is captured by value, so each call of the function gives the same result.
    // Arguments are joined with a bar, so an empty text still shows: two empty arguments give "|".
    auto r = register_host_function(*context, name, make_host_closure([this, answer](std::vector<std::string>& a) {
      std::string line;
      for (std::size_t i = 0; i < a.size(); ++i) line += (i ? "|" : "") + a[i];
      calls.push_back(line);
      return answer;
    }));
    ASSERT_FALSE(r) << *r;
  }
  std::vector<std::string> calls;
};

TEST_F(HostFunctionTest, NamesAndTheTableLimit) {
  auto closure = [] { return make_host_closure([](std::vector<std::string>&) { return HostReturn{}; }); };
  const std::string identifier = "a host function's name must be an identifier of at most 64 characters";
  EXPECT_EQ(register_host_function(*context, "1abc", closure()), identifier);
  EXPECT_EQ(register_host_function(*context, "a-b", closure()), identifier);
  EXPECT_EQ(register_host_function(*context, "", closure()), identifier);
  // A name that is no identifier is refused before its closure is stored, so the list is still
  // empty after three attempts.
  EXPECT_EQ(context->control().closures.size(), 0u);
  EXPECT_FALSE(register_host_function(*context, "$_x9", closure()));
  std::string long_name(65, 'a');
  // 65 letters form a valid identifier, so this name gets past the first check and fails at a
  // later one, whose text is prefixed with the function's name.
  EXPECT_EQ(register_host_function(*context, long_name, closure()),
            "host function " + long_name + ": a host function name must be 1 to 64 bytes");
  // The refused registration used a list position but no table entry.
  EXPECT_EQ(context->control().closures.size(), 2u);
  EXPECT_EQ(eval("(d => [typeof $_x9, $_x9.name, d.writable, d.enumerable, d.configurable].join())"
                 "(Object.getOwnPropertyDescriptor(globalThis, '$_x9'))"),
            "ok text:function,$_x9,true,true,true");
  // With $_x9 already registered, f1 to f31 bring the table to 32 entries, which makes f32 the
  // first one refused. The list position lost to the long name does not count towards this limit.
  for (int i = 1; i < 32; ++i) EXPECT_FALSE(register_host_function(*context, "f" + std::to_string(i), closure())) << i;
  EXPECT_EQ(register_host_function(*context, "f32", closure()), "host function f32: more than 32 host functions");
  EXPECT_EQ(eval("typeof f31 + typeof f32"), "ok text:functionundefined");
}

TEST_F(HostFunctionTest, ArgumentTexts) {
  register_recorder("rec");
  EXPECT_EQ(eval("rec(42, -7, -0, NaN, -Infinity, 'a\\0b', undefined); rec(1.5, 1e21, 2 ** 60, new Uint8Array(2), {})"),
            "ok");
  ASSERT_EQ(calls.size(), 2u);
  // Negative zero loses its sign, a text ends at its first NUL ('a\0b' arrives as "a"), and
  // undefined becomes the empty text after the last bar.
  EXPECT_EQ(calls[0], "42|-7|0|nan|-inf|a|");
  // 2 ** 60 is written out in full while 1e21 keeps its exponent. The typed array and the plain
  // object both arrive as empty texts, hence the two closing bars.
  EXPECT_EQ(calls[1], "1.5|1e+21|1152921504606846976||");
}

TEST_F(HostFunctionTest, ResultKinds) {
  // Each case pairs a result kind, the first field of the answer, with what the script sees: 0
  // undefined, 1 null, 2 a string, 3 a number, 4 an ArrayBuffer, 5 a thrown RangeError. Bytes that
  // are not valid UTF-8 reach the script as U+FFFD, in strings and in error messages alike.
  struct Case {
    HostReturn answer;
    const char* expression;
    const char* expected;
  } cases[] = {
      {HostReturn{0, {}, 0, {}}, "typeof k()", "ok text:undefined"},
      {HostReturn{1, {}, 0, {}}, "k() === null", "ok"},
      {HostReturn{2, "t\xC3\xA9", 0, {}}, "k()", "ok text:t\xC3\xA9"},
      {HostReturn{2, "x\xFF", 0, {}}, "k()", "ok text:x\xEF\xBF\xBD"},
      {HostReturn{3, {}, 2.5, {}}, "k()", "ok number:2.500000"},
      {HostReturn{4, std::string("\x01\x02\x03", 3), 0, {}}, "(b => b.byteLength + ':' + new Uint8Array(b)[2])(k())",
       "ok text:3:3"},
      {HostReturn{5, "bad \xC3", 0, {}}, "try { k() } catch (e) { e.name + ': ' + e.message }",
       "ok text:RangeError: bad \xEF\xBF\xBD"},
  };
  int n = 0;
  for (const Case& c : cases) {
    // A new context per case keeps the earlier "k" out of the function table.
    context = make_context(0, platform);
    register_recorder("k", c.answer);
    EXPECT_EQ(eval(c.expression), c.expected) << n;
    ++n;
  }
}

TEST_F(HostFunctionTest, TerminationRequests) {
  // Kind 6 asks for the run to end, and the fourth field carries the message that the outcome
  // reports.
  register_recorder("t", HostReturn{6, {}, 0, std::string("m")});
  register_recorder("u");
  // The request stops the loop; later host calls of the run do not reach the host.
  EXPECT_EQ(eval("__x = 1; t(); u(); while (true) {}"), "fail 1: InternalError: host function failed: m");
  // The one recorded call is t; u was never reached.
  EXPECT_EQ(calls.size(), 1u);
  // The outcome was fatal, yet the context lives on and keeps what the script did before the
  // request: __x is still 1, so the sum is 2.
  EXPECT_EQ(eval("__x + 1"), "ok number:2.000000");
  // It wins over a throw, and the next outcome no longer sees it.
  EXPECT_EQ(eval("t(); throw new Error('later')"), "fail 1: InternalError: host function failed: m");
  EXPECT_EQ(eval("throw new Error('plain')"), "fail 0: Error: plain");
  // Without a message: out of memory.
  context = make_context(0, platform);
  register_recorder("t", HostReturn{6, {}, 0, std::nullopt});
  EXPECT_EQ(eval("t(); 1"), "fail 1: InternalError: out of memory");
  EXPECT_EQ(eval("1"), "ok number:1.000000");
}

TEST_F(HostFunctionTest, TextsOverTheHeapLimitEndTheRun) {
  context = make_context(32 << 20, platform);
  // One byte more than the whole 32 MiB limit, so the text cannot fit even in an empty heap.
  register_recorder("big", HostReturn{2, std::string((32 << 20) + 1, 'x'), 0, {}});
  EXPECT_EQ(eval("big(); 1"), "fail 1: InternalError: out of memory");
  register_recorder("rec");
  // Running out of memory ended that run and not the context: registering and calling still work.
  EXPECT_EQ(eval("rec('ok'); 2"), "ok number:2.000000");
}

TEST_F(HostFunctionTest, FatalStopInAHostCallKillsTheContext) {
  ASSERT_FALSE(register_host_function(*context, "p", make_host_closure([](std::vector<std::string>&) -> HostReturn {
    kelvo::fatal("boom");
  })));
  // Depth and meter slot are noted before the panic so that the checks below can tell that the
  // abandoned call left neither changed.
  std::size_t depth = kelvo::embed_stack_depth();
  kelvo::MeterSlot slot = kelvo::meter_current_slot();
  const std::string dead = "fail 1: InternalError: the engine panicked: boom";
  EXPECT_EQ(eval("p()"), dead);
  EXPECT_EQ(kelvo::embed_stack_depth(), depth);
  EXPECT_EQ(kelvo::meter_current_slot(), slot);
  // After a panic the context repeats the first failure instead of running anything. Calls by
  // name, registration, keeping a function and promise jobs fail as well.
  EXPECT_EQ(eval("1"), dead);
  EXPECT_EQ(describe(call_script_function(*context, "p", {})), dead);
  EXPECT_EQ(register_host_function(*context, "q", make_host_closure([](std::vector<std::string>&) { return HostReturn{}; })),
            "host function q: the engine panicked: boom");
  EXPECT_EQ(context->keep_global_function("p").first, KeepResult::Failed);
  // A dead context reports no pending jobs, so a loop that drains jobs while some are pending ends
  // at once.
  EXPECT_EQ(context->pending_promise_jobs(), 0u);
  EXPECT_EQ(describe(context->run_next_promise_job()), dead);
}

TEST_F(HostFunctionTest, ReentrantRunIsRefusedAndTheOuterRunGoesOn) {
  std::string inner;
  ScriptContext* self = context.get();
  ASSERT_FALSE(register_host_function(*context, "r", make_host_closure([&inner, self](std::vector<std::string>&) {
    // Both ways into script are refused while the outer run is active. The refusal comes back as
    // an outcome and is not thrown, so the closure can still return "back" to the waiting script.
    inner = describe(self->evaluate_source("1", false));
    inner += " / " + describe(self->call_script_function("r", {}));
    return HostReturn{2, "back", 0, {}};
  })));
  EXPECT_EQ(eval("r() + '!'"), "ok text:back!");
  EXPECT_EQ(inner,
            "fail 1: InternalError: the script context is already running / "
            "fail 1: InternalError: the script context is already running");
  EXPECT_TRUE(context->is_alive());
}

TEST_F(HostFunctionTest, CallsIntoScript) {
  ASSERT_EQ(eval("function add(a, b) { return a + '+' + b + ':' + (this === undefined); }"
                 "function count() { 'use strict'; return arguments.length; }"
                 "var notFn = 1; var prox = new Proxy(function () {}, {});"
                 "function thrower() { throw new TypeError('no'); } 0"),
            "ok number:0.000000");
  // add is a sloppy-mode function, so its this is the global object even when none is passed, and
  // the comparison with undefined gives false.
  EXPECT_EQ(describe(call_script_function(*context, "add", {"x", "\xC3\xA9"})), "ok text:x+\xC3\xA9:false");
  EXPECT_EQ(describe(call_script_function(*context, "nope", {})), "fail 0: nope is not a function");
  EXPECT_EQ(describe(call_script_function(*context, "notFn", {})), "fail 0: notFn is not a function");
  // A proxy around a function is refused too, although typeof calls it a function; the text is the
  // same as for a missing name.
  EXPECT_EQ(describe(call_script_function(*context, "prox", {})), "fail 0: prox is not a function");
  EXPECT_EQ(describe(call_script_function(*context, "thrower", {})), "fail 0: TypeError: no");
  // 64 arguments are the most a call may carry; the 65th, added below, gets the call refused as an
  // ordinary failure.
  std::vector<std::string> many(64, std::string(100, 'a'));
  EXPECT_EQ(describe(call_script_function(*context, "count", many)), "ok number:64.000000");
  many.push_back("b");
  EXPECT_EQ(describe(call_script_function(*context, "count", many)), "fail 0: more than 64 arguments to count");
}

TEST_F(HostFunctionTest, KeptFunctionsOutliveTheirGlobal) {
  ASSERT_EQ(eval("globalThis.__qwDispatch = function (m) { return 'got ' + m; }; var n = 3; 0"), "ok number:0.000000");
  EXPECT_EQ(context->keep_global_function("__qwDispatch").first, KeepResult::Kept);
  // A value that is no function and a missing name both give NotKept; Failed is for a lookup that
  // itself goes wrong, as with the getter below.
  EXPECT_EQ(context->keep_global_function("n").first, KeepResult::NotKept);
  EXPECT_EQ(context->keep_global_function("missing").first, KeepResult::NotKept);
  EXPECT_EQ(eval("delete globalThis.__qwDispatch; typeof __qwDispatch"), "ok text:undefined");
  // Enough garbage for collections (every safepoint collects in the stress build).
  std::string churn = "for (let i = 0; i < " + std::to_string(kelvo::testkit::gc_stress_tests() ? 20 : 20000) + "; i++) new Array(100); 0";
  EXPECT_EQ(eval(churn), "ok number:0.000000");
  // The global is gone and collections have had their chance, so this call succeeds only if the
  // kept reference holds the function alive and is found by its name.
  EXPECT_EQ(describe(call_script_function(*context, "__qwDispatch", {"e"})), "ok text:got e");
  // Keeping again replaces the kept function.
  ASSERT_EQ(eval("globalThis.__qwDispatch = () => 'second'; 0"), "ok number:0.000000");
  EXPECT_EQ(context->keep_global_function("__qwDispatch").first, KeepResult::Kept);
  EXPECT_EQ(describe(call_script_function(*context, "__qwDispatch", {})), "ok text:second");
  ASSERT_EQ(eval("Object.defineProperty(globalThis, 'g', { get() { throw new Error('getter'); } }); 0"),
            "ok number:0.000000");
  // Reading the property runs its getter, and the error thrown there comes back as the outcome
  // beside the result.
  auto [result, outcome] = context->keep_global_function("g");
  EXPECT_EQ(result, KeepResult::Failed);
  EXPECT_EQ(describe(outcome), "fail 0: Error: getter");
}

TEST_F(HostFunctionTest, PromiseJobsRunOneAtATime) {
  ASSERT_EQ(eval("globalThis.log = []; Promise.resolve().then(() => { log.push(1); Promise.resolve().then(() => log.push(3)); });"
                 "Promise.resolve().then(() => log.push(2)); 0"),
            "ok number:0.000000");
  EXPECT_EQ(context->pending_promise_jobs(), 2u);
  EXPECT_EQ(describe(context->run_next_promise_job()), "ok");
  // Still two: the first job left the queue and its callback queued a third behind the second (2 -
  // 1 + 1), which gives the order 1,2,3.
  EXPECT_EQ(context->pending_promise_jobs(), 2u);
  while (context->pending_promise_jobs() > 0) EXPECT_EQ(describe(context->run_next_promise_job()), "ok");
  EXPECT_EQ(eval("log.join()"), "ok text:1,2,3");
  // With an empty queue the call does nothing and reports plain success.
  EXPECT_EQ(describe(context->run_next_promise_job()), "ok");
  // A job that runs past the deadline ends as interrupted.
  ASSERT_EQ(eval("Promise.resolve().then(() => { for (;;) {} }); 0"), "ok number:0.000000");
  // The steady clock stands at 100, so a deadline of 99 has already passed when the job starts.
  context->control().run.wall_deadline = platform->steady - 1;
  EXPECT_EQ(describe(context->run_next_promise_job()), "fail 1: InternalError: interrupted");
}

}  // namespace
}  // namespace sandbox::context_test

namespace sandbox::context_test {
namespace {

// An infinite deadline is never reached, whatever the clock says.
constexpr double kNoDeadline = std::numeric_limits<double>::infinity();

TEST_F(ContextTest, AHostCallThatReturnsAfterTheDeadlineEndsTheRun) {
  ASSERT_FALSE(context->register_host_function("wait", make_host_closure([this](std::vector<std::string>&) {
    platform->steady += 10;  // the call waited on another thread past the deadline
    return HostReturn{};
  })));
  // Time another thread spent for the run, charged as the widget charges the
  // validator's: the CPU deadline comes down by it.
  ASSERT_FALSE(context->register_host_function("charge", make_host_closure([this](std::vector<std::string>&) {
    // The CPU clock stays at 5. A deadline of 5.5 drops to 4.5 and has passed; one of 6.5 drops to
    // 5.5 and has not.
    context->control().run.cpu_deadline -= 1;
    return HostReturn{};
  })));
  // A stop or a broken query limit moves the deadline to -infinity: the
  // engine's own next check ends the run, not the call.
  ASSERT_FALSE(context->register_host_function("stop", make_host_closure([this](std::vector<std::string>&) {
    context->control().run.cpu_deadline = -std::numeric_limits<double>::infinity();
    return HostReturn{};
  })));
  struct Case {
    const char* call;
    // Both are distances from the clocks at the start of the case. The first wait has its deadline
    // at 105 and returns at 110, so it ends the run; the second has 160 and returns at 120.
    double wall_ahead, cpu_ahead;
    bool ended;
  } cases[] = {
      {"wait", 5, kNoDeadline, true},
      {"wait", 50, kNoDeadline, false},
      {"charge", kNoDeadline, 0.5, true},
      {"charge", kNoDeadline, 1.5, false},
      {"stop", kNoDeadline, 1.5, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.call) + " " + std::to_string(c.wall_ahead) + " " + std::to_string(c.cpu_ahead));
    // The cases share one context, so the mark of an earlier case is cleared before its value is
    // checked again.
    context->control().run.deadline_hit = 0;
    context->control().run.wall_deadline = platform->steady + c.wall_ahead;
    context->control().run.cpu_deadline = platform->cpu + c.cpu_ahead;
    // The statement after the call runs only when the run goes on.
    const std::string source = "globalThis.after = 0; " + std::string(c.call) + "(); after = 1; 1";
    EXPECT_EQ(eval(source), c.ended ? "fail 1: InternalError: interrupted" : "ok number:1.000000");
    EXPECT_EQ(context->control().run.deadline_hit, c.ended ? 1 : 0);
    // The deadlines are lifted before after is read; a deadline already passed would interrupt
    // that evaluation too.
    context->control().run.wall_deadline = kNoDeadline;
    context->control().run.cpu_deadline = kNoDeadline;
    EXPECT_EQ(eval("after"), c.ended ? "ok number:0.000000" : "ok number:1.000000");
  }
}

}  // namespace
}  // namespace sandbox::context_test
