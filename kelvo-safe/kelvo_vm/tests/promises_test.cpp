// Promise records and settlement, resolving functions, PromiseResolve, the
// job records and their runner.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "kelvo-safe/kelvo_vm/ecmascript/builtins/bound_function.h"
#include "kelvo-safe/kelvo_vm/ecmascript/builtins/control_abstraction_objects/promise_objects/promise_abstract_operations/promise_capability.h"
#include "kelvo-safe/kelvo_vm/ecmascript/builtins/control_abstraction_objects/promise_objects/promise_abstract_operations/promise_jobs.h"
#include "kelvo-safe/kelvo_vm/ecmascript/builtins/control_abstraction_objects/promise_objects/promise_abstract_operations/promise_resolving_functions.h"
#include "kelvo-safe/kelvo_vm/ecmascript/builtins/ecmascript_function.h"
#include "kelvo-safe/kelvo_vm/ecmascript/builtins/promise.h"
#include "kelvo-safe/kelvo_vm/engine/bytecode/executable/assembler.h"
#include "kelvo-safe/kelvo_vm/engine/rootable/rooted_operations.h"
#include "kelvo-safe/kelvo_vm/engine/rootable/scoped.h"
#include "kelvo-safe/kelvo_vm/heap/heap_gc.h"
#include "kelvo-safe/kelvo_vm/tests/full_realm_fixture.h"

namespace kelvo {
namespace {

using testing_support::FullRealmTest;

// What the native callbacks saw, in call order.
std::vector<std::string> g_log;

std::string describe(Agent& agent, Value v) {
  if (v.is_string()) return std::string(string_bytes(agent.heap, v));
  if ((v.bits() & 0xFF) == 8) return std::to_string(static_cast<std::int64_t>(v.bits()) >> 8);
  if (v.is_undefined()) return "undefined";
  return "tag" + std::to_string(static_cast<int>(v.tag()));
}

Value first(ArgumentsList args) { return args.empty() ? Value::undefined() : args[0]; }

Completion<Value> log_a(Agent& agent, Value, ArgumentsList args) {
  g_log.push_back("a:" + describe(agent, first(args)));
  return Value::undefined();
}
Completion<Value> log_b(Agent& agent, Value, ArgumentsList args) {
  g_log.push_back("b:" + describe(agent, first(args)));
  return first(args);
}
Completion<Value> throw_it(Agent&, Value, ArgumentsList args) { return Thrown{first(args)}; }
// A "then" that records its receiver and calls resolve(7).
Completion<Value> then_resolving_7(Agent& agent, Value, ArgumentsList args) {
  g_log.push_back("then called");
  Value seven[1] = {Value::integer(7)};
  if (args.size() < 2) return Value::undefined();
  QW_TRY_VOID(call_function(agent, args[0], Value::undefined(), seven));
  return Value::undefined();
}
Completion<Value> then_getter(Agent&, Value, ArgumentsList) {
  g_log.push_back("getter ran");
  return Value::undefined();
}

class PromiseTest : public FullRealmTest {
 protected:
  ~PromiseTest() override { hooks.promise_jobs.clear(); }
  void SetUp() override { g_log.clear(); }

