// Calls from the interpreter through the general call machinery (native
// callees), the this value of each call form, spread counts, construction,
// super calls, direct eval and new.target; suspension and resumption.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "kelvo-safe/kelvo_vm/ecmascript/execution/environments/declarative_environment.h"
#include "kelvo-safe/kelvo_vm/ecmascript/execution/environments/environments.h"
#include "kelvo-safe/kelvo_vm/ecmascript/execution/limits.h"
#include "kelvo-safe/kelvo_vm/engine/bytecode/executable/assembler.h"
#include "kelvo-safe/kelvo_vm/engine/bytecode/vm/suspension.h"
#include "kelvo-safe/kelvo_vm/engine/bytecode/vm/vm_calls.h"
#include "kelvo-safe/kelvo_vm/engine/rootable/scoped.h"
#include "kelvo-safe/kelvo_vm/tests/full_realm_fixture.h"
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

class VmCallsTest : public testing_support::FullRealmTest {
 protected:
  EnvironmentHandle lexical;

  VmCallsTest() {
    EnvironmentHandle global = realm_global_environment_handle(a, realm);
    lexical = new_declarative_environment(heap, global);
    ExecutionContext context(realm);
    context.code = ExecutionContext::CodeState{lexical, lexical, 0, true};
    a.execution_contexts.push_back(std::move(context));
    g_this = Value();
    g_arguments.clear();
  }

  ScopedIndex assemble(const std::string& body) {
    AssembleResult r = assemble_executables(a, "### executable 1: script\n" + body, DumpOptions{});
    EXPECT_FALSE(r.error) << (r.error ? r.error->text : "");
    return scoped_root_heap_record(a, r.executables.at(0).index);
  }
  // Runs the body on a `Vm` whose stack starts with `slots`.
  ExecutionOutcome run(const std::string& body, std::vector<Value> slots = {}, Reference reference = Reference{}) {
    ScopedIndex exe = assemble(body);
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
  out = run("LoadFromIndex(0)\nLoadConstant(0)\nLoadConstant(7)\nLoadConstant(8)\nStoreConstant(2)\nEvaluateCall(65535)\n"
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
  EXPECT_EQ(error_text(run("LoadConstant(\"1\")\nDirectEvalCall(1)\nReturn\n").value),
            "TypeError: not yet implemented: eval");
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

std::string read_file(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream s;
  s << in.rdbuf();
  return s.str();
}

std::string first_line(const std::string& out) { return out.substr(0, out.find('\n')); }

// Every call fixture gives its "// expect:" outcome with inline frames (in
// both loop modes and with a collection at every safepoint) and through the
// general call machinery alone. The general path calls script functions
// through their [[Call]] and [[Construct]], which stop as not yet
// implemented until the script-function call lands; only those stops are
// let through.
TEST(VmCallFixtures, InlineAndGeneralPathsAgree) {
  std::string dir = std::string(QM_SOURCE_DIR) + "/kelvo-safe/kelvo_vm/tests/vm/calls/";
  std::vector<std::string> files;
  for (const auto& entry : std::filesystem::directory_iterator(dir)) {
    if (entry.path().extension() == ".js") files.push_back(entry.path().string());
  }
  std::sort(files.begin(), files.end());
  ASSERT_GE(files.size(), 10u);
  for (const std::string& file : files) {
    std::string text = read_file(file);
    std::string expect = text.substr(text.find("// expect: ") + 11);
    expect = expect.substr(0, expect.find('\n'));
    for (int variant = 0; variant < 4; ++variant) {
      tools::RunOptions options;
      options.mode = variant == 1 ? VmMode::Switch : VmMode::Product;
      options.collect_every_safepoint = variant == 2;
      options.general = variant == 3;
      std::string got = first_line(tools::run_program(file, text, options).out);
      if (variant == 3 && (got == "fatal: not yet implemented: calling a script function" ||
                           got == "fatal: not yet implemented: constructing a script function")) {
        continue;
      }
      EXPECT_EQ(got, expect) << file << " variant " << variant;
    }
  }
}

// The counters of an inline recursion: one interpreter entry, one inline
// call per call, and at most 64 frame records kept once it has returned.
TEST(VmCallFixtures, DeepRecursionRunsInOneEntryAndKeeps64Frames) {
  tools::RunOptions options;
  options.stats = true;
  std::string out = tools::run_program(
                        "deep.js", "function d(n) { return n === 0 ? 0 : d(n - 1) + 1; }\nreturn d(200);\n", options)
                        .out;
  EXPECT_EQ(first_line(out), "Return: 200");
  EXPECT_NE(out.find("\nvm entries: 1\n"), std::string::npos) << out;
  EXPECT_NE(out.find("\ninline calls: 201\n"), std::string::npos) << out;
  EXPECT_NE(out.find("\nmax depth: 201\n"), std::string::npos) << out;
  EXPECT_NE(out.find("\nframe pool: 64\n"), std::string::npos) << out;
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
  ExecutionOutcome done = vm_resume_with_value(a, std::move(*out.state), exe, Value::integer(4));
  EXPECT_EQ(done.kind, ExecutionOutcome::Kind::Return);
  EXPECT_EQ(done.value, Value::integer(7));

  // A throw resumption continues in the surrounding catch.
  Vm again;
  out = vm_execute(again, a, exe);
  done = vm_resume_with_throw(a, std::move(*out.state), exe, Value::integer(9));
  EXPECT_EQ(done.kind, ExecutionOutcome::Kind::Return);
  EXPECT_EQ(done.value, Value::integer(9));

  // Without a handler the outcome is the throw at once.
  ScopedIndex bare = assemble("StoreConstant(1)\nYield\nReturn\n");
  Vm third;
  out = vm_execute(third, a, bare);
  EXPECT_FALSE(out.delegated);
  done = vm_resume_with_throw(a, std::move(*out.state), bare, Value::integer(6));
  EXPECT_EQ(done.kind, ExecutionOutcome::Kind::Throw);
  EXPECT_EQ(done.value, Value::integer(6));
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

  Vm other;
  other.result = Value::integer(1);
  EXPECT_EQ(fatal_message([&] { (void)vm_finish_frame(other, a, Status{Status::Await, Value()}); }),
            "assertion failed: an awaited value is a Promise");
  Vm empty;
  EXPECT_EQ(fatal_message([&] { (void)vm_finish_frame(empty, a, Status{Status::Yield, Value()}); }),
            "Expected result value to not be empty");
}

}  // namespace
}  // namespace kelvo
