// Calls from the interpreter through the general call machinery (native
// callees), the this value of each call form, spread counts, construction,
// super calls, direct eval and new.target; suspension and resumption.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

#include "kelvo-safe/kelvo_vm/ecmascript/builtins/ecmascript_function.h"
#include "kelvo-safe/kelvo_vm/ecmascript/execution/environments/declarative_environment.h"
#include "kelvo-safe/kelvo_vm/ecmascript/execution/environments/environments.h"
#include "kelvo-safe/kelvo_vm/ecmascript/execution/limits.h"
#include "kelvo-safe/kelvo_vm/engine/bytecode/executable/assembler.h"
#include "kelvo-safe/kelvo_vm/engine/bytecode/vm/suspension.h"
#include "kelvo-safe/kelvo_vm/engine/bytecode/vm/vm_calls.h"
#include "kelvo-safe/kelvo_vm/engine/bytecode/vm/vm_functions.h"
#include "kelvo-safe/kelvo_vm/engine/rootable/scoped.h"
#include "kelvo-safe/kelvo_vm/heap/gc_stress.h"
#include "kelvo-safe/kelvo_vm/tests/full_realm_fixture.h"
#include "kelvo-safe/kelvo_vm/tests/vm/fixture_runs.h"
#include "kelvo-safe/kelvo_vm/tools/kelvo_bc/run.h"

namespace kelvo {
namespace {

using testing_support::fatal_message;

// What the last recording callee saw.
Value g_this;
std::vector<Value> g_arguments;

Completion<Value> record_call(Agent&, Value this_value, ArgumentsList arguments) {
  g_this = this_value;
  g_arguments.assign(arguments.begin(), arguments.end());
  return Value::integer(static_cast<std::int64_t>(arguments.size()));
}

Completion<Value> throw_first(Agent&, Value, ArgumentsList arguments) {
  return Thrown{arguments.empty() ? Value::undefined() : arguments[0]};
}

// The interpreter state a probe saw from inside a call: the parked `Vm`'s
// frame and stacks, the execution contexts and the running environment.
struct FrameState {
  std::uint64_t depth, frame_base, handler_base, stack, references, iterators, handlers, contexts;
  EnvironmentHandle lexical;
  std::uint8_t top_iterator = 0xFF;
  friend bool operator==(const FrameState&, const FrameState&) = default;
};
std::vector<FrameState> g_states;

Completion<Value> probe(Agent& agent, Value, ArgumentsList) {
  Vm& vm = *agent.vm_stack.back();
  // The probe's own context is on top; the caller's is below it.
  const ExecutionContext& caller = agent.execution_contexts[agent.execution_contexts.size() - 2];
  g_states.push_back(FrameState{vm.depth, vm.frame_base, vm.handler_base, vm.stack.size(), vm.reference_stack.size(),
                                vm.iterator_stack.size(), vm.exception_handler_stack.size(),
                                agent.execution_contexts.size() - 1, caller.code->lexical,
                                vm.iterator_stack.empty() ? std::uint8_t(0xFF)
                                                          : static_cast<std::uint8_t>(vm.iterator_stack.back().kind)});
  return Value::undefined();
}

class VmCallsTest : public testing_support::FullRealmTest {
 protected:
  EnvironmentHandle lexical;

  VmCallsTest() {
    // The runs under collections are the fixtures below and the ten-frame
    // test.
    lexical = testing_support::push_strict_script_context(a, realm);
    g_this = Value();
    g_arguments.clear();
  }

  ScopedIndex assemble(const std::string& body) {
    AssembleResult r = assemble_executables(a, "### executable 1: script\n" + body, DumpOptions{});
    EXPECT_FALSE(r.error) << (r.error ? r.error->text : "");
    return scoped_root_heap_record(a, r.executables.at(0).index);
  }
  // Runs the body on a `Vm` whose stack starts with `slots`.
  // The slots are the body's direct arguments, so the load check knows they
  // are there.
  ExecutionOutcome run(const std::string& body, std::vector<Value> slots = {}, Reference reference = Reference{}) {
    ScopedIndex exe =
        assemble(slots.empty() ? body
                               : ".direct_arguments " + std::to_string(std::min<std::size_t>(slots.size(), 0xFFFF)) +
                                     "\n" + body);
    Vm vm;
    for (Value v : slots) vm.stack.push_back(v);
    vm.reference = reference;
    return vm_execute(vm, a, exe);
  }
  void bind(const std::string& name, Value v) {
    BindingTable& table = declarative_env_bindings(heap, lexical);
    declarative_env_create_mutable_binding(table, str(name), false);
    declarative_env_initialize_binding(table, str(name), v);
  }
  // "<kind>: <message>" of an error, for outcomes.
  std::string error_text(Value e) {
    if (e.tag() != Tag::Error) return "not an error";
    const char* kinds[] = {"Error", "AggregateError", "EvalError", "RangeError",
                           "ReferenceError", "SyntaxError", "TypeError", "URIError"};
    int kind = static_cast<int>(heap.get(BaseIndex<ErrorRecord>::from_raw(e.handle())).kind);
    return std::string(kinds[kind & 7]) + ": " + text(get_value(Object::make(Tag::Error, e.handle()), "message"));
  }
  Value recorder() { return native(record_call).value(); }

