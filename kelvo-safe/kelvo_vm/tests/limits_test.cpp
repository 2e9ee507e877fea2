#include <gtest/gtest.h>

#include <thread>

#include "kelvo-safe/kelvo_vm/ecmascript/execution/limits.h"
#include "kelvo-safe/kelvo_vm/ecmascript/types/language/string.h"
#include "kelvo-safe/kelvo_vm/ecmascript/types/language/function/call.h"
#include "kelvo-safe/kelvo_vm/engine/rootable/scoped.h"
#include "kelvo-safe/kelvo_vm/heap/gc_stress.h"
#include "kelvo-safe/kelvo_vm/ecmascript/builtins/ordinary/shape.h"
#include "kelvo-safe/kelvo_vm/ecmascript/execution/realm.h"
#include "kelvo-safe/kelvo_vm/ecmascript/types/language/object/intrinsics.h"
#include "kelvo-safe/kelvo_vm/tests/test_support.h"

namespace kelvo {
namespace {

using testing_support::fatal_message;
using testing_support::make_test_agent;
using testing_support::TestHostHooks;

class LimitsTest : public ::testing::Test {
 protected:
  TestHostHooks hooks;
  std::unique_ptr<Agent> agent_ = make_test_agent(&hooks);
  Agent& a = *agent_;