  std::uint32_t pending() { return heap_push_pending_promise(heap).handle(); }
  PromiseRecord& record(std::uint32_t p) { return promise_record(heap, p); }
  std::uint32_t derived_then(std::uint32_t p, FunctionValue on_fulfilled, ReactionHandler on_rejected = ReactionHandler::none()) {
    std::uint32_t derived = pending();
    perform_promise_then(a, p, ReactionHandler::callback(on_fulfilled.value()), on_rejected, PromiseCapability{derived, false});
    return derived;
  }
  std::string state(std::uint32_t p) {
    const PromiseRecord& r = record(p);
    if (const auto* f = std::get_if<PromiseFulfilled>(&r.state)) return "fulfilled " + describe(a, f->value);
    if (const auto* j = std::get_if<PromiseRejected>(&r.state)) {
      Value reason = j->reason;
      if (reason.tag() == Tag::Error) return "rejected " + thrown(Completion<Value>(Thrown{reason}));
      return "rejected " + describe(a, reason);
    }
    return std::get<PromisePending>(r.state).already_resolved ? "pending, resolved" : "pending";
  }
  Object object_with_then(FunctionValue then) {
    Object o = object();
    put(o, "then", then.value());
    return o;
  }
};

TEST_F(PromiseTest, ReactionsBecomeJobsInRegistrationOrder) {
  std::uint32_t p = pending();
  FunctionValue fa = native(log_a), fb = native(log_b);
  std::uint32_t d1 = derived_then(p, fa);
  std::uint32_t d2 = derived_then(p, fb);
  std::uint32_t d3 = derived_then(p, fa);
  EXPECT_EQ(std::get<PromisePending>(record(p).state).fulfil_reactions.size(), 3u);
  fulfill_promise(a, p, Value::integer(5));
  EXPECT_EQ(hooks.promise_jobs.size(), 3u);
  EXPECT_TRUE(g_log.empty()) << "settlement runs no reaction itself";
  EXPECT_EQ(hooks.run_jobs(a), 3u);
  EXPECT_EQ(g_log, (std::vector<std::string>{"a:5", "b:5", "a:5"}));
  EXPECT_EQ(state(d1), "fulfilled undefined");
  EXPECT_EQ(state(d2), "fulfilled 5");
  EXPECT_EQ(state(d3), "fulfilled undefined");
  // The reject reactions were let go with the pending state.
  EXPECT_TRUE(std::holds_alternative<PromiseFulfilled>(record(p).state));
}

TEST_F(PromiseTest, HandlerOutcomesSettleTheDerivedPromise) {
  std::uint32_t p = pending();
  std::uint32_t thrown_from = derived_then(p, native(throw_it));
  std::uint32_t passed = pending();
  perform_promise_then(a, p, ReactionHandler::none(), ReactionHandler::none(), PromiseCapability{passed, false});
  std::uint32_t q = pending();
  std::uint32_t caught = pending();
  perform_promise_then(a, q, ReactionHandler::none(), ReactionHandler::callback(native(log_b).value()),
                       PromiseCapability{caught, false});
  fulfill_promise(a, p, Value::integer(3));
  reject_promise(a, q, Value::integer(4));
  hooks.run_jobs(a);
  EXPECT_EQ(state(thrown_from), "rejected 3");
  EXPECT_EQ(state(passed), "fulfilled 3");
  EXPECT_EQ(state(caught), "fulfilled 4");
}

TEST_F(PromiseTest, RejectionTrackerHearsRejectAndHandleOnce) {
  std::uint32_t p = pending();
  reject_promise(a, p, Value::integer(1));
  ASSERT_EQ(hooks.rejections.size(), 1u);
  EXPECT_EQ(hooks.rejections[0].second, PromiseRejectionOperation::Reject);
  derived_then(p, native(log_a));
  derived_then(p, native(log_a));
  ASSERT_EQ(hooks.rejections.size(), 2u);
  EXPECT_EQ(hooks.rejections[1].first, Object::make(Tag::Promise, p));
  EXPECT_EQ(hooks.rejections[1].second, PromiseRejectionOperation::Handle);
  EXPECT_EQ(hooks.promise_jobs.size(), 2u);
  // A promise rejected with a handler in place is handled from the start.
  std::uint32_t q = pending();
  derived_then(q, native(log_a));
  reject_promise(a, q, Value::integer(2));
  EXPECT_TRUE(std::get<PromiseRejected>(record(q).state).is_handled);
  EXPECT_EQ(hooks.rejections.size(), 2u);
}

TEST_F(PromiseTest, ResolveStepsByResolution) {
  // Self-resolution, a primitive, an object without then, a non-callable then.
  std::uint32_t self = pending();
  promise_resolve_function_call(a, self, Value::heap(Tag::Promise, self), true);
  EXPECT_EQ(state(self), "rejected 6:Tried to resolve a promise with itself.");
  std::uint32_t p = pending();
  promise_resolve_function_call(a, p, Value::integer(9), true);
  EXPECT_EQ(state(p), "fulfilled 9");
  std::uint32_t q = pending();
  Object plain = object();
  put(plain, "then", Value::integer(1));
  promise_resolve_function_call(a, q, plain.value(), true);
  EXPECT_TRUE(std::holds_alternative<PromiseFulfilled>(record(q).state));
  // The try form answers the same for each.
  std::uint32_t t = pending();
  TryResult<bool> r = promise_capability_resolve(a, t, Value::heap(Tag::Promise, t), false);
  EXPECT_EQ(r.kind(), TryResult<bool>::Kind::Answer);
  EXPECT_EQ(state(t), "rejected 6:Tried to resolve a promise with itself.");
  EXPECT_TRUE(hooks.promise_jobs.empty());
}

TEST_F(PromiseTest, AThenableQueuesOneJobAndNothingRunsBeforeTheDrain) {
  std::uint32_t p = pending();
  Object thenable = object_with_then(native(then_resolving_7));
  ASSERT_EQ(promise_capability_resolve(a, p, thenable.value(), true).kind(), TryResult<bool>::Kind::Answer);
  ASSERT_EQ(hooks.promise_jobs.size(), 1u);
  EXPECT_EQ(hooks.promise_jobs[0].kind, PromiseJob::Kind::ResolveThenable);
  EXPECT_TRUE(hooks.promise_jobs[0].realm_present);
  EXPECT_TRUE(g_log.empty());
  EXPECT_EQ(state(p), "pending, resolved");
  // A second resolution that honours the mark is ignored.
  promise_resolve_function_call(a, p, Value::integer(1), true);
  EXPECT_EQ(state(p), "pending, resolved");
  EXPECT_EQ(hooks.run_jobs(a), 1u);
  EXPECT_EQ(g_log, std::vector<std::string>{"then called"});
  EXPECT_EQ(state(p), "fulfilled 7") << "the fresh pair resolves the marked promise";
}

TEST_F(PromiseTest, AThenGetterTakesTheFullPath) {
  std::uint32_t p = pending();
  Object o = object();
  put_getter(o, "then", native(then_getter));
  EXPECT_EQ(promise_capability_resolve(a, p, o.value(), false).kind(), TryResult<bool>::Kind::CannotAnswer);
  EXPECT_EQ(state(p), "pending") << "cannot-answer changes nothing";
  promise_capability_resolve_or_defer(a, PromiseCapability{p, false}, o.value());
  ASSERT_EQ(hooks.promise_jobs.size(), 1u);
  EXPECT_EQ(hooks.promise_jobs[0].kind, PromiseJob::Kind::DeferredResolve);
  EXPECT_FALSE(hooks.promise_jobs[0].realm_present);
  hooks.run_jobs(a);
  EXPECT_EQ(g_log, std::vector<std::string>{"getter ran"});
  EXPECT_TRUE(std::holds_alternative<PromiseFulfilled>(record(p).state));
  // A throwing getter rejects.
  std::uint32_t q = pending();
  Object bad = object();
  put_getter(bad, "then", native(throw_it));
  promise_resolve_function_call(a, q, bad.value(), false);
  EXPECT_EQ(state(q), "rejected undefined");
}

TEST_F(PromiseTest, ResolvingFunctionsOfOnePairActOnce) {
  struct Case {
    const char* what;
    std::vector<std::pair<bool, Value>> calls;  // resolve?, argument
    std::string expected;
  };
  Object thenable = object_with_then(native(log_a));
  const Case cases[] = {
      {"resolve then reject", {{true, Value::integer(1)}, {false, Value::integer(2)}}, "fulfilled 1"},
      {"reject then resolve", {{false, Value::integer(2)}, {true, Value::integer(1)}}, "rejected 2"},
      {"resolve twice", {{true, Value::integer(1)}, {true, Value::integer(3)}}, "fulfilled 1"},
      {"thenable then reject", {{true, thenable.value()}, {false, Value::integer(2)}}, "pending, resolved"},
  };
  for (const Case& c : cases) {
    std::uint32_t p = pending();
    auto [resolve, reject] = create_resolving_functions(a, p);
    for (const auto& [is_resolve, v] : c.calls) {
      Value arg[1] = {v};
      Completion<Value> r = call_function(a, (is_resolve ? resolve : reject).value(), Value::undefined(), arg);
      ASSERT_FALSE(r.is_throw()) << c.what;
      EXPECT_TRUE(r.value().is_undefined());
    }
    EXPECT_EQ(state(p), c.expected) << c.what;
    hooks.promise_jobs.clear();
  }
  // A second pair on a promise already marked by the first still settles it.
  std::uint32_t p = pending();
  auto first_pair = create_resolving_functions(a, p);
  Value t[1] = {thenable.value()};
  ASSERT_FALSE(call_function(a, first_pair.first.value(), Value::undefined(), t).is_throw());
  auto second_pair = create_resolving_functions(a, p);
  Value reason[1] = {Value::integer(8)};
  ASSERT_FALSE(call_function(a, second_pair.second.value(), Value::undefined(), reason).is_throw());
  EXPECT_EQ(state(p), "rejected 8");
}

TEST_F(PromiseTest, PromiseResolve) {
  std::uint32_t p = pending();
  Completion<Value> same = promise_resolve(a, Value::heap(Tag::Promise, p));
  ASSERT_FALSE(same.is_throw());
  EXPECT_EQ(same.value(), Value::heap(Tag::Promise, p));
  Completion<Value> wrapped = promise_resolve_intrinsic(a, Value::integer(5));
  ASSERT_FALSE(wrapped.is_throw());
  ASSERT_EQ(wrapped.value().tag(), Tag::Promise);
  EXPECT_EQ(state(wrapped.value().handle()), "fulfilled 5");
  // A promise whose "constructor" is something else is wrapped; a throwing
  // "constructor" getter is thrown.
  std::uint32_t other = pending();
  Object o = Object::make(Tag::Promise, other);
  put(o, "constructor", Value::integer(1));
  Completion<Value> rewrapped = promise_resolve(a, o.value());
  ASSERT_FALSE(rewrapped.is_throw());
  EXPECT_NE(rewrapped.value(), o.value());
  EXPECT_EQ(state(rewrapped.value().handle()), "pending, resolved");
  std::uint32_t bad = pending();
  Object b = Object::make(Tag::Promise, bad);
  put_getter(b, "constructor", native(throw_it));
  EXPECT_TRUE(promise_resolve(a, b.value()).is_throw());
}

TEST_F(PromiseTest, JobsRunInTheRealmOfTheirFunction) {
  auto second = create_realm(a);
  ASSERT_FALSE(second.is_throw());
  BaseIndex<RealmRecord> other = second.value().get();
  a.execution_contexts.pop_back();  // back in the fixture's realm
  ASSERT_EQ(agent_current_realm(a), realm);
  FunctionValue target = create_native_function(a, log_a, other);
  FunctionValue bound = bound_function_create(a, target, Value::undefined(), {});
  EXPECT_EQ(job_function_realm(a, bound.value()), other);
  EXPECT_EQ(job_function_realm(a, target.value()), other);
  Object proxy = Object::make(Tag::Proxy, heap.push(ProxyRecord{Object::make(target.tag(), target.handle()), object()}).raw());
  EXPECT_EQ(job_function_realm(a, proxy.value()), realm);

  // The thenable job of a bound then pushes a context of the target's realm.
  std::uint32_t p = pending();
  Object thenable = object_with_then(bound);
  promise_resolve_function_call(a, p, thenable.value(), false);
  ASSERT_EQ(hooks.promise_jobs.size(), 1u);
  EXPECT_EQ(BaseIndex<RealmRecord>::from_raw(heap.globals.slots[hooks.promise_jobs[0].realm.position].handle), other);
  std::size_t contexts = a.execution_contexts.size();
  hooks.run_jobs(a);
  EXPECT_EQ(a.execution_contexts.size(), contexts);
  EXPECT_EQ(g_log.size(), 1u);
}

TEST_F(PromiseTest, GlobalRootSlotsAreReused) {
  FunctionValue fa = native(log_a);
  RootWord f_root = scoped_root_value_word(a, fa.value());
  auto round = [&] {
    for (int i = 0; i < 20; ++i) {
      std::uint32_t p = pending();
      derived_then(p, FunctionValue::unchecked(scoped_value_get(a, f_root)));
      fulfill_promise(a, p, Value::integer(i));
    }
    hooks.run_jobs(a);
    gc_collect(a);
  };
  round();
  std::size_t length = heap.globals.slots.size();
  for (int i = 0; i < 5; ++i) round();
  EXPECT_EQ(heap.globals.slots.size(), length);
  EXPECT_EQ(g_log.size(), 120u);
  // A job dropped unrun gives its roots back.
  std::uint32_t p = pending();
  Object thenable = object_with_then(native(log_a));
  promise_resolve_function_call(a, p, thenable.value(), false);
  ASSERT_EQ(hooks.promise_jobs.size(), 1u);
  std::size_t free_before = heap.globals.free_list.size();
  hooks.promise_jobs.clear();
  EXPECT_EQ(heap.globals.free_list.size(), free_before + 4);
}


// The continuation of an async body resumed by its await reactions, over
// assembled code run to its first await.
class AwaitReactionTest : public PromiseTest {
 protected:
  struct Started {
    std::uint32_t reaction = 0;  // the await reaction record
    std::uint32_t awaited = 0;   // the promise the code awaited
    std::uint32_t result = 0;    // the function's promise
  };
  Started start(const std::string& code) {
    AssembleResult r = assemble_executables(a, "### executable 1: script\n" + code, DumpOptions{});
    EXPECT_FALSE(r.error);
    std::uint32_t executable = r.executables.at(0).index;
    ECMAScriptFunctionRecord f;
    f.executable = executable;
    f.realm = realm;
    std::uint32_t function = heap.push(f).raw();
    // The body runs in a context of its own over the global environment,
    // which the await reaction keeps while it waits.
    ExecutionContext context(realm);
    EnvironmentHandle global = testkit::make_test_global(a, realm);
    context.code = ExecutionContext::CodeState{global, global, 0, false, 0};
    a.execution_contexts.push_back(context);
    RootScope scope(a);
    ExecutionOutcome o = vm_execute_executable(a, scoped_root_heap_record(a, executable));
    a.execution_contexts.pop_back();
    EXPECT_EQ(o.kind, ExecutionOutcome::Kind::Await);
    Started s;
    s.awaited = o.value.handle();
    s.result = pending();
    AwaitReactionRecord record;
    record.state = std::move(o.state);
    record.owner_kind = AwaitReactionRecord::Owner::Function;
    record.owner = function;
    record.context.emplace(context);
    record.return_promise = s.result;
    s.reaction = heap.push(std::move(record)).raw();
    return s;
  }
  void attach(const Started& s, std::uint32_t promise) {
    perform_promise_then(a, promise, ReactionHandler::await_reaction(s.reaction), ReactionHandler::await_reaction(s.reaction),
                         std::nullopt);
  }
};

constexpr const char* kAwaitOnce = "StoreConstant(1)\nAwait\nReturn\n";
constexpr const char* kAwaitInTry = "PushExceptionJumpTarget(@h)\nStoreConstant(1)\nAwait\nReturn\n@h:\nStoreConstant(\"caught\")\nReturn\n";

TEST_F(AwaitReactionTest, AFulfilledAwaitResumesWithItsValue) {
  Started s = start("StoreConstant(1)\nAwait\nStoreConstant(2)\nAwait\nReturn\n");
  EXPECT_EQ(state(s.awaited), "fulfilled 1") << "a plain value is awaited as a resolved promise";
  attach(s, s.awaited);
  std::size_t contexts = a.execution_contexts.size();
  EXPECT_EQ(hooks.run_jobs(a), 2u) << "the second await attaches the same record again";
  EXPECT_EQ(state(s.result), "fulfilled 2");
  EXPECT_EQ(a.execution_contexts.size(), contexts);
}

TEST_F(AwaitReactionTest, ARejectedAwaitThrowsAtTheAwait) {
  struct Case {
    const char* what;
    const char* code;
    bool interrupted;
    std::string expected;
  } cases[] = {
      {"caught", kAwaitInTry, false, "fulfilled caught"},
      {"uncaught", kAwaitOnce, false, "rejected 9"},
      // Once the agent is stopped the body does not run again.
      {"interrupted", kAwaitInTry, true, "rejected 9"},
  };
  for (const Case& c : cases) {
    Started s = start(c.code);
    std::uint32_t p = pending();
    attach(s, p);
    reject_promise(a, p, Value::integer(9));
    if (c.interrupted) a.termination_state = TerminationState::Interrupted;
    hooks.run_jobs(a);
    a.termination_state = TerminationState::Running;
    EXPECT_EQ(state(s.result), c.expected) << c.what;
    EXPECT_FALSE(heap.get(BaseIndex<AwaitReactionRecord>::from_raw(s.reaction)).state) << c.what;
  }
}

}  // namespace
}  // namespace kelvo
