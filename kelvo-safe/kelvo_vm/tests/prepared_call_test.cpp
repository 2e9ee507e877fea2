// Callbacks called many times by a built-in: a test built-in loops over
// 1, 2, 3 through one prepared call, and the callbacks are script functions,
// arrows, bound functions and builtins.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "kelvo-safe/kelvo_vm/ecmascript/builtins/bound_function.h"
#include "kelvo-safe/kelvo_vm/ecmascript/builtins/ecmascript_function.h"
#include "kelvo-safe/kelvo_vm/ecmascript/scripts_and_modules/script.h"
#include "kelvo-safe/kelvo_vm/engine/rootable/scoped.h"
#include "kelvo-safe/kelvo_vm/heap/heap_gc.h"
#include "kelvo-safe/kelvo_vm/tests/full_realm_fixture.h"
#include "kelvo-safe/kelvo_vm/heap/gc_stress.h"

namespace kelvo {
namespace {

using testing_support::fatal_message;

// What the looping built-in saw.
struct LoopLog {
  bool prepared = false;
  int calls = 0;
  std::vector<std::string> results;  // integers, strings and booleans as text, else the type
  std::size_t contexts_before = 0;
  std::size_t contexts_after = 0;
  Value this_value = Value::undefined();
  bool prepare_only = false;
  int arguments = 1;  // 1 passes the element; 3 also the index and a string
  // When not empty, the this value of each call instead: 'O' the global
  // variable o (read at the call), 'U' undefined, 'I' the integer 5.
  std::string this_sequence;
};
LoopLog g_log;

std::string describe(Agent& agent, Value v) {
  if (v.tag() == Tag::Integer) return std::to_string(v.int_payload());
  if (v.is_string()) return std::string(string_bytes(agent.heap, v));
  if (v.is_undefined()) return "undefined";
  if (v.tag() == Tag::Boolean) return v == Value::boolean(true) ? "true" : "false";
  if (v.is_object()) return "object";
  return "other";
}

// The global variable o, read where it is passed.
Value this_of_call(Agent& agent) {
  const Object global = agent.heap.get(agent_current_realm(agent)).global_object;
  Completion<Value> o = get(agent, global, property_key_from_text(agent.heap, "o"));
  return o.is_throw() ? Value::undefined() : o.value();
}

Completion<Value> loop_over_three(Agent& agent, Value, ArgumentsList arguments) {
  RootScope scope(agent);
  Value callback = arguments.empty() ? Value::undefined() : arguments[0];
  ScopedIndex root = scoped_root_object(agent, Object::make(callback.tag(), callback.handle()));
  PreparedCall call = prepare_callback_call(agent, root);
  g_log.prepared = call.prepared();
  if (g_log.prepare_only) return Value::undefined();
  g_log.contexts_before = agent.execution_contexts.size();
  for (int i = 1; i <= 3; ++i) {
    Value argv[3] = {Value::integer(i), Value::integer(i - 1), string_from_text(agent.heap, "extra")};
    ++g_log.calls;
    Value this_value = g_log.this_value;
    if (!g_log.this_sequence.empty()) {
      const char c = g_log.this_sequence[static_cast<std::size_t>(i - 1)];
      this_value = c == 'U' ? Value::undefined() : c == 'I' ? Value::integer(5) : this_of_call(agent);
    }
    Completion<Value> r = call_prepared_callback(agent, call, this_value, std::span<Value>(argv, g_log.arguments));
    g_log.contexts_after = agent.execution_contexts.size();
    if (r.is_throw()) return r;
    g_log.results.push_back(describe(agent, r.value()));
  }
  return Value::undefined();
}

class PreparedCallTest : public testing_support::FullRealmTest {
 protected:
  PreparedCallTest() {
    g_log = LoopLog{};
    Object global = heap.get(realm).global_object;
    put(global, "loop", native(loop_over_three).value());
  }
  // Runs a script; "ok" or "<kind>:<message>".
  std::string run(const std::string& source) {
    auto compiled = compile_script_executable(a, str(source), realm);
    if (!std::holds_alternative<ScriptHandle>(compiled)) return "not compiled";
    return thrown(script_evaluation(a, std::get<ScriptHandle>(compiled)));
  }
  Value global(const std::string& name) { return get_value(heap.get(realm).global_object, name); }
  // Calls the looping built-in with `callback` from C++.
  std::string loop(Value callback) {
    Value argv[1] = {callback};
    return thrown(call_function(a, global("loop"), Value::undefined(), argv));
  }
  using Results = std::vector<std::string>;
};

TEST_F(PreparedCallTest, ArrowsAndPlainFunctionsRunOnThePreparedFrame) {
  std::vector<std::size_t> pooled;
  struct Case {
    const char* what;
    const char* source;
    Results results;
  } cases[] = {
      {"an arrow", "var k = 10; loop((x) => x * k);", {"10", "20", "30"}},
      {"a function expression", "loop(function (x) { var y = x + 1; return y; });", {"2", "3", "4"}},
      {"a declaration with a block", "function f(x) { { let z = x; return () => z; } } loop(f);",
       {"object", "object", "object"}},
  };
  for (const Case& c : cases) {
    g_log = LoopLog{};
    EXPECT_EQ(run(c.source), "ok") << c.what;
    EXPECT_TRUE(g_log.prepared) << c.what;
    EXPECT_EQ(g_log.results, c.results) << c.what;
    EXPECT_EQ(g_log.contexts_after, g_log.contexts_before) << c.what;
    pooled.push_back(a.pools.value_buffers.size());
  }
  // Each loop's frame went back to the pool: the pool does not shrink.
  EXPECT_EQ(pooled, (std::vector<std::size_t>(3, pooled[0])));
}

TEST_F(PreparedCallTest, ParametersAreExactlyTheDeclaredSlots) {
  // A second parameter the built-in does not pass is undefined; extra
  // arguments are not passed to a one-parameter callback.
  EXPECT_EQ(run("loop(function (x, y) { return y; });"), "ok");
  EXPECT_TRUE(g_log.prepared);
  EXPECT_EQ(g_log.results, (Results{"undefined", "undefined", "undefined"}));

  g_log = LoopLog{};
  g_log.arguments = 3;
  EXPECT_EQ(run("loop(function (x, i) { return x * 10 + i; });"), "ok");
  EXPECT_EQ(g_log.results, (Results{"10", "21", "32"}));
  g_log = LoopLog{};
  g_log.arguments = 3;
  EXPECT_EQ(run("loop((x) => x);"), "ok");
  EXPECT_EQ(g_log.results, (Results{"1", "2", "3"}));
}

TEST_F(PreparedCallTest, ThisByTheFunctionsMode) {
  ASSERT_EQ(run("var g = this;"
                "function sloppy() { return this === g; }"
                "function strict() { 'use strict'; return this; }"
                "function kind() { return typeof this; }"
                "function strict_kind() { 'use strict'; return typeof this; }"),
            "ok");
  struct Case {
    const char* callback;
    Value this_value;
    std::string result;
  } cases[] = {
      {"sloppy", Value::undefined(), "true"},  {"sloppy", Value::null(), "true"},
      {"strict", Value::undefined(), "undefined"}, {"kind", Value::integer(5), "object"},
      {"strict_kind", Value::integer(5), "number"},
  };
  for (const Case& c : cases) {
    g_log = LoopLog{};
    g_log.this_value = c.this_value;
    EXPECT_EQ(loop(global(c.callback)), "ok") << c.callback;
    EXPECT_TRUE(g_log.prepared) << c.callback;
    EXPECT_EQ(g_log.results, (Results{c.result, c.result, c.result})) << c.callback;
  }
}

// A this value that changes between the calls of one loop: each call binds
// its own (the binding kept for the same value must not leak into the next).
TEST_F(PreparedCallTest, ThisChangingBetweenCallsIsBoundAgain) {
  ASSERT_EQ(run("var o = {}; var g = this;"
                "function sloppy() { return this === o ? 'o' : this === g ? 'global' : typeof this; }"
                "function strict() { 'use strict'; return this === o ? 'o' : String(this); }"),
            "ok");
  struct Case {
    const char* callback;
    const char* sequence;
    Results results;
  } cases[] = {
      {"sloppy", "OUI", {"o", "global", "object"}}, {"sloppy", "IOU", {"object", "o", "global"}},
      {"sloppy", "UOO", {"global", "o", "o"}},     {"strict", "OUI", {"o", "undefined", "5"}},
      {"strict", "IIU", {"5", "5", "undefined"}},
  };
  for (const Case& c : cases) {
    g_log = LoopLog{};
    g_log.this_sequence = c.sequence;
    EXPECT_EQ(loop(global(c.callback)), "ok") << c.callback << " " << c.sequence;
    EXPECT_TRUE(g_log.prepared) << c.callback;
    EXPECT_EQ(g_log.results, c.results) << c.callback << " " << c.sequence;
  }
}

TEST_F(PreparedCallTest, OtherCallbacksTakeTheGeneralCall) {
  ASSERT_EQ(run("function plain(x) { return x + 1; }"
                "async function later() {}"
                "function* steps() {}"
                "function withDefault(x = 1, y = x * 10) { return x + y; }"
                "function withEval(x = eval('1')) { return x; }"
                "function K() {}"),
            "ok");
  // A bound function and a builtin behave as the general call, three times.
  Value plain = global("plain");
  Value bound = bound_function_create(a, FunctionValue::unchecked(plain), Value::undefined(), {}).value();
  g_log = LoopLog{};
  EXPECT_EQ(loop(bound), "ok");
  EXPECT_FALSE(g_log.prepared);
  EXPECT_EQ(g_log.results, (Results{"2", "3", "4"}));
  g_log = LoopLog{};
  EXPECT_EQ(loop(native(testkit::test_returns_undefined).value()), "ok");
  EXPECT_FALSE(g_log.prepared);
  EXPECT_EQ(g_log.calls, 3);

  // Async and generator functions and parameter lists that step an
  // arguments list (a direct eval in a default) are not prepared (their
  // bodies need records that do not exist here yet).
  for (const char* name : {"later", "steps", "withEval"}) {
    g_log = LoopLog{};
    g_log.prepare_only = true;
    EXPECT_EQ(loop(global(name)), "ok") << name;
    EXPECT_FALSE(g_log.prepared) << name;
  }
  // Defaults bound from the argument slots are prepared: the element is
  // given, the second default reads it.
  g_log = LoopLog{};
  EXPECT_EQ(loop(global("withDefault")), "ok");
  EXPECT_TRUE(g_log.prepared);
  EXPECT_EQ(g_log.results, (Results{"11", "22", "33"}));

  // A class constructor is not prepared and throws on its first call.
  Value k = global("K");
  heap.get(BaseIndex<ECMAScriptFunctionRecord>::from_raw(k.handle())).constructor_kind = ConstructorKind::BaseClass;
  g_log = LoopLog{};
  EXPECT_EQ(loop(k), "6:class constructors must be invoked with 'new'");
  EXPECT_FALSE(g_log.prepared);
  EXPECT_EQ(g_log.calls, 1);
}

// A builtin callback: what it saw at each call.
struct BuiltinSeen {
  std::vector<std::size_t> root_heights;
  std::vector<bool> running_itself;
  std::vector<std::uint32_t> countdowns;
};
BuiltinSeen g_builtin;

// Answers its argument times 10 and leaves a root without a scope of its
// own; throws "second" at the second call when asked to.
bool g_builtin_throws = false;
Completion<Value> tens_leaving_a_root(Agent& agent, Value, ArgumentsList arguments) {
  g_builtin.root_heights.push_back(agent.scoped_roots.height());
  g_builtin.countdowns.push_back(agent.step_countdown);
  Value running = agent.execution_contexts.back().function;
  Value loop_callee = agent.execution_contexts[agent.execution_contexts.size() - 2].function;
  g_builtin.running_itself.push_back(running.tag() == Tag::BuiltinFunction && running != loop_callee);
  (void)scoped_root_value_word(agent, string_from_text(agent.heap, "left behind"));
  if (g_builtin_throws && arguments[0] == Value::integer(2)) return Thrown{string_from_text(agent.heap, "second")};
  return Value::integer(arguments[0].int_payload() * 10);
}

TEST_F(PreparedCallTest, BuiltinCallbacksKeepTheCheckedCallsSteps) {
  // Each call runs in a context of its own, charges one step as the
  // checked call does, and the root it left is gone before the next call.
  g_builtin = BuiltinSeen{};
  g_builtin_throws = false;
  std::size_t contexts = a.execution_contexts.size();
  EXPECT_EQ(loop(native(tens_leaving_a_root).value()), "ok");
  EXPECT_EQ(g_log.results, (Results{"10", "20", "30"}));
  ASSERT_EQ(g_builtin.root_heights.size(), 3u);
  EXPECT_EQ(g_builtin.root_heights[1], g_builtin.root_heights[0]);
  EXPECT_EQ(g_builtin.root_heights[2], g_builtin.root_heights[0]);
  EXPECT_EQ(g_builtin.running_itself, (std::vector<bool>{true, true, true}));
  EXPECT_EQ(g_builtin.countdowns[0] - g_builtin.countdowns[1], 1u);
  EXPECT_EQ(g_builtin.countdowns[1] - g_builtin.countdowns[2], 1u);
  EXPECT_EQ(a.execution_contexts.size(), contexts);

  // A throw ends the loop with the contexts as they were.
  g_builtin = BuiltinSeen{};
  g_builtin_throws = true;
  g_log = LoopLog{};
  EXPECT_EQ(loop(native(tens_leaving_a_root).value()), "not an error");  // the thrown string
  EXPECT_EQ(g_log.calls, 2);
  EXPECT_EQ(g_log.contexts_after, g_log.contexts_before);
  EXPECT_EQ(a.execution_contexts.size(), contexts);
  g_builtin_throws = false;
}

// Collects at its first call; at every call its context names a function
// record that runs this behaviour, in a realm that exists.
std::vector<bool> g_runs_itself;
Completion<Value> collecting_at_first_call(Agent& agent, Value, ArgumentsList arguments) {
  if (arguments[0] == Value::integer(1)) gc_collect(agent);
  const ExecutionContext& context = agent.execution_contexts.back();
  const BuiltinFunctionRecord& r = agent.heap.get(BaseIndex<BuiltinFunctionRecord>::from_raw(context.function.handle()));
  (void)agent.heap.get(context.realm);
  g_runs_itself.push_back(r.behaviour == reinterpret_cast<void (*)()>(&collecting_at_first_call));
  return arguments[0];
}

TEST_F(PreparedCallTest, BuiltinCallbackRecordIsReadAgainAfterACollection) {
  // The garbage function made first dies in the collection, so the
  // callback's record moves down and its handle changes.
  (void)native(tens_leaving_a_root);
  g_runs_itself.clear();
  EXPECT_EQ(loop(native(collecting_at_first_call).value()), "ok");
  EXPECT_EQ(g_log.results, (Results{"1", "2", "3"}));
  EXPECT_EQ(g_runs_itself, (std::vector<bool>{true, true, true}));
}

TEST_F(PreparedCallTest, ThrowOnTheThirdCallLeavesTheContextStack) {
  std::size_t contexts = a.execution_contexts.size();
  EXPECT_EQ(run("var seen = 0;"
                "try { loop(function (x) { seen = seen + x; if (x == 3) throw 'third'; return x; }); }"
                "catch (e) { seen = e; }"),
            "ok");
  EXPECT_TRUE(g_log.prepared);
  EXPECT_EQ(g_log.calls, 3);
  EXPECT_EQ(g_log.results, (Results{"1", "2"}));
  EXPECT_EQ(g_log.contexts_after, g_log.contexts_before);
  EXPECT_EQ(text(global("seen")), "third");
  EXPECT_EQ(a.execution_contexts.size(), contexts);
}

TEST_F(PreparedCallTest, DeepRecursionInsideACallbackIsARangeError) {
  // Every collection walks the whole deep stack: under the stress pass, one
  // point in eight on average.
  if (a.gc_stress.options.period == 1) agent_set_gc_stress(a, GcStressOptions{8, 0, a.gc_stress.options.verify});
  EXPECT_EQ(run("function deep(n) { return deep(n + 1); } loop(function (x) { return deep(x); });"),
            "3:Maximum call stack size exceeded");
  EXPECT_TRUE(g_log.prepared);
  EXPECT_EQ(g_log.calls, 1);
  EXPECT_EQ(g_log.contexts_after, g_log.contexts_before);
}

TEST_F(PreparedCallTest, CalleeRootMustHoldAFunction) {
  RootScope scope(a);
  ScopedIndex not_a_function = scoped_root_object(a, object());
  EXPECT_EQ(fatal_message([&] { (void)prepare_callback_call(a, not_a_function); }),
            "Attempted to convert mismatched Scoped");
}

}  // namespace
}  // namespace kelvo