  // The error's kind and message, or "ok".
  std::string outcome(std::optional<Value> e) {
    if (!e) return "ok";
    const ErrorRecord& r = a.heap.get(BaseIndex<ErrorRecord>::from_raw(e->handle()));
    return std::to_string(static_cast<int>(r.kind)) + ":" + std::string(string_bytes(a.heap, r.message));
  }
};

TEST_F(LimitsTest, CleanCheckRenewsTheCountdown) {
  for (int i = 0; i < 2047; ++i) ASSERT_EQ(outcome(agent_charge(a, 1)), "ok");
  EXPECT_EQ(hooks.interrupt_calls, 0);
  EXPECT_EQ(outcome(agent_charge(a, 1)), "ok");
  EXPECT_EQ(hooks.interrupt_calls, 1);
  EXPECT_EQ(a.step_countdown, 2048u);
  // Without a heap limit only the interrupt question is asked.
  EXPECT_EQ(hooks.usage_calls, 0);
}

TEST_F(LimitsTest, ChargedStepsAddUpAcrossRenewalsAndBulkCharges) {
  // The count the budget tools compare: every step charged, whichever way it
  // came, and unchanged by a renewal or a new run.
  const std::uint64_t start = agent_charged_steps(a);
  ASSERT_EQ(outcome(agent_charge(a, 10)), "ok");
  EXPECT_EQ(agent_charged_steps(a) - start, 10u);
  ASSERT_EQ(outcome(agent_charge(a, 5000)), "ok");
  EXPECT_EQ(agent_charged_steps(a) - start, 5010u);
  EXPECT_EQ(hooks.interrupt_calls, 1);
  ASSERT_EQ(outcome(agent_check_limits(a)), "ok");
  agent_begin_outermost_run(a);
  EXPECT_EQ(agent_charged_steps(a) - start, 5010u);
  // A bulk charge past 2^32 steps is charged whole, with a check per part.
  ASSERT_EQ(outcome(agent_charge_bulk(a, (std::uint64_t{1} << 32) + 7)), "ok");
  EXPECT_EQ(agent_charged_steps(a) - start, 5010u + (std::uint64_t{1} << 32) + 7);
  EXPECT_EQ(hooks.interrupt_calls, 6);
  // Counted steps lower the countdown without a check; the next charge runs it.
  agent_count_steps(a, 100000);
  EXPECT_EQ(a.step_countdown, 1u);
  EXPECT_EQ(hooks.interrupt_calls, 6);
  ASSERT_EQ(outcome(agent_charge(a, 1)), "ok");
  EXPECT_EQ(hooks.interrupt_calls, 7);
  EXPECT_EQ(agent_charged_steps(a) - start, 5010u + (std::uint64_t{1} << 32) + 7 + 100000 + 1);
  // A bulk charge stops at the interrupt.
  hooks.interrupt = true;
  EXPECT_EQ(outcome(agent_charge_bulk(a, 1u << 20)), "0:Script terminated: interrupted");
}

TEST_F(LimitsTest, InterruptIsFinalUntilTheNextRun) {
  hooks.interrupt = true;
  EXPECT_EQ(outcome(agent_check_limits(a)), "0:Script terminated: interrupted");
  hooks.interrupt = false;
  EXPECT_EQ(a.step_countdown, 1u);
  EXPECT_EQ(outcome(agent_charge(a, 1)), "0:Script terminated: interrupted");
  EXPECT_EQ(a.step_countdown, 1u);
  agent_begin_outermost_run(a);
  EXPECT_EQ(a.termination_state, TerminationState::Running);
  EXPECT_EQ(outcome(agent_charge(a, 1)), "ok");
}

TEST_F(LimitsTest, HeapLimitCheck) {
  a.heap_limit = 1000;
  a.heap.allocation_counter = 500;
  hooks.usage = 900;
  EXPECT_EQ(outcome(agent_check_limits(a)), "ok");
  // Over the limit with garbage since the last collection and within twice
  // the limit: collect at the next safepoint.
  hooks.usage = 1500;
  EXPECT_EQ(outcome(agent_check_limits(a)), "ok");
  EXPECT_EQ(a.next_collection_threshold, 0u);
  EXPECT_EQ(hooks.usage_calls, 4);
  // Beyond twice the limit: out of memory at once.
  hooks.usage = 2001;
  EXPECT_EQ(outcome(agent_check_limits(a)), "0:Script terminated: out of memory");
  EXPECT_EQ(outcome(agent_check_limits(a)), "0:Script terminated: out of memory");
}

TEST_F(LimitsTest, RetainedOverLimitWithoutGarbageIsOutOfMemory) {
  a.heap_limit = 1000;
  a.retained_bytes = 1200;
  a.heap.allocation_counter = 0;
  a.heap.external_bytes = 0;
  EXPECT_EQ(outcome(agent_check_limits(a)), "0:Script terminated: out of memory");
}

TEST_F(LimitsTest, AllocationCheckTable) {
  EXPECT_EQ(outcome(agent_check_allocation(a, 1ull << 31)), "ok");
  EXPECT_EQ(outcome(agent_check_allocation(a, (1ull << 31) + 1)), "3:Allocation too large");
  a.heap_limit = 1000;
  a.retained_bytes = 100;
  a.heap.allocation_counter = 800;
  EXPECT_EQ(outcome(agent_check_allocation(a, 0)), "ok");
  // Within the limit, past its half with garbage since the last collection:
  // made, and the next safepoint collects.
  a.heap.allocation_counter = 700;
  EXPECT_EQ(outcome(agent_check_allocation(a, 50)), "ok");
  EXPECT_EQ(a.next_collection_threshold, 0u);
  // Past the limit, where what survived the last collection and the block
  // fit it: made within a quarter's slack, and the next safepoint collects.
  a.next_collection_threshold = 5000;
  EXPECT_EQ(outcome(agent_check_allocation(a, 300)), "ok");
  EXPECT_EQ(a.next_collection_threshold, 0u);
  // Past the slack, or where the survivors and the block pass the limit, the
  // block is refused before it is made, whatever the collection flags say.
  a.next_collection_threshold = 5000;
  EXPECT_EQ(outcome(agent_check_allocation(a, 500)), "3:Out of memory: allocation over the heap limit");
  EXPECT_EQ(a.next_collection_threshold, 0u);
  a.collect_before_refusing = true;
  EXPECT_EQ(outcome(agent_check_allocation(a, 500)), "3:Out of memory: allocation over the heap limit");
  a.collect_before_refusing = false;
  a.retained_bytes = 950;
  a.heap.allocation_counter = 0;
  EXPECT_EQ(outcome(agent_check_allocation(a, 100)), "3:Out of memory: allocation over the heap limit");
  a.retained_bytes = 100;
  a.heap.allocation_counter = 700;
  // Little garbage since the last collection: no collection is asked for.
  a.retained_bytes = 500;
  a.heap.allocation_counter = 10;
  a.next_collection_threshold = 5000;
  EXPECT_EQ(outcome(agent_check_allocation(a, 300)), "ok");
  EXPECT_EQ(a.next_collection_threshold, 5000u);
  a.retained_bytes = 100;
  a.heap.allocation_counter = 800;
  a.terminate_on_out_of_memory = true;
  EXPECT_EQ(outcome(agent_check_allocation(a, 900)), "0:Script terminated: out of memory");
  EXPECT_EQ(a.step_countdown, 1u);
  EXPECT_EQ(outcome(agent_check_allocation(a, 900)), "0:Script terminated: out of memory");
  EXPECT_EQ(a.termination_state, TerminationState::OutOfMemory);
}

// Large blocks count against the growth allowance as the schedule paced it:
// within half the limit, a block of 64 KB or more made once what was
// allocated before it since the last collection spends the allowance brings
// the next collection forward; a small block, or one before the allowance
// is spent, does not (the new block alone is live). Past half the limit only
// the garbage's share of the room counts, as before.
TEST_F(LimitsTest, LargeBlocksSpendTheGrowthAllowance) {
  struct Case {
    bool host;
    std::uint64_t since, block;
    bool collects;
    std::uint64_t paced = 2u << 20;
  } cases[] = {
      {false, 1u << 20, 600u << 10, false},  // 1 MB of a 2 MB allowance
      {false, 2u << 20, 600u << 10, true},
      {false, 8u << 20, 1024, false},     // small blocks leave it to the record counter
      {false, 1u << 20, 8u << 20, false},  // the block itself spends no allowance
      {false, 30u << 20, 100u << 20, false},  // past half the limit, under a quarter of the room
      {true, 3u << 20, 600u << 10, false},  // a host measure at twice the estimate: 4 MB
      {true, 4u << 20, 600u << 10, true},
      {false, 5u << 20, 600u << 10, false, 6u << 20},  // the schedule's 6 MB pace
      {false, 6u << 20, 600u << 10, true, 6u << 20},
      {true, 11u << 20, 600u << 10, false, 6u << 20},  // twice the estimate: 12 MB
      {true, 12u << 20, 600u << 10, true, 6u << 20},
  };
  for (const Case& c : cases) {
    a.heap_limit = 256u << 20;
    a.retained_bytes = 1u << 20;
    a.heap.growth_allowance = 2u << 20;
    a.heap.paced_allowance = c.paced;
    a.host_measure = c.host;
    a.ratio = c.host ? 512 : 256;
    if (c.host) {
      hooks.usage = a.retained_bytes + c.since;
    } else {
      hooks.usage.reset();
      a.heap.allocation_counter = c.since;
    }
    a.next_collection_threshold = 5000;
    EXPECT_EQ(outcome(agent_check_allocation(a, c.block)), "ok");
    EXPECT_EQ(a.next_collection_threshold == 0, c.collects) << c.since << " + " << c.block;
  }
}

Completion<Value> push_roots(Agent& agent, Value, ArgumentsList args) {
  for (int i = 0; i < 3; ++i) scoped_root_ordinary_object(agent, 1);
  return args.empty() ? Value::undefined() : args[0];
}

Completion<Value> throw_it(Agent& agent, Value, ArgumentsList) {
  scoped_root_ordinary_object(agent, 1);
  return Thrown{kTrue};
}

TEST_F(LimitsTest, CallFunctionCheckedCutsTheStackBack) {
  // The roots below name no record: no collection may see them.
  agent_set_gc_stress(a, GcStressOptions{});
  scoped_root_ordinary_object(a, 9);
  // A builtin call needs a running context.
  a.execution_contexts.push_back(ExecutionContext(a.heap.push(RealmRecord{})));
  FunctionValue f = create_native_function(a, push_roots, a.heap.push(RealmRecord{}));
  Value arg = Value::integer(4);
  auto r = call_function_checked(a, f, Value::undefined(), ArgumentsList(&arg, 1));
  ASSERT_FALSE(r.is_throw());
  EXPECT_EQ(r.value(), arg);
  EXPECT_EQ(a.scoped_roots.height(), 1u);
  auto t = call_function_checked(a, create_native_function(a, throw_it, a.heap.push(RealmRecord{})), Value::undefined(), {});
  ASSERT_TRUE(t.is_throw());
  EXPECT_EQ(a.scoped_roots.height(), 1u);
  // A terminated agent refuses the call before running it.
  hooks.interrupt = true;
  a.step_countdown = 1;
  auto i = call_function_checked(a, f, Value::undefined(), {});
  ASSERT_TRUE(i.is_throw());
  EXPECT_EQ(outcome(i.error().value), "0:Script terminated: interrupted");
  EXPECT_EQ(a.scoped_roots.height(), 1u);
}

Completion<Value> recurse(Agent& agent, Value self, ArgumentsList) {
  return call_function_checked(agent, FunctionValue::unchecked(self), self, {});
}

TEST_F(LimitsTest, NativeStackGuardStopsDeepRecursion) {
  // On a thread of a known stack size (8 MiB), like the script threads.
  std::string result;
  auto body = [&] {
    testing_support::seed_fixed_hash_keys();
    Agent agent;
    agent_begin_outermost_run(agent);
    agent.execution_contexts.push_back(ExecutionContext(agent.heap.push(RealmRecord{})));
    FunctionValue f = create_native_function(agent, recurse, agent.heap.push(RealmRecord{}));
    auto r = call_function_checked(agent, f, f.value(), {});
    if (!r.is_throw()) return;
    const ErrorRecord& e = agent.heap.get(BaseIndex<ErrorRecord>::from_raw(r.error().value.handle()));
    result = std::string(string_bytes(agent.heap, e.message));
  };
  pthread_attr_t attr;
  pthread_attr_init(&attr);
  pthread_attr_setstacksize(&attr, 8u << 20);
  pthread_t thread;
  auto trampoline = [](void* p) -> void* {
    (*static_cast<decltype(body)*>(p))();
    return nullptr;
  };
  ASSERT_EQ(pthread_create(&thread, &attr, trampoline, &body), 0);
  pthread_join(thread, nullptr);
  pthread_attr_destroy(&attr);
  EXPECT_EQ(result, "Maximum call stack size exceeded");
}

TEST_F(LimitsTest, UnrecordedStackBaseIsFatal) {
  a.native_stack_base = 0;
  EXPECT_EQ(fatal_message([&] { agent_native_stack_exhausted(a); }),
            "the native stack guard has no recorded stack base");
}

TEST_F(LimitsTest, TestRealmIsACreatedRealm) {
  std::size_t contexts = a.execution_contexts.size();
  testing_support::TestRealm r = testing_support::make_test_realm(a);
  EXPECT_EQ(r.realm.raw(), 1u);
  EXPECT_EQ(a.execution_contexts.size(), contexts);
  const RealmIntrinsics& in = a.heap.get(r.realm).intrinsics;
  EXPECT_EQ(r.objects_base, in.objects_base.raw());
  EXPECT_EQ(r.primitive_objects_base, in.primitive_objects_base.raw());
  EXPECT_EQ(r.builtin_functions_base, in.builtin_functions_base.raw());
  EXPECT_EQ(r.array, in.array.raw());
  EXPECT_EQ(r.shapes_base, in.shapes_base.index());
  // 98 intrinsics, %Array.prototype%[@@unscopables], the backing object of
  // %ThrowTypeError% and the global object.
  EXPECT_EQ(a.heap.objects.size(), 101u);
  EXPECT_EQ(a.heap.primitive_objects.size(), 3u);
  // 70 reserved functions, then the methods and accessors of the tables.
  EXPECT_EQ(a.heap.builtin_functions.size() - r.builtin_functions_base + 1, 464u);
  // Shape 1 is the null prototype's root, made with the heap; the first root
  // shape of the realm is %Object.prototype%'s.
  EXPECT_EQ(r.shapes_base, 2u);
  EXPECT_EQ(heap_shape(a.heap, ShapeWord::make(r.shapes_base)).prototype, Object::make(Tag::Object, r.objects_base));
  EXPECT_FALSE(realm_global_object(a, r.realm).is_none());
  // %Function.prototype% answers undefined once the realm runs.
  FunctionValue f = FunctionValue::unchecked(
      realm_intrinsic_default_prototype(in, PrototypeIntrinsicId::FunctionPrototype).value());
  testing_support::enter_realm(a, r.realm);
  auto c = call_function_checked(a, f, Value::undefined(), {});
  ASSERT_FALSE(c.is_throw());
  EXPECT_EQ(c.value(), Value::undefined());
}

}  // namespace
}  // namespace kelvo
