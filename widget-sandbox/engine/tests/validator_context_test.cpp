// The validator context on its own thread: the boot, the glue calls, the
// failure slot, the node count, the CPU observer and the run deadline.
#include <gtest/gtest.h>

#include <future>
#include <limits>
#include <thread>

#include "widget-sandbox/engine/tests/engine_fixture.h"
#include "widget-sandbox/engine/validator_context.h"

namespace sandbox::engine_test {
namespace {

// The boot cases expect no mismatch for this stamp although its version, sample-1, differs from
// the glue's 0.6.5: protocol, profile and sdk are all 1 on both sides. The closing newline ends
// the stamp's line, so the body starts on the second one.
const std::string kStampLine = "/* widget-sandbox version=sample-1 protocol=1 profile=1 sdk=1 */\n";

// A validator bundle: the stamp line and the given body.
std::string bundle(std::string_view body) { return kStampLine + std::string(body); }

// Owns one validator thread for the length of a test and gathers what it reports. Diagnostics are
// written by the callback and read by the test, possibly on different threads, so both sides take
// the lock.
struct ValidatorRig {
  std::shared_ptr<TestPlatform> platform = std::make_shared<TestPlatform>();
  ValidatorHandle handle;
  std::mutex lock;
  std::vector<std::string> diagnostics;

  ValidatorRig() {
    // EXPECT is used because gtest's ASSERT macros return from the function, which a constructor
    // does not allow.
    auto spawned = spawn_validator_thread();
    EXPECT_EQ(spawned.index(), 0u);
    handle.thread = std::move(std::get<0>(spawned));
  }
  // The thread must stop before the members go: the diagnostic callback holds a bare pointer to
  // this rig, and the list and lock, declared last, are destroyed first. One test shuts the thread
  // down itself, so this can be the second call on the same handle.
  ~ValidatorRig() { validator_thread_shutdown(handle); }