  // A script function over the lexical environment whose body is the
  // given code, with the executable's directives (fixed argument count,
  // environment need) and the record's constructor kind and this mode.
  Value script_function(const std::string& directives, const std::string& body,
                        ConstructorKind constructor = ConstructorKind::None, ThisMode mode = ThisMode::Strict) {
    AssembleResult r = assemble_executables(a, "### executable 1: function f\n" + directives + body, DumpOptions{});
    EXPECT_FALSE(r.error) << (r.error ? r.error->text : "");
    OrdinaryFunctionParams p;
    p.environment = lexical;
    p.executable = r.executables.at(0).index;
    p.strict = mode == ThisMode::Strict;
    BaseIndex<ECMAScriptFunctionRecord> f = ordinary_function_create(a, p);
    ECMAScriptFunctionRecord& record = heap.get(f);
    record.constructor_kind = constructor;
    record.this_mode = mode;
    return ecmascript_function_object(f).value();
  }
};

// The this value by call form and reference kind.
TEST_F(VmCallsTest, EachCallFormPassesItsThisValue) {
  Object o = object();
  Value f = recorder();
  Value ten = Value::integer(10);

  // EvaluateCall: a property reference in the register passes its base.
  ExecutionOutcome out = run("LoadFromIndex(0)\nLoadConstant(1)\nEvaluateCall(1)\nReturn\n", {f},
                             make_property_reference(o.value(), key("m"), true));
  EXPECT_EQ(out.value, Value::integer(1));
  EXPECT_EQ(g_this, o.value());

  // A super reference passes its saved this, not its base.
  run("LoadFromIndex(0)\nEvaluateCall(0)\nReturn\n", {f},
      make_super_reference(object().value(), key("m"), ten, true));
  EXPECT_EQ(g_this, ten);

  // A binding in a declarative or global environment passes undefined.
  run("LoadFromIndex(0)\nEvaluateCall(0)\nReturn\n", {f},
      make_variable_reference(str("g"), lexical, CacheHandle(), true));
  EXPECT_EQ(g_this, Value::undefined());
  run("LoadFromIndex(0)\nEvaluateCall(0)\nReturn\n", {f},
      make_variable_reference(str("g"), realm_global_environment_handle(a, realm), CacheHandle(), true));
  EXPECT_EQ(g_this, Value::undefined());

  // A binding found on a `with` statement's object passes that object.
  Object bindings = object();
  EnvironmentHandle with = new_object_environment(heap, bindings, lexical);
  object_env_record(heap, with).is_with_environment = true;
  run("LoadFromIndex(0)\nEvaluateCall(0)\nReturn\n", {f}, make_variable_reference(str("g"), with, CacheHandle(), true));
  EXPECT_EQ(g_this, bindings.value());

  // No reference: undefined; the register is empty after the call.
  run("LoadFromIndex(0)\nEvaluateCall(0)\nReturn\n", {f});
  EXPECT_EQ(g_this, Value::undefined());

  // PopReferenceAndEvaluateCall pops the reference pushed before the
  // arguments; EvaluateCallOnThis takes the value below the callee.
  out = run("PushReference\nLoadFromIndex(0)\nLoadConstant(2)\nLoadConstant(3)\nPopReferenceAndEvaluateCall(2)\nReturn\n",
            {f}, make_property_reference(o.value(), key("m"), true));
  EXPECT_EQ(out.value, Value::integer(2));
  EXPECT_EQ(g_this, o.value());
  ASSERT_EQ(g_arguments.size(), 2u);
  EXPECT_EQ(g_arguments[1], Value::integer(3));
  run("LoadConstant(5)\nLoadFromIndex(0)\nEvaluateCallOnThis(0)\nReturn\n", {f});
  EXPECT_EQ(g_this, Value::integer(5));
}

TEST_F(VmCallsTest, ACalleeErrorIsRaisedAtTheCallAndCaughtByItsHandler) {
  Value thrower = native(throw_first).value();
  ExecutionOutcome out = run(
      "PushExceptionJumpTarget(@catch)\nLoadFromIndex(0)\nLoadConstant(9)\nEvaluateCall(1)\nPopExceptionJumpTarget\n"
      "Return\n@catch:\nApplyBinaryOperatorWithConstant(1, ApplyAdditionBinaryOperator)\nReturn\n",
      {thrower});
  EXPECT_EQ(out.kind, ExecutionOutcome::Kind::Return);
  EXPECT_EQ(out.value, Value::integer(10));
  out = run("LoadConstant(1)\nEvaluateCall(0)\nReturn\n");
  EXPECT_EQ(error_text(out.value), "TypeError: not a function");
}

// A spread call's count is the Integer in the result register; the count
// slot below the arguments is popped too, also for a count of 0.
TEST_F(VmCallsTest, SpreadCountsTakeTheirArgumentsAndTheCountSlot) {
  Value f = recorder();
  ExecutionOutcome out =
      run("LoadConstant(100)\nLoadFromIndex(0)\nLoadConstant(0)\nStoreConstant(0)\nEvaluateCall(65535)\nStore\nReturn\n",
          {f});
  EXPECT_EQ(out.value, Value::integer(100));
  EXPECT_TRUE(g_arguments.empty());
  out = run("LoadFromIndex(0)\nLoadConstant(2)\nLoadConstant(7)\nLoadConstant(8)\nGetValueFromIndex(2)\nEvaluateCall(65535)\n"
            "Return\n",
            {f});
  EXPECT_EQ(out.value, Value::integer(2));
  EXPECT_EQ(g_arguments, (std::vector<Value>{Value::integer(7), Value::integer(8)}));

  EXPECT_EQ(fatal_message([&] { run("LoadFromIndex(0)\nLoadConstant(0)\nStoreConstant(\"2\")\nEvaluateCall(65535)\n", {f}); }),
            "Expected the number of function arguments to be an integer");
  EXPECT_EQ(fatal_message([&] { run("LoadFromIndex(0)\nLoadConstant(0)\nStoreConstant(-1)\nEvaluateCall(65535)\n", {f}); }),
            "Expected the number of function arguments to be an integer");
  EXPECT_EQ(fatal_message([&] { run("LoadFromIndex(0)\nPopReferenceAndEvaluateCall(0)\n", {f}); }),
            "Expected a reference on the reference stack");
}

// 65,535 arguments pass; one more is the RangeError, for calls, `new` and
// super calls alike, before any argument is taken.
TEST_F(VmCallsTest, TheArgumentBoundIs65535) {
  Value f = recorder();
  std::vector<Value> slots = {f, Value::integer(0)};
  for (int i = 0; i < 65535; ++i) slots.push_back(Value::integer(i));
  ExecutionOutcome out = run("StoreConstant(65535)\nEvaluateCall(65535)\nReturn\n", slots);
  EXPECT_EQ(out.value, Value::integer(65535));
  // super() needs a function environment, direct eval its binding.
  bind("eval", f);
  a.execution_contexts.back().code->lexical = new_function_environment_record(heap, f, object(), lexical, false);
  for (const char* op : {"EvaluateCall", "EvaluateNew", "EvaluateSuper", "DirectEvalCall"}) {
    slots.push_back(Value::integer(1));
    out = run("StoreConstant(65536)\n" + std::string(op) + "(65535)\nReturn\n", slots);
    EXPECT_EQ(error_text(out.value), "RangeError: Too many arguments in function call (only 65535 allowed)") << op;
    slots.pop_back();
  }
}

TEST_F(VmCallsTest, NewConstructsConstructorsAndRefusesOtherValues) {
  Value error = intrinsic_function(in(), IntrinsicFunction::Error).value();
  ExecutionOutcome out = run("LoadFromIndex(0)\nLoadConstant(\"made\")\nEvaluateNew(1)\nReturn\n", {error});
  EXPECT_EQ(error_text(out.value), "Error: made");
  for (Value callee : {recorder(), Value::integer(3)}) {
    out = run("LoadFromIndex(0)\nEvaluateNew(0)\nReturn\n", {callee});
    std::string message = error_text(out.value);
    EXPECT_EQ(message.rfind("TypeError: '", 0), 0u) << message;
    EXPECT_TRUE(message.ends_with("' is not a constructor.")) << message;
  }
  out = run("LoadFromIndex(0)\nEvaluateNew(0)\nReturn\n", {Value::integer(3)});
  EXPECT_EQ(error_text(out.value), "TypeError: '3' is not a constructor.");
}

// Without a function environment (script code) new.target and super() are
// the SyntaxError; a call's function environment gives its new target.
TEST_F(VmCallsTest, NewTargetAndSuperNeedAFunctionEnvironment) {
  for (const char* body : {"GetNewTarget\nReturn\n", "EvaluateSuper(0)\nReturn\n"}) {
    ExecutionOutcome out = run(body);
    EXPECT_EQ(error_text(out.value), "SyntaxError: new.target or super is not available here") << body;
  }
  Object target = object();
  EnvironmentHandle env = new_function_environment_record(heap, recorder(), target, lexical, false);
  a.execution_contexts.back().code->lexical = env;
  EXPECT_EQ(run("GetNewTarget\nReturn\n").value, target.value());
  EnvironmentHandle called = new_function_environment_record(heap, recorder(), Object::none(), lexical, false);
  a.execution_contexts.back().code->lexical = called;
  EXPECT_EQ(run("GetNewTarget\nReturn\n").value, Value::undefined());
  EXPECT_EQ(error_text(run("EvaluateSuper(0)\nReturn\n").value),
            "SyntaxError: new.target or super is not available here");
}

// super(...) constructs the function's prototype with the environment's new
// target and binds the object as this; a second binding is refused.
TEST_F(VmCallsTest, SuperConstructsTheParentAndBindsThis) {
  FunctionValue child = native(record_call);
  Object error = intrinsic_function(in(), IntrinsicFunction::Error);
  ASSERT_TRUE(object_internal_set_prototype_of(a, Object::make(child.tag(), child.handle()), error).value());
  Object target = intrinsic_function(in(), IntrinsicFunction::TypeError);
  EnvironmentHandle env = new_function_environment_record(heap, child.value(), target, lexical, false);
  a.execution_contexts.back().code->lexical = env;
  ExecutionOutcome out = run("LoadConstant(\"up\")\nEvaluateSuper(1)\nReturn\n");
  ASSERT_EQ(out.kind, ExecutionOutcome::Kind::Return);
  // The parent's kind of object, the new target's prototype.
  EXPECT_EQ(error_text(out.value), "Error: up");
  EXPECT_EQ(object_internal_get_prototype_of(a, Object::make(Tag::Error, out.value.handle())).value().value(),
            get_value(target, "prototype"));
  EXPECT_EQ(function_env_record(heap, env).this_value, out.value);
  out = run("LoadConstant(\"again\")\nEvaluateSuper(1)\nReturn\n");
  EXPECT_EQ(error_text(out.value), "ReferenceError: [[ThisBindingStatus]] is INITIALIZED");

  // A parent that is no constructor.
  ASSERT_TRUE(object_internal_set_prototype_of(a, Object::make(child.tag(), child.handle()), object()).value());
  EnvironmentHandle again = new_function_environment_record(heap, child.value(), target, lexical, false);
  a.execution_contexts.back().code->lexical = again;
  std::string message = error_text(run("EvaluateSuper(0)\nReturn\n").value);
  EXPECT_TRUE(message.ends_with("' is not a constructor.")) << message;
}

TEST_F(VmCallsTest, DirectEvalCallsOtherCalleesWithUndefinedThis) {
  Value eval = intrinsic_function(in(), IntrinsicFunction::GlobalEval).value();
  bind("eval", eval);
  EXPECT_EQ(run("DirectEvalCall(0)\nReturn\n").value, Value::undefined());
  EXPECT_EQ(run("LoadConstant(\"40 + 2\")\nDirectEvalCall(1)\nReturn\n").value, Value::integer(42));
  // A spread with no arguments pops its count slot and gives undefined.
  EXPECT_EQ(run("LoadConstant(4)\nLoadConstant(0)\nStoreConstant(0)\nDirectEvalCall(65535)\nStore\nReturn\n").value,
            Value::integer(4));

  EnvironmentHandle other = new_declarative_environment(heap, lexical);
  BindingTable& table = declarative_env_bindings(heap, other);
  declarative_env_create_mutable_binding(table, str("eval"), false);
  declarative_env_initialize_binding(table, str("eval"), recorder());
  a.execution_contexts.back().code->lexical = other;
  ExecutionOutcome out = run("LoadConstant(\"x\")\nDirectEvalCall(1)\nReturn\n", {},
                             make_property_reference(object().value(), key("m"), true));
  EXPECT_EQ(out.value, Value::integer(1));
  EXPECT_EQ(g_this, Value::undefined());
  EXPECT_EQ(g_arguments, (std::vector<Value>{str("x")}));
}

// --- Call fixtures ------------------------------------------------------------------

using testing_support::first_line;

// Every call fixture gives its outcome with inline frames and through the
// general call machinery alone.
// In four shards: the slowest fixtures of the stress stage.
class VmCallFixtureShards : public ::testing::TestWithParam<int> {};
TEST_P(VmCallFixtureShards, InlineAndGeneralPathsAgree) {
  testing_support::expect_fixtures_agree("calls", 10, GetParam(), 4);
}
INSTANTIATE_TEST_SUITE_P(Shards, VmCallFixtureShards, ::testing::Range(0, 4));

// The counters of inline recursions: one interpreter entry, one inline
// call per call, and at most 64 frame records kept once each has returned
// (the second grows the cut pool again and is cut again).
TEST(VmCallFixtures, DeepRecursionRunsInOneEntryAndKeeps64Frames) {
  tools::RunOptions options;
  options.stats = true;
  std::string out =
      tools::run_program("deep.js", "function d(n) { return n === 0 ? 0 : d(n - 1) + 1; }\nd(200);\nreturn d(200);\n",
                         options)
          .out;
  EXPECT_EQ(first_line(out), "Return: 200");
  EXPECT_NE(out.find("\nvm entries: 1\n"), std::string::npos) << out;
  EXPECT_NE(out.find("\ninline calls: 402\n"), std::string::npos) << out;
  EXPECT_NE(out.find("\nmax depth: 201\n"), std::string::npos) << out;
  EXPECT_NE(out.find("\nframe pool: 64\n"), std::string::npos) << out;
}

// A call whose entry makes 20 bindings builds its table's index once, in
// one step (the entry's run) or binding by binding (hot paths declined):
// each is counted.
TEST(VmCallFixtures, EntryBindingsCountTheIndexTheyBuild) {
  const std::string program =
      "function wide(p0, p1, p2, p3, p4, p5, p6, p7, p8, p9) {\n"
      "  var v0 = 0, v1 = 1, v2 = 2, v3 = 3, v4 = 4, v5 = 5, v6 = 6, v7 = 7, v8 = 8, v9 = 9;\n"
      "  return function () {\n"
      "    return p0 + p1 + p2 + p3 + p4 + p5 + p6 + p7 + p8 + p9 + v0 + v1 + v2 + v3 + v4 + v5 + v6 + v7 + v8 + v9;\n"
      "  };\n"
      "}\n"
      "var s = 0;\n"
      "for (var i = 0; i < 3; i++) s += wide(i, 1, 2, 3, 4, 5, 6, 7, 8, 9)();\n"
      "return s;\n";
  for (bool general : {false, true}) {
    tools::RunOptions options;
    options.stats = true;
    options.general = general;
    std::string out = tools::run_program("wide.js", program, options).out;
    EXPECT_EQ(first_line(out), "Return: 273") << general;
    EXPECT_NE(out.find("\nbinding indexes: 3\n"), std::string::npos) << general << "\n" << out;
  }
}

// Builtins with a fast-path id answer in the call instruction, each counted
// once; a declined one (a string where a number is expected) is not.
TEST(VmCallFixtures, FastBuiltinCallsAreCountedOnlyWhenTheyAnswer) {
  tools::RunOptions options;
  options.stats = true;
  std::string out = tools::run_program("fast.js",
                                       "let s = Math.abs(\"-1\");\n"
                                       "for (let i = 0; i < 10; i = i + 1) s = s + Math.abs(-i) + \"ab\".charCodeAt(1);\n"
                                       "return s;\n",
                                       options)
                        .out;
  EXPECT_EQ(first_line(out), "Return: 1026");
  EXPECT_NE(out.find("\nfast calls: 20\n"), std::string::npos) << out;
}

// --- Inline frames -------------------------------------------------------------------

// An error thrown in the tenth inline frame and caught in the first, with a
// collection at every safepoint: the first frame sees its stacks, handler
// base, environment and executable as they were, and every frame between
// was left.
TEST_F(VmCallsTest, AnErrorTenFramesDownIsCaughtWithEveryFrameRestored) {
  agent_set_collect_every_safepoint(a, true);
  bind("probe", native(probe).value());
  const std::string call_probe = "ResolveBinding(probe)\nGetValue\nLoad\nEvaluateCall(0)\n";
  bind("inner", script_function(".direct_arguments 1\n.environment_need 2\n",
                                "JumpIfIndexNotLessThanConstant(0, 10, @deep)\nResolveBinding(inner)\nGetValue\nLoad\n"
                                "ApplyBinaryOperatorToIndexWithConstant(0, 1, ApplyAdditionBinaryOperator, pushed)\n"
                                "EvaluateCall(1)\nReturn\n@deep:\n" +
                                    call_probe + "GetValueFromIndex(0)\nThrow\n"));
  Value outer = script_function(".direct_arguments 0\n.environment_need 1\n",
                                call_probe + "PushExceptionJumpTarget(@catch)\nResolveBinding(inner)\nGetValue\nLoad\n"
                                "LoadConstant(2)\nEvaluateCall(1)\nPopExceptionJumpTarget\nReturn\n@catch:\n"
                                "Load\n" + call_probe + "Store\nReturn\n");
  g_states.clear();
  std::size_t contexts = a.execution_contexts.size();
  ExecutionOutcome out = run("LoadConstant(7)\nLoadFromIndex(0)\nEvaluateCall(0)\nReturn\n", {outer});
  ASSERT_EQ(out.kind, ExecutionOutcome::Kind::Return) << error_text(out.value);
  EXPECT_EQ(out.value, Value::integer(10));
  ASSERT_EQ(g_states.size(), 3u);
  // The caught error waits on the first frame's stack during the last probe.
  --g_states[2].stack;
  EXPECT_EQ(g_states[0], g_states[2]);
  EXPECT_EQ(g_states[0].depth, 1u);
  EXPECT_EQ(g_states[1].depth, 10u);
  EXPECT_EQ(g_states[1].contexts, g_states[0].contexts + 9);
  EXPECT_EQ(g_states[0].handler_base, 0u);
  EXPECT_EQ(g_states[1].handler_base, 1u);
  EXPECT_EQ(a.pools.frames_in_use, 0u);
  EXPECT_EQ(a.execution_contexts.size(), contexts);
}

// A plain frame roots its executable only when the general path needs it:
// until then the frame record's handle is the one the collector keeps
// current. The outer callee runs only hot instructions up to its call, so it
// is unrooted while stress collections under the inner callee move every
// executable to a new handle; after the return it reads a constant and
// resolves a binding by name through its executable. An error unwinds
// through such a frame and leaves the root stack as it found it.
TEST_F(VmCallsTest, AnUnrootedFrameFindsItsExecutableAfterCollections) {
  bind("probe", native(probe).value());
  bind("seven", Value::integer(7));
  // Made afresh for each run: stress collections move every handle.
  auto callee = [&](const std::string& body) {
    return script_function(".direct_arguments 0\n.environment_need 2\n", body);
  };
  auto outer = [&] {
    return script_function(".direct_arguments 1\n.environment_need 2\n",
                           "LoadFromIndex(0)\nEvaluateCall(0)\nLoadConstant(30)\n"
                           "ResolveBinding(seven)\nGetValue\nApplyAdditionBinaryOperator\nReturn\n");
  };
  // An error from the inner callee unwinds through the unrooted frame to
  // the caught handler of the run's code (collections that keep handles).
  for (bool collect : {false, true}) {
    agent_set_collect_every_safepoint(a, collect);
    const std::size_t before = a.scoped_roots.height();
    ExecutionOutcome out =
        run("PushExceptionJumpTarget(@catch)\nLoadFromIndex(0)\nLoadFromIndex(1)\nEvaluateCall(1)\n"
            "PopExceptionJumpTarget\nReturn\n@catch:\nLoadConstant(5)\nApplyAdditionBinaryOperator\nReturn\n",
            {outer(), callee("ResolveBinding(seven)\nGetValue\nThrow\n")});
    ASSERT_EQ(out.kind, ExecutionOutcome::Kind::Return) << error_text(out.value);
    EXPECT_EQ(out.value, Value::integer(12)) << collect;
    EXPECT_EQ(a.pools.frames_in_use, 0u);
    EXPECT_EQ(a.scoped_roots.height(), before + 1) << collect;
  }
  agent_set_collect_every_safepoint(a, false);
  // Last: the fixture's own handles do not survive stress collections.
  const GcStressOptions kept = a.gc_stress.options;
  for (bool collect : {false, true}) {
    if (collect) agent_set_gc_stress(a, GcStressOptions{1, 0, true});
    g_states.clear();
    const std::size_t roots = a.scoped_roots.height();
    ExecutionOutcome out = run("LoadFromIndex(0)\nLoadFromIndex(1)\nEvaluateCall(1)\nReturn\n",
                               {outer(), callee("ResolveBinding(probe)\nGetValue\nLoad\nEvaluateCall(0)\nReturn\n")});
    ASSERT_EQ(out.kind, ExecutionOutcome::Kind::Return) << error_text(out.value);
    EXPECT_EQ(out.value, Value::integer(37)) << collect;
    ASSERT_EQ(g_states.size(), 1u);
    EXPECT_EQ(g_states[0].depth, 2u);
    EXPECT_EQ(a.pools.frames_in_use, 0u);
    EXPECT_EQ(a.scoped_roots.height(), roots + 1) << collect;  // the run's own executable root
  }
  agent_set_gc_stress(a, kept);
}

// Frames save the collections stack's height as they find it: with the
// run's caller holding entries, every general instruction in a nested
// inline frame and every return or unwinding cuts back to that height and
// never below it.
TEST_F(VmCallsTest, InlineFramesKeepTheCollectionsTheirCallerHolds) {
  bind("seven", Value::integer(7));
  MeterVec<Value> held;
  held.push_back(Value::integer(41));
  const std::uint32_t first = scoped_collection_push(a, MeterVec<Value>());
  const std::uint32_t second = scoped_collection_push(a, std::move(held));
  Value inner = script_function(".direct_arguments 0\n.environment_need 2\n",
                                "ResolveBinding(seven)\nGetValue\nReturn\n");
  Value thrower = script_function(".direct_arguments 0\n.environment_need 2\n",
                                  "ResolveBinding(seven)\nGetValue\nThrow\n");
  Value outer = script_function(".direct_arguments 1\n.environment_need 2\n",
                                "LoadFromIndex(0)\nEvaluateCall(0)\nLoadConstant(30)\n"
                                "ResolveBinding(seven)\nGetValue\nApplyAdditionBinaryOperator\nReturn\n");
  struct Case {
    Value callee;
    std::int64_t value;
  } cases[] = {{inner, 37}, {thrower, 12}};
  for (const Case& c : cases) {
    ExecutionOutcome out =
        run("PushExceptionJumpTarget(@catch)\nLoadFromIndex(0)\nLoadFromIndex(1)\nEvaluateCall(1)\n"
            "PopExceptionJumpTarget\nReturn\n@catch:\nLoadConstant(5)\nApplyAdditionBinaryOperator\nReturn\n",
            {outer, c.callee});
    ASSERT_EQ(out.kind, ExecutionOutcome::Kind::Return) << error_text(out.value);
    EXPECT_EQ(out.value, Value::integer(c.value));
    EXPECT_EQ(a.pools.frames_in_use, 0u);
    ASSERT_EQ(a.scoped_collections.height(), 2u) << c.value;
    ASSERT_EQ(value_vec_len(a, second), 1u);
    EXPECT_EQ(value_vec_get(a, second, 0), Value::integer(41));
  }
  (void)scoped_collection_take(a, second);
  (void)scoped_collection_take(a, first);
  EXPECT_EQ(a.scoped_collections.height(), 0u);
}

// A fixed count places exactly that many slots; other callees read their
// arguments through a slice record of their own (an exhausted one without
// arguments), never through their caller's.
TEST_F(VmCallsTest, ArgumentsReachTheCalleeBySlotsOrBySlice) {
  bind("probe", native(probe).value());
  const std::string call_probe = "ResolveBinding(probe)\nGetValue\nLoad\nEvaluateCall(0)\n";
  Value fixed = script_function(".direct_arguments 2\n.environment_need 2\n", call_probe + "GetValueFromIndex(1)\nReturn\n");
  Value sliced = script_function(".environment_need 2\n", call_probe + "StoreConstant(0)\nReturn\n");
  g_states.clear();
  ExecutionOutcome out = run("LoadFromIndex(0)\nLoadConstant(1)\nLoadConstant(2)\nLoadConstant(3)\nEvaluateCall(3)\n"
                             "LoadFromIndex(0)\nLoadConstant(1)\nEvaluateCall(1)\nReturn\n",
                             {fixed});
  EXPECT_EQ(out.value, Value::undefined());
  ASSERT_EQ(g_states.size(), 2u);
  // The probe, a builtin, is called with its callee slot still on the
  // parked stack (it has no arguments): the frame's slots and one more.
  EXPECT_EQ(g_states[0].frame_base, 2u);
  EXPECT_EQ(g_states[0].stack, 5u);
  EXPECT_EQ(g_states[1].stack, 5u);

  g_states.clear();
  run("LoadFromIndex(0)\nLoadConstant(1)\nLoadConstant(2)\nEvaluateCall(2)\nLoadFromIndex(0)\nEvaluateCall(0)\nReturn\n",
      {sliced});
  ASSERT_EQ(g_states.size(), 2u);
  EXPECT_EQ(g_states[0].top_iterator, VmIteratorRecord::SliceIterator);
  EXPECT_EQ(g_states[0].stack, 3u);
  EXPECT_EQ(g_states[1].top_iterator, VmIteratorRecord::EmptySliceIterator);
  EXPECT_EQ(g_states[1].iterators, 1u);
}

// Construction inline: a base constructor's primitive gives the new object;
// a derived constructor's 1 is the TypeError, its undefined before super()
// the ReferenceError, its object that object.
TEST_F(VmCallsTest, ConstructFramesApplyTheirReturnRules) {
  Object proto = object();
  Value base = script_function(".environment_need 2\n", "StoreConstant(1)\nReturn\n", ConstructorKind::Base);
  put(Object::make(base.tag(), base.handle()), "prototype", proto.value());
  ExecutionOutcome out = run("LoadFromIndex(0)\nEvaluateNew(0)\nReturn\n", {base});
  ASSERT_TRUE(out.value.is_object()) << error_text(out.value);
  EXPECT_EQ(object_internal_get_prototype_of(a, Object::make(out.value.tag(), out.value.handle())).value(), proto);

  struct Case {
    const char* body;
    const char* outcome;
  };
  const Case cases[] = {
      {"StoreConstant(1)\nReturn\n", "TypeError: derived class constructor returned invalid value 1"},
      {"StoreConstant(undefined)\nReturn\n", "ReferenceError: Uninitialized this binding"},
      {"Return\n", "ReferenceError: Uninitialized this binding"},
  };
  for (const Case& c : cases) {
    Value derived = script_function(".environment_need 0\n", c.body, ConstructorKind::Derived);
    out = run("PushExceptionJumpTarget(@catch)\nLoadFromIndex(0)\nEvaluateNew(0)\nPopExceptionJumpTarget\nReturn\n"
              "@catch:\nReturn\n",
              {derived});
    EXPECT_EQ(error_text(out.value), c.outcome) << c.body;
  }
  Value returns_object = script_function(".environment_need 0\n", "ResolveBinding(o)\nGetValue\nReturn\n",
                                         ConstructorKind::Derived);
  bind("o", proto.value());
  EXPECT_EQ(run("LoadFromIndex(0)\nEvaluateNew(0)\nReturn\n", {returns_object}).value, proto.value());
  EXPECT_EQ(a.pools.frames_in_use, 0u);
}

// At most 3500 contexts on the stack: a call made above that is left to
// the general path, which reports the overflow.
TEST_F(VmCallsTest, AFrameIsEnteredOnlyUnder3501Contexts) {
  Value f = script_function(".direct_arguments 0\n.environment_need 2\n", "Return\n");
  ScopedIndex caller = assemble("Return\n");
  while (a.execution_contexts.size() < kMaxExecutionContexts) a.execution_contexts.push_back(ExecutionContext(realm));
  for (bool expected : {true, false}) {
    Vm vm;
    vm.stack.push_back(f);
    vm.ip = 3;
    EXPECT_EQ(vm_enter_inline_frame(a, vm, caller, Op::EvaluateCall, 0), expected) << a.execution_contexts.size();
    if (expected) {
      EXPECT_EQ(vm.depth, 1u);
      EXPECT_TRUE(vm_leave_inline_frame(a, vm, false).is_empty());
      EXPECT_EQ(vm.ip, 3u);
      EXPECT_TRUE(vm.stack.empty());
    }
    a.execution_contexts.push_back(ExecutionContext(realm));
  }
}

// Which code may run before its frame has a context: slot, stack and
// result-register moves and the return; anything else needs the context.
TEST_F(VmCallsTest, SlotOnlyCodeIsRecognisedByEveryInstruction) {
  const struct {
    const char* body;
    bool slot_only;
  } cases[] = {
      {"GetValueFromIndex(0)\nReturn\n", true},
      {"LoadFromIndexLoadFromIndex(0, 1)\nLoadFromIndex(0)\nLoad\nReturn\n", true},
      {"GetValueFromIndex(0)\n", true},
      {"GetValueFromIndex(0)\nStoreConstant(0)\nReturn\n", false},
      {"ResolveBinding(probe)\nGetValue\nReturn\n", false},
      {"GetValueFromIndex(0)\nJump(@end)\n@end:\nReturn\n", false},
  };
  for (const auto& c : cases) {
    Value f = script_function(".direct_arguments 2\n.environment_need 2\n", c.body);
    ExecutableRecord& exe = heap.get(BaseIndex<ExecutableRecord>::from_raw(
        heap.get(BaseIndex<ECMAScriptFunctionRecord>::from_raw(f.handle())).executable));
    EXPECT_EQ(vm_slot_only_code(exe), c.slot_only) << c.body;
    EXPECT_EQ(vm_slot_only_code(exe), c.slot_only) << c.body;
  }
}

// A frame that deferred its context gets, when asked, the context its entry
// would have pushed, for each this mode; leaving it without one pops none.
TEST_F(VmCallsTest, ADeferredContextIsTheOneEntryWouldHavePushed) {
  const std::uint64_t contexts = a.execution_contexts.size();
  for (ThisMode mode : {ThisMode::Strict, ThisMode::Global, ThisMode::Lexical}) {
    Value f = script_function(".direct_arguments 1\n.environment_need 2\n", "GetValueFromIndex(0)\nReturn\n",
                              ConstructorKind::None, mode);
    ScopedIndex caller = assemble("Return\n");
    Vm vm;
    vm.stack.push_back(f);
    vm.stack.push_back(Value::integer(4));
    vm.ip = 3;
    ASSERT_TRUE(vm_enter_inline_frame(a, vm, caller, Op::EvaluateCall, 1));
    ASSERT_EQ(a.execution_contexts.size(), contexts + 1);
    const ExecutionContext eager = a.execution_contexts.back();
    a.execution_contexts.pop_back();
    InlineCallFrame& frame = a.pools.frames[a.pools.frames_in_use - 1];
    frame.context_pending = true;
    vm_ensure_context(a, vm);
    EXPECT_FALSE(frame.context_pending);
    ASSERT_EQ(a.execution_contexts.size(), contexts + 1);
    const ExecutionContext& made = a.execution_contexts.back();
    EXPECT_EQ(made.realm, eager.realm);
    EXPECT_EQ(made.function, eager.function);
    EXPECT_EQ(made.script_or_module, eager.script_or_module);
    EXPECT_EQ(made.this_environment, eager.this_environment);
    EXPECT_EQ(made.cached_this, eager.cached_this);
    ASSERT_TRUE(made.code && eager.code);
    EXPECT_EQ(made.code->lexical, eager.code->lexical);
    EXPECT_EQ(made.code->variable, eager.code->variable);
    EXPECT_EQ(made.code->private_environment, eager.code->private_environment);
    EXPECT_EQ(made.code->strict, eager.code->strict);
    EXPECT_EQ(made.code->source_code, eager.code->source_code);
    vm_ensure_context(a, vm);
    EXPECT_EQ(a.execution_contexts.size(), contexts + 1);

    a.execution_contexts.pop_back();
    frame.context_pending = true;
    EXPECT_TRUE(vm_leave_inline_frame(a, vm, false).is_empty());
    EXPECT_EQ(a.execution_contexts.size(), contexts);
    EXPECT_EQ(a.execution_contexts.back().code->lexical, lexical);
    EXPECT_EQ(vm.depth, 0u);
  }
}

// Calls of a slot-only callee from the loop, with a collection at every
// safepoint (entry is one): the answers, and the context stack as before.
TEST_F(VmCallsTest, SlotOnlyCalleesLeaveTheContextStackAsTheyFoundIt) {
  Value f = script_function(".direct_arguments 2\n.environment_need 2\n", "GetValueFromIndex(1)\nReturn\n");
  const std::uint64_t contexts = a.execution_contexts.size();
  for (bool collect : {false, true}) {
    agent_set_collect_every_safepoint(a, collect);
    ExecutionOutcome out = run("LoadFromIndex(0)\nLoadConstant(1)\nEvaluateCall(1)\nLoad\n"
                               "LoadFromIndex(0)\nLoadConstant(2)\nLoadConstant(3)\nEvaluateCall(2)\nReturn\n",
                               {f});
    EXPECT_EQ(out.value, Value::integer(3)) << collect;
    EXPECT_EQ(a.execution_contexts.size(), contexts) << collect;
  }
  agent_set_collect_every_safepoint(a, false);
}

// The plain call entry of each kind of callee, worked out on its first plain
// call and read from its record on the next: only a callee that runs in its
// closure environment with a fixed argument count and is neither a class
// constructor, a generator nor async is entered inline by the plain call;
// every other one goes to the general path, which answers as before.
TEST_F(VmCallsTest, ThePlainCallEntryIsWorkedOutOnceAndRefusesWhatTheInlineEntryCannotRun) {
  using K = ECMAScriptFunctionKind;
  using C = ConstructorKind;
  using E = PlainCallEntry;
  const char* const fixed = ".direct_arguments 1\n.environment_need 2\n";
  const char* const slot_body = "GetValueFromIndex(0)\nReturn\n";
  const struct {
    const char* directives;
    const char* body;
    C constructor;
    K kind;
    E entry;
    bool runs;  // called from the loop (generator and async kinds are only classified)
  } cases[] = {
      {fixed, slot_body, C::None, K::Normal, E::InlineSlotOnly, true},
      {fixed, slot_body, C::Base, K::Normal, E::InlineSlotOnly, true},
      {fixed, slot_body, C::None, K::Arrow, E::InlineSlotOnly, true},
      {fixed, "GetValueFromIndex(0)\nJump(@end)\n@end:\nReturn\n", C::None, K::Normal, E::Inline, true},
      {fixed, slot_body, C::BaseClass, K::ClassConstructor, E::General, true},
      {fixed, slot_body, C::Derived, K::ClassConstructor, E::General, true},
      // Code that binds names of its own runs in a fresh environment, and
      // never defers its context even when it only moves slot values.
      {".direct_arguments 1\n.environment_need 1\n", slot_body, C::None, K::Normal, E::Inline, true},
      {".direct_arguments 1\n.environment_need 0\n", slot_body, C::None, K::Normal, E::General, true},
      {".environment_need 2\n", "StoreConstant(7)\nReturn\n", C::None, K::Normal, E::General, true},
      {fixed, slot_body, C::None, K::Generator, E::General, false},
      {fixed, slot_body, C::None, K::Async, E::General, false},
      {fixed, slot_body, C::None, K::AsyncGenerator, E::General, false},
      {fixed, slot_body, C::None, K::AsyncArrow, E::General, false},
  };
  for (const auto& c : cases) {
    const std::string label = std::string(c.directives) + c.body + std::to_string(static_cast<int>(c.kind));
    Value f = script_function(c.directives, c.body, c.constructor);
    ECMAScriptFunctionRecord& record = heap.get(BaseIndex<ECMAScriptFunctionRecord>::from_raw(f.handle()));
    record.function_kind = c.kind;
    if (!c.runs) {
      EXPECT_EQ(vm_work_out_plain_entry(heap, record), c.entry) << label;
      continue;
    }
    for (int call = 0; call < 2; ++call) {
      ExecutionOutcome out = run("LoadFromIndex(0)\nLoadConstant(7)\nEvaluateCall(1)\nReturn\n", {f});
      if (c.constructor >= C::BaseClass) {
        EXPECT_EQ(out.kind, ExecutionOutcome::Kind::Throw) << label;
        EXPECT_EQ(error_text(out.value).rfind("TypeError", 0), 0u) << label << error_text(out.value);
      } else {
        EXPECT_EQ(out.kind, ExecutionOutcome::Kind::Return) << label;
        EXPECT_EQ(out.value, Value::integer(7)) << label;
      }
      const ECMAScriptFunctionRecord& after = heap.get(BaseIndex<ECMAScriptFunctionRecord>::from_raw(f.handle()));
      EXPECT_EQ(after.plain_entry, c.entry) << label;
      if (c.entry >= E::Inline) {
        EXPECT_EQ(after.plain_fresh_environment, std::strstr(c.directives, "need 1") != nullptr) << label;
      }
      EXPECT_EQ(a.pools.frames_in_use, 0u) << label;
    }
  }
}

// The plain entry's copy of the callee's argument count and code view, kept
// in the function record from its first plain call, stays the callee's own
// when collections move its executable (garbage made before it is freed
// under it at the entry's safepoint, so its handle changes); the second
// call of each run reads only the copy. Arguments are cut or padded to the
// count either way.
TEST_F(VmCallsTest, ThePlainEntryKeepsTheCalleesCodeAcrossCollections) {
  const struct {
    const char* arguments;
    int count;
    Value expected;
  } cases[] = {
      {"LoadConstant(1)\nLoadConstant(2)\nLoadConstant(3)\n", 3, Value::integer(2)},
      {"LoadConstant(4)\n", 1, Value::undefined()},
      {"LoadConstant(5)\nLoadConstant(6)\n", 2, Value::integer(6)},
      {"", 0, Value::undefined()},
  };
  const GcStressOptions kept = a.gc_stress.options;
  for (bool collect : {false, true}) {
    for (const auto& c : cases) {
      const std::string label = std::string(c.arguments) + (collect ? " collecting" : "");
      // The script context's environment, wherever the last run's
      // collections left it.
      lexical = a.execution_contexts.back().code->lexical;
      for (int i = 0; i < 4; ++i) {
        AssembleResult garbage = assemble_executables(a, "### executable 1: script\nLoadConstant(0)\nReturn\n", {});
        ASSERT_FALSE(garbage.error);
      }
      Value f = script_function(".direct_arguments 2\n.environment_need 2\n", "GetValueFromIndex(1)\nReturn\n");
      if (collect) {
        // The record the calls take holds another kind's handles of a
        // dead frame, which a collection in a plain frame must not follow.
        if (a.pools.frames.size() == 0) a.pools.frames.push_back(InlineCallFrame{});
        a.pools.frames[0].function_environment = 0xFFFFFFF0u;
        a.pools.frames[0].generator = 0xFFFFFFF0u;
        agent_set_gc_stress(a, GcStressOptions{1, 0, true});
      }
      const std::string call = "LoadFromIndex(0)\n" + std::string(c.arguments) + "EvaluateCall(" +
                               std::to_string(c.count) + ")\n";
      ExecutionOutcome out = run(call + call + "Return\n", {f});
      agent_set_gc_stress(a, kept);
      ASSERT_EQ(out.kind, ExecutionOutcome::Kind::Return) << label << error_text(out.value);
      EXPECT_EQ(out.value, c.expected) << label;
      EXPECT_EQ(a.pools.frames_in_use, 0u) << label;
      if (!collect) {
        const ECMAScriptFunctionRecord& r = heap.get(BaseIndex<ECMAScriptFunctionRecord>::from_raw(f.handle()));
        ASSERT_EQ(r.plain_entry, PlainCallEntry::InlineSlotOnly) << label;
        EXPECT_EQ(r.plain_argument_count, 2u) << label;
        EXPECT_EQ(r.plain_view, &heap.get(BaseIndex<ExecutableRecord>::from_raw(r.executable)).code->view) << label;
      }
    }
  }
  EXPECT_GT(a.gc_stress.collections, 0u);
}

// --- Function objects ------------------------------------------------------------------

// The arrow and function tables of one script over a body executable 2.
const char* const kTables =
    ".arrow exe=2 kind=5 strict=0 span=0..1 args=0 name_state=2\n"
    ".arrow exe=2 kind=5 strict=0 span=0..1 args=0 name_state=0\n"
    ".arrow exe=2 kind=6 strict=0 span=0..1 args=0 name_state=1\n"
    ".function g exe=2 kind=0 strict=0 span=0..9 args=300 name_state=2 node_flag=1\n"
    ".function - exe=2 kind=1 strict=0 span=0..9 args=0 name_state=2 node_flag=1\n"
    ".function gen exe=2 kind=2 strict=0 span=0..9 args=1 name_state=2 node_flag=0\n";
const char* const kBody = "### executable 2: function f\nReturn\n";

TEST_F(VmCallsTest, InstantiationNamesFunctionsByTheirNameSource) {
  struct Case {
    const char* code;
    const char* name;
  };
  const Case cases[] = {
      {"InstantiateArrowFunctionExpression(#0)\n", ""},
      {"StoreConstant(\"f\")\nInstantiateArrowFunctionExpression(#1)\n", "f"},
      {"LoadConstant(\"k\")\nInstantiateArrowFunctionExpression(#2)\n", "k"},
      {"InstantiateOrdinaryFunctionExpression(#0)\n", "g"},
      {"InstantiateOrdinaryFunctionExpression(#1)\n", ""},
  };
  for (const Case& c : cases) {
    ExecutionOutcome out = run(std::string(kTables) + c.code + "Return\n" + kBody);
    ASSERT_EQ(out.value.tag(), Tag::ECMAScriptFunction) << c.code;
    EXPECT_EQ(text(heap.get(BaseIndex<ECMAScriptFunctionRecord>::from_raw(out.value.handle())).name), c.name) << c.code;
  }
  // The stack-top name is read, not popped.
  ExecutionOutcome peeked = run(std::string(kTables) + "LoadConstant(\"k\")\nInstantiateArrowFunctionExpression(#2)\nStore\nReturn\n" + kBody);
  EXPECT_EQ(text(peeked.value), "k");
}

// Arrows and async functions have no "prototype" and construct nothing; an
// ordinary function is a constructor with one; a generator's inherits from
// %GeneratorFunction.prototype.prototype% and is no constructor's.
TEST_F(VmCallsTest, InstantiationGivesEachKindItsPrototype) {
  auto made = [&](const char* code) {
    Value f = run(std::string(kTables) + code + "Return\n" + kBody).value;
    EXPECT_EQ(f.tag(), Tag::ECMAScriptFunction) << code;
    return Object::make(f.tag(), f.handle());
  };
  for (const char* code : {"InstantiateArrowFunctionExpression(#0)\n", "InstantiateOrdinaryFunctionExpression(#1)\n"}) {
    Object f = made(code);
    EXPECT_EQ(get_value(f, "prototype"), Value::undefined()) << code;
    EXPECT_FALSE(function_is_constructor(a, FunctionValue::unchecked(f.value()))) << code;
  }
  Object g = made("InstantiateOrdinaryFunctionExpression(#0)\n");
  EXPECT_TRUE(function_is_constructor(a, FunctionValue::unchecked(g.value())));
  Value prototype = get_value(g, "prototype");
  ASSERT_TRUE(prototype.is_object());
  EXPECT_EQ(get_value(Object::make(prototype.tag(), prototype.handle()), "constructor"), g.value());
  EXPECT_EQ(get_value(g, "length"), Value::integer(300));

  Object gen = made("InstantiateOrdinaryFunctionExpression(#2)\n");
  EXPECT_FALSE(function_is_constructor(a, FunctionValue::unchecked(gen.value())));
  Value gp = get_value(gen, "prototype");
  ASSERT_TRUE(gp.is_object());
  EXPECT_EQ(object_internal_get_prototype_of(a, Object::make(gp.tag(), gp.handle())).value(),
            intrinsic_object(in(), IntrinsicObject::GeneratorPrototype));
  std::string message =
      error_text(run(std::string(kTables) + "InstantiateOrdinaryFunctionExpression(#2)\nLoad\nEvaluateNew(0)\nReturn\n" + kBody).value);
  EXPECT_TRUE(message.ends_with("' is not a constructor.")) << message;
}

// A named function expression closes over a scope of its own that binds
// its name to itself.
TEST_F(VmCallsTest, ANamedFunctionExpressionBindsItselfInItsOwnScope) {
  Value f = run(std::string(kTables) + "InstantiateOrdinaryFunctionExpression(#0)\nReturn\n" + kBody).value;
  EnvironmentHandle env = heap.get(BaseIndex<ECMAScriptFunctionRecord>::from_raw(f.handle())).environment;
  ASSERT_EQ(env.kind, 1);
  EXPECT_EQ(environment_outer(heap, env), lexical);
  BindingRead read = declarative_env_get_binding_value(declarative_env_bindings(heap, env), str("g"));
  EXPECT_EQ(read.value, f);
  // A declaration's name only names it.
  Value gen = run(std::string(kTables) + "InstantiateOrdinaryFunctionExpression(#2)\nReturn\n" + kBody).value;
  EXPECT_EQ(heap.get(BaseIndex<ECMAScriptFunctionRecord>::from_raw(gen.handle())).environment, lexical);
}

// --- Suspension and resumption ---------------------------------------------------

TEST_F(VmCallsTest, YieldSavesTheStacksAndAResumptionContinuesAfterIt) {
  const std::string body =
      "LoadConstant(3)\nPushExceptionJumpTarget(@catch)\nStoreConstant(7)\nYieldValue\nPopExceptionJumpTarget\n"
      "ApplyAdditionBinaryOperator\nReturn\n@catch:\nPopStack\nReturn\n";
  ScopedIndex exe = assemble(body);
  Vm vm;
  vm.stack.reserve_exact(1000);
  ExecutionOutcome out = vm_execute(vm, a, exe);
  ASSERT_EQ(out.kind, ExecutionOutcome::Kind::Yield);
  EXPECT_EQ(out.value, Value::integer(7));
  EXPECT_TRUE(out.delegated);
  ASSERT_TRUE(out.state);
  EXPECT_EQ(out.state->stack.size(), 1u);
  EXPECT_EQ(out.state->stack.capacity(), 8u);
  EXPECT_EQ(out.state->exception_handler_stack.size(), 1u);

  // A normal resumption delivers the value of the yield.
  ExecutionOutcome done = vm_resume_with_value(a, std::move(out.state), exe, Value::integer(4));
  EXPECT_EQ(done.kind, ExecutionOutcome::Kind::Return);
  EXPECT_EQ(done.value, Value::integer(7));

  // A throw resumption continues in the surrounding catch.
  Vm again;
  out = vm_execute(again, a, exe);
  done = vm_resume_with_throw(a, std::move(out.state), exe, Value::integer(9));
  EXPECT_EQ(done.kind, ExecutionOutcome::Kind::Return);
  EXPECT_EQ(done.value, Value::integer(9));

  // Without a handler the outcome is the throw at once.
  ScopedIndex bare = assemble("StoreConstant(1)\nYield\nReturn\n");
  Vm third;
  out = vm_execute(third, a, bare);
  EXPECT_FALSE(out.delegated);
  done = vm_resume_with_throw(a, std::move(out.state), bare, Value::integer(6));
  EXPECT_EQ(done.kind, ExecutionOutcome::Kind::Throw);
  EXPECT_EQ(done.value, Value::integer(6));
}

// A resumption runs in the box of its saved state: a suspension leaves the
// stacks in it and hands the same box on with its registers cleared; a run
// that ends gives the box, emptied, to the spares.
TEST_F(VmCallsTest, AResumptionRunsInItsBoxAndASuspensionHandsItOn) {
  ScopedIndex exe = assemble("LoadConstant(3)\nStoreConstant(7)\nYieldValue\nLoadConstant(5)\nStoreConstant(8)\nAwait\n"
                             "PopStack\nApplyAdditionBinaryOperator\nReturn\n");
  Vm vm;
  ExecutionOutcome out = vm_execute(vm, a, exe);
  ASSERT_EQ(out.kind, ExecutionOutcome::Kind::Yield);
  ASSERT_TRUE(out.state);
  const SuspendedVmState* box = out.state.get();
  const std::uint64_t first_ip = box->ip;

  out = vm_resume_with_value(a, std::move(out.state), exe, Value::integer(4));
  ASSERT_EQ(out.kind, ExecutionOutcome::Kind::Await);
  EXPECT_EQ(out.value, Value::integer(8));
  ASSERT_EQ(out.state.get(), box);
  EXPECT_EQ(a.pools.boxed_run, nullptr);
  ASSERT_EQ(box->stack.size(), 2u);
  EXPECT_EQ(box->stack[0], Value::integer(3));
  EXPECT_EQ(box->stack[1], Value::integer(5));
  EXPECT_GT(box->ip, first_ip);
  EXPECT_TRUE(box->result.is_empty());
  EXPECT_EQ(box->limit, 0u);
  EXPECT_EQ(box->depth, 0u);

  const std::size_t spares = a.pools.spare_state_count;
  out = vm_resume_with_value(a, std::move(out.state), exe, Value::integer(6));
  EXPECT_EQ(out.kind, ExecutionOutcome::Kind::Return);
  EXPECT_EQ(out.value, Value::integer(9));
  EXPECT_FALSE(out.state);
  ASSERT_EQ(a.pools.spare_state_count, spares + 1);
  EXPECT_EQ(a.pools.spare_states[spares].get(), box);
  EXPECT_EQ(box->stack.capacity(), 0u);
}

TEST_F(VmCallsTest, AnAwaitOutcomeCarriesItsPromise) {
  Vm vm;
  vm.stack.push_back(Value::integer(1));
  vm.result = Value::heap(Tag::Promise, 1);
  vm.ip = 12;
  ExecutionOutcome out = vm_finish_frame(vm, a, Status{Status::Await, Value()}).value();
  ASSERT_EQ(out.kind, ExecutionOutcome::Kind::Await);
  EXPECT_EQ(out.value, Value::heap(Tag::Promise, 1));
  EXPECT_EQ(out.state->ip, 12u);
  EXPECT_EQ(out.state->stack.size(), 1u);
  EXPECT_TRUE(vm.stack.empty());

  // A value that is no object stands for its fulfilled promise; another
  // object cannot be awaited as is.
  Vm plain;
  plain.result = Value::integer(1);
  ExecutionOutcome value = vm_finish_frame(plain, a, Status{Status::Await, Value()}).value();
  ASSERT_EQ(value.kind, ExecutionOutcome::Kind::Await);
  EXPECT_EQ(value.value, Value::integer(1));
  Vm other;
  other.result = Value::heap(Tag::Object, 1);
  EXPECT_EQ(fatal_message([&] { (void)vm_finish_frame(other, a, Status{Status::Await, Value()}); }),
            "assertion failed: an awaited value is a Promise or no object");
  Vm empty;
  EXPECT_EQ(fatal_message([&] { (void)vm_finish_frame(empty, a, Status{Status::Yield, Value()}); }),
            "Expected result value to not be empty");
}

}  // namespace
}  // namespace kelvo