  // "" when booted, else the failure text.
  std::string boot(std::string validator, std::string sandbox = samples::bundles_sandbox_bundle_js,
                   std::string renderer = "") {
    // Stamps takes the sandbox bundle first and the validator second, the reverse of this
    // function's parameters.
    auto stamps = std::make_shared<const Stamps>(Stamps{std::move(sandbox), std::move(validator), std::move(renderer)});
    // Three results are possible: an empty string for success, a text for a failed boot, and no
    // value when no answer came. The last becomes "(dropped)", so it cannot pass for success.
    std::optional<std::string> booted =
        validator_boot(handle, validator_context_boot(), "dark", platform, stamps, [this](std::string k, std::string m) {
          std::lock_guard<std::mutex> g(lock);
          diagnostics.push_back(k + " | " + m);
        });
    EXPECT_TRUE(booted.has_value());
    return booted.value_or("(dropped)");
  }
  std::string call(std::string_view function, std::vector<std::string> args = {}) {
    return validator_invoke(handle, function, std::move(args));
  }
  // Returns a copy, so the caller can examine it without holding the lock.
  std::vector<std::string> diags() {
    std::lock_guard<std::mutex> g(lock);
    return diagnostics;
  }
};

// Pins the length of the glue text, so an edit that adds or removes a byte fails here until the
// number is changed too.
TEST(ValidatorContext, TheGlueIs792Bytes) { EXPECT_EQ(kValidatorGlue.size(), 792u); }

TEST(ValidatorContext, BootOutcomes) {
  // Starts with a comma because it follows both forms of the message, the missing stamp and the
  // differing one.
  const std::string mismatch_tail =
      ", this glue is widget-sandbox 0.6.5 (protocol 1, profile 1, sdk 1): the bundles and the glue must come from one "
      "release (rebuild the bundles from the release that built this helper)";
  // A stamp mismatch is only a diagnostic: those rows still expect a booted validator. The rows
  // that fail are the ones where a script throws, in the bundle itself or in the glue. The last
  // row provokes the latter with a setter that throws when the glue assigns __v_validateAnim.
  const struct {
    const char* name;
    std::string validator;
    std::string sandbox;
    std::string renderer;
    std::string outcome;  // "" booted; else the start of the failure text
    std::vector<std::string> diagnostics;
  } cases[] = {
      {"the sample, no renderer bundle", samples::bundles_validator_bundle_js, samples::bundles_sandbox_bundle_js, "",
       "", {}},
      {"a renderer bundle without a stamp", samples::bundles_validator_bundle_js, samples::bundles_sandbox_bundle_js,
       "var r;", "", {"bundle-mismatch | renderer-bundle.js has no version stamp" + mismatch_tail}},
      {"a sandbox bundle from another release", samples::bundles_validator_bundle_js,
       "/* widget-sandbox version=x protocol=2 profile=1 sdk=1 */", "", "",
       {"bundle-mismatch | sandbox-bundle.js is widget-sandbox x (protocol 2, profile 1, sdk 1)" + mismatch_tail}},
      {"a bundle that throws", bundle("throw new Error('boom');"), samples::bundles_sandbox_bundle_js, "",
       "Error: boom", {}},
      {"a bundle without __qwValidator", bundle("var nothing = 1;"), samples::bundles_sandbox_bundle_js, "",
       "ReferenceError", {}},
      {"a glue that cannot define its functions",
       bundle("Object.defineProperty(globalThis, '__v_validateAnim', { set() { throw new Error('glue refused'); } });"),
       samples::bundles_sandbox_bundle_js, "", "Error: glue refused", {}},
  };
  for (const auto& c : cases) {
    // A new rig for each row gives it a fresh thread and an empty list of diagnostics.
    ValidatorRig rig;
    const std::string outcome = rig.boot(c.validator, c.sandbox, c.renderer);
    // Success needs its own exact comparison. Every string starts with "", so the prefix check
    // below would accept any failure text for these rows.
    if (c.outcome.empty())
      EXPECT_EQ(outcome, "") << c.name;
    else
      EXPECT_EQ(outcome.rfind(c.outcome, 0), 0u) << c.name << ": " << outcome;
    EXPECT_EQ(rig.diags(), c.diagnostics) << c.name;
  }
}

TEST(ValidatorContext, AfterABundleMismatchEveryRequestIsAValidatorError) {
  ValidatorRig rig;
  // The boot reports success despite the mismatch; the effect shows only in the requests that
  // follow.
  ASSERT_EQ(rig.boot(samples::bundles_validator_bundle_js, "no stamp"), "");
  EXPECT_EQ(rig.call("__v_processOps", {"[]"}), "");
  const std::vector<std::string> d = rig.diags();
  ASSERT_EQ(d.size(), 2u);
  EXPECT_EQ(d[0].rfind("bundle-mismatch | sandbox-bundle.js has no version stamp", 0), 0u);
  EXPECT_EQ(d[1].rfind("validator-error | __v_processOps: ", 0), 0u) << d[1];
  // The error stays a diagnostic and does not count as the widget's failure. The thread still
  // answers, so the count is a real 0, not the missing value a stopped thread gives.
  EXPECT_FALSE(rig.handle.failure->get().has_value());
  EXPECT_EQ(validator_node_count(rig.handle), 0u);
}

TEST(ValidatorContext, TheSampleValidatorAnswersThroughTheGlue) {
  ValidatorRig rig;
  ASSERT_EQ(rig.boot(samples::bundles_validator_bundle_js), "");
  EXPECT_EQ(rig.call("__v_setPolicy", {"strict"}), "");
  EXPECT_EQ(rig.call("__v_setTheme", {"{}"}), "[]");
  EXPECT_EQ(rig.call("__v_markLoaded"), "");
  // Entries 0 (the unknown op) and 2 (the number 7) are dropped, and the other two keep their
  // order. One element and one text make the count 2.
  EXPECT_EQ(rig.call("__v_processOps", {R"([{"op":"bogus"},{"op":"el","id":4,"tag":"p"},7,{"op":"text","id":5}])"}),
            R"([{"op":"el","id":4,"tag":"p"},{"op":"text","id":5}])");
  EXPECT_EQ(validator_node_count(rig.handle), 2u);
  // Id 6 was never created, yet its removal is passed on, and the count still reads 0 after three
  // removals from 2.
  EXPECT_EQ(rig.call("__v_processOps", {R"([{"op":"rm","id":4},{"op":"rm","id":5},{"op":"rm","id":6}])"}),
            R"([{"op":"rm","id":4},{"op":"rm","id":5},{"op":"rm","id":6}])");
  EXPECT_EQ(validator_node_count(rig.handle), 0u);
  // The number 3 is dropped without a diagnostic. touchstart stays in the answer although it is
  // also reported as listen-never.
  EXPECT_EQ(rig.call("__v_validateListen", {R"(["click",3,"touchstart"])"}), R"(["click","touchstart"])");
  EXPECT_EQ(rig.call("__v_validateAnim", {"{}"}), "[]");
  EXPECT_EQ(rig.call("__v_rewriteMediaQuery", {"(min-width: 1px)"}), "(min-width: 1px)");
  // The text is not valid JSON, so parsing throws; the caller sees only "" and the reason goes to
  // the diagnostics.
  EXPECT_EQ(rig.call("__v_processOps", {"[1"}), "");
  // What it drops, and a listened type that never comes, are named.
  const std::vector<std::string> d = rig.diags();
  ASSERT_EQ(d.size(), 4u);
  EXPECT_EQ(d[0].rfind("ignored-op | the markup's batch, operation 0: unknown op \"bogus\"", 0), 0u) << d[0];
  EXPECT_EQ(d[1], "ignored-op | the markup's batch, operation 2 is a number, not an operation object: it is dropped");
  EXPECT_EQ(d[2], "listen-never | touchstart");
  EXPECT_EQ(d[3].rfind("validator-error | __v_processOps: SyntaxError", 0), 0u) << d[3];
  // A failing function leaves nothing in the failure slot.
  EXPECT_FALSE(rig.handle.failure->get().has_value());
}

TEST(ValidatorContext, ResultsBecomeText) {
  ValidatorRig rig;
  // The indirect eval runs the argument as a global script, so each row below chooses the
  // JavaScript value that the function returns to the glue.
  ASSERT_EQ(rig.boot(bundle("globalThis.__qwValidator = { create() {}, validateQuery(j) { return (0, eval)(j); } };")),
            "");
  const struct {
    const char* script;
    const char* answer;
  } cases[] = {{"'text'", "text"}, {"2.5", "2.5"}, {"1e21", "1e+21"}, {"({a: 1})", ""}, {"null", ""}, {"true", ""}};
  // Strings pass unchanged and numbers take JavaScript's own notation, so 1e21 becomes "1e+21".
  // Objects, null and booleans become "", which looks the same as a failed call; only the
  // diagnostics tell them apart.
  for (const auto& c : cases) EXPECT_EQ(rig.call("__v_validateQuery", {c.script}), c.answer) << c.script;
  // A bundle without setPolicy answers "" and reports nothing; an unknown name is an error.
  EXPECT_EQ(rig.call("__v_setPolicy", {"strict"}), "");
  // Checked before the unknown name is called, so the single diagnostic expected afterwards must
  // come from that call.
  EXPECT_TRUE(rig.diags().empty());
  EXPECT_EQ(rig.call("__v_nothing"), "");
  EXPECT_EQ(rig.diags(), std::vector<std::string>{"validator-error | __v_nothing: __v_nothing is not a function"});
}

TEST(ValidatorContext, TheFailureSlotKeepsTheFirstLimitMessage) {
  ValidatorRig rig;
  ASSERT_EQ(rig.boot(bundle("globalThis.__qwValidator = { create() {}, processOps(j) { (0, eval)(j); return '[]'; } };")),
            "");
  // Only the 'limit' kind reaches the slot, and 'b' does not replace 'a'. All three calls still
  // appear as diagnostics, in order.
  EXPECT_EQ(rig.call("__v_processOps", {"__diag('info', 'x'); __diag('limit', 'a'); __diag('limit', 'b')"}), "[]");
  EXPECT_EQ(rig.handle.failure->get(), std::optional<std::string>("a"));
  EXPECT_EQ(rig.diags(), (std::vector<std::string>{"info | x", "limit | a", "limit | b"}));

  // The first rig's slot is already taken, so this half needs its own. A limit without a message
  // stores an empty string, and that counts as filled: 'later' must not replace it. Missing
  // arguments turn into empty text, so __diag() is reported as " | ".
  ValidatorRig empty;
  ASSERT_EQ(empty.boot(bundle("globalThis.__qwValidator = { create() {}, processOps() { __diag('limit'); __diag('limit', "
                              "'later'); __diag(); return '[]'; } };")),
            "");
  EXPECT_EQ(empty.call("__v_processOps", {"[]"}), "[]");
  EXPECT_EQ(empty.handle.failure->get(), std::optional<std::string>(""));
  EXPECT_EQ(empty.diags(), (std::vector<std::string>{"limit | ", "limit | later", " | "}));
}

TEST(ValidatorContext, TheNodeCountIsASaturatedIntegerAndNeverNegativeAtTheHost) {
  ValidatorRig rig;
  // processOps stores whatever its argument evaluates to and nodeCount returns it, so one call
  // sets the value that the next request reads back.
  ASSERT_EQ(rig.boot(bundle("var v = 0; globalThis.__qwValidator = { create() {}, processOps(j) { v = (0, eval)(j); "
                            "return '[]'; }, nodeCount() { return v; } };")),
            "");
  // Fractions are cut off, negatives become 0 and 1e12 stops at the largest 32-bit signed integer.
  // Anything but a number counts as 0, even the string '12'. The last row stores a function that
  // is never called, so its throw does not run.
  const struct {
    const char* value;
    std::uint32_t count;
  } cases[] = {{"12.9", 12}, {"-3.5", 0}, {"'x'", 0}, {"'12'", 0}, {"1e12", 2147483647}, {"NaN", 0},
               {"-1e12", 0}, {"({})", 0}, {"(function () { throw 1; })", 0}};
  for (const auto& c : cases) {
    rig.call("__v_processOps", {c.value});
    EXPECT_EQ(validator_node_count(rig.handle), std::optional<std::uint32_t>(c.count)) << c.value;
  }
  EXPECT_TRUE(rig.diags().empty());
  EXPECT_EQ(validator_count_of_number(12.9), 12);
  // The conversion itself keeps the sign and cuts toward zero, so -3.5 gives -3 here but 0 through
  // validator_node_count. NaN and values out of range need explicit handling, because a plain C++
  // cast of them to an integer is undefined.
  EXPECT_EQ(validator_count_of_number(-3.5), -3);
  EXPECT_EQ(validator_count_of_number(1e12), std::numeric_limits<std::int32_t>::max());
  EXPECT_EQ(validator_count_of_number(-1e12), std::numeric_limits<std::int32_t>::min());
  EXPECT_EQ(validator_count_of_number(std::numeric_limits<double>::quiet_NaN()), 0);
  EXPECT_EQ(validator_count_of_number(-std::numeric_limits<double>::infinity()), std::numeric_limits<std::int32_t>::min());
}

TEST(ValidatorContext, TheObserverGetsTheCpuTimeOfTheSixTimedFunctions) {
  ValidatorRig rig;
  ASSERT_EQ(rig.boot(samples::bundles_validator_bundle_js), "");
  rig.platform->cpu_step = 0.25;
  // Shared with the callback, which keeps its own reference: the vector is declared after the rig
  // and so leaves scope while the thread may still hold the callback.
  auto seen = std::make_shared<std::vector<double>>();
  validator_set_time_callback(rig.handle, [seen](double s) { seen->push_back(s); });
  const struct {
    const char* function;
    bool timed;
  } cases[] = {{"__v_processOps", true},  {"__v_validateQuery", true},        {"__v_validateListen", true},
               {"__v_validatePreventDefault", true}, {"__v_validateAnim", true}, {"__v_rewriteMediaQuery", true},
               {"__v_setTheme", false},   {"__v_markLoaded", false},          {"__v_setPolicy", false},
               {"__v_nodeCount", false},  {"__v_create", false}};
  for (const auto& c : cases) {
    const std::size_t before = seen->size();  // read on this thread only after the call answered
    rig.call(c.function, {"[]"});
    EXPECT_EQ(seen->size() - before, c.timed ? 1u : 0u) << c.function;
    // The check above does not end the test when it fails, and back() on an empty vector is
    // undefined.
    if (c.timed && seen->size() > before) {
      EXPECT_GE(seen->back(), 0.25) << c.function;
    }
  }
  // The host's own way of asking for the count is not timed either, so the total stays at one
  // entry for each of the six timed rows.
  validator_node_count(rig.handle);
  EXPECT_EQ(seen->size(), 6u);
  // A null callback removes the observer: the same function that was timed above now adds nothing.
  validator_set_time_callback(rig.handle, nullptr);
  rig.call("__v_processOps", {"[]"});
  EXPECT_EQ(seen->size(), 6u);
}

TEST(ValidatorContext, ARequestAfterTheThreadStoppedAnswersAtOnce) {
  ValidatorRig rig;
  ASSERT_EQ(rig.boot(samples::bundles_validator_bundle_js), "");
  validator_thread_shutdown(rig.handle);
  // The answer is "" as for a failed call, but without a validator-error, and the count has no
  // value at all instead of 0.
  EXPECT_EQ(rig.call("__v_processOps", {"[]"}), "");
  EXPECT_EQ(validator_node_count(rig.handle), std::nullopt);
  EXPECT_TRUE(rig.diags().empty());
}

// Moves the test platform's steady clock on until the future is ready.
template <class T>
T advance_until_ready(TestPlatform& platform, std::future<T>& future) {
  while (future.wait_for(std::chrono::milliseconds(20)) != std::future_status::ready) platform.advance(1.0);
  // Each 20 ms of real waiting moves the fake clock by a second, so a deadline passes far sooner
  // than it would in real time. get() also rethrows whatever the asynchronous call threw.
  return future.get();
}

TEST(ValidatorContext, ALoopingRequestIsInterruptedAtItsDeadlineAndTheNextOneWorks) {
  ValidatorRig rig;
  ASSERT_EQ(rig.boot(bundle("globalThis.__qwValidator = { create() {}, processOps() { for (;;) {} }, "
                            "validateQuery(j) { return j; } };")),
            "");
  // Read before the request is sent, so that the difference taken later covers the whole run.
  const double start = rig.platform->steady.load();
  // The call blocks until it is answered, so it runs on a second thread while this one moves the
  // clock that ends it.
  auto asked = std::async(std::launch::async, [&] { return rig.call("__v_processOps", {"[]"}); });
  EXPECT_EQ(advance_until_ready(*rig.platform, asked), "");
  EXPECT_GE(rig.platform->steady.load() - start, kValidatorRunSeconds);
  EXPECT_EQ(rig.diags(), std::vector<std::string>{"validator-error | __v_processOps: InternalError: interrupted"});
  // The interrupt ends one run, not the context: the same thread and bundle still answer.
  EXPECT_EQ(rig.call("__v_validateQuery", {"q"}), "q");
}

TEST(ValidatorContext, ALoopingBootIsInterruptedAndFails) {
  ValidatorRig rig;
  // The loop sits in the bundle's top-level code, so the boot itself never finishes by its own
  // means. The interrupt then comes back as the boot's failure text, and later calls answer "".
  auto booted = std::async(std::launch::async, [&] { return rig.boot(bundle("for (;;) {}")); });
  EXPECT_EQ(advance_until_ready(*rig.platform, booted), "InternalError: interrupted");
  EXPECT_EQ(rig.call("__v_processOps", {"[]"}), "");
}

}  // namespace
}  // namespace sandbox::engine_test
