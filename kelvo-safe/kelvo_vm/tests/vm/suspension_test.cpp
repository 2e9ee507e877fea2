// Saving, trimming, resuming and dropping a suspended interpreter state.
#include <gtest/gtest.h>

#include <memory>

#include "kelvo-safe/kelvo_vm/ecmascript/builtins/control_abstraction_objects/generator_objects/generator_objects.h"
#include "kelvo-safe/kelvo_vm/engine/bytecode/executable/assembler.h"
#include "kelvo-safe/kelvo_vm/engine/bytecode/vm/suspension.h"
#include "kelvo-safe/kelvo_vm/engine/bytecode/vm/vm_calls.h"
#include "kelvo-safe/kelvo_vm/engine/rootable/scoped.h"
#include "kelvo-safe/kelvo_vm/tests/test_support.h"

namespace kelvo {
namespace {

// Checks how a run's stacks move between a live `Vm` and its saved state, and what becomes of
// their buffers. The first tests save a whole `Vm`, and the next drops saved states into the
// agent's pools. The rest run a generator as an inline frame on top of its resumer's stacks. They
// share a fixture that leaves both sides ready: a test enters the frame, changes the `Vm` by hand
// as the generator's code would, then yields or leaves and checks both halves. The death tests
// break one piece of that setup at a time.
template <class T>
MeterVec<T> filled(std::size_t length, std::size_t capacity) {
  MeterVec<T> v;
  // The length must not exceed the capacity: pushes within the reservation leave it exact, while a
  // further one would grow the buffer and spoil the capacity under test.
  v.reserve_exact(capacity);
  for (std::size_t i = 0; i < length; ++i) v.push_back(T());
  return v;
}

class SuspensionTest : public testing::Test {
 protected:
  std::unique_ptr<Agent> agent = testing_support::make_test_agent();
};

TEST(SuspendedStateTest, SavingTrimsEachStackByItsLength) {
  struct Case {
    std::size_t length, capacity, kept;
  };
  // Kept: at most max(2 x length, 8) + 8 entries, else trimmed to
  // max(2 x length, 8); an empty stack gives its buffer up.
  const Case cases[] = {{3, 1000, 8}, {3, 16, 16}, {3, 17, 8}, {10, 28, 28}, {10, 29, 20}, {0, 50, 0}, {0, 0, 0}};
  // For length 3 the target is max(6, 8) = 8 and the limit 16, so 16 stays and 17 is cut to 8. For
  // length 10 the target is 20 and the limit 28, so 28 stays and 29 is cut to 20.
  for (const Case& c : cases) {
    Vm vm;
    // The rule counts entries, not bytes, so the same numbers serve all four stacks although their
    // entries differ in size.
    vm.stack = filled<Value>(c.length, c.capacity);
    vm.reference_stack = filled<Reference>(c.length, c.capacity);
    vm.iterator_stack = filled<VmIteratorRecord>(c.length, c.capacity);
    vm.exception_handler_stack = filled<ExceptionHandlerEntry>(c.length, c.capacity);
    SuspendedVmState s = suspended_vm_state_from_vm(vm);
    EXPECT_EQ(s.stack.capacity(), c.kept) << c.length << "/" << c.capacity;
    EXPECT_EQ(s.reference_stack.capacity(), c.kept) << c.length << "/" << c.capacity;
    EXPECT_EQ(s.iterator_stack.capacity(), c.kept) << c.length << "/" << c.capacity;
    EXPECT_EQ(s.exception_handler_stack.capacity(), c.kept) << c.length << "/" << c.capacity;
    EXPECT_EQ(s.stack.size(), c.length);
    // Saving takes the stacks out of the `Vm`, which keeps no buffer whether or not the saved one
    // was trimmed.
    EXPECT_EQ(vm.stack.capacity(), 0u);
    EXPECT_EQ(vm.exception_handler_stack.capacity(), 0u);
  }
}

TEST(SuspendedStateTest, SavingKeepsTheStacksAndIpWithEmptyRegisters) {
  Vm vm;
  vm.stack.reserve_exact(1000);
  for (int i = 0; i < 3; ++i) vm.stack.push_back(Value::integer(i + 1));
  vm.reference_stack.push_back(Reference());
  vm.iterator_stack.push_back(VmIteratorRecord());
  ExceptionHandlerEntry h;
  h.kind = ExceptionHandlerEntry::CatchBlock;
  h.ip = 42;
  vm.exception_handler_stack.push_back(h);
  vm.ip = 17;
  // The result, limit and frame base get values a fresh `Vm` does not have, so the checks below
  // can tell a cleared register from one that was never set.
  vm.result = Value::integer(9);
  vm.limit = 99;
  vm.frame_base = 2;
  SuspendedVmState s = suspended_vm_state_from_vm(vm);
  EXPECT_EQ(vm.ip, 0u);
  // That is 64 for the values and 72 x 4 = 288 for the other three stacks, 352 in all. Trimming
  // only shrinks: a capacity of 4 is under the target of 8 and stays 4. A change to an entry's
  // size changes this sum.
  EXPECT_EQ(s.ip, 17u);
  // 3 values of 1000 keep 8; the one-entry stacks keep their 4.
  EXPECT_EQ(estimate_extra(s), 8 * 8u + (28 + 24 + 20) * 4u);

  // The state is the `Vm` its resumption runs: the stacks and `ip`, and
  // registers as a fresh one has them.
  ASSERT_EQ(s.stack.size(), 3u);
  EXPECT_EQ(s.stack[2], Value::integer(3));
  EXPECT_EQ(s.reference_stack.size(), 1u);
  EXPECT_EQ(s.iterator_stack.size(), 1u);
  ASSERT_EQ(s.exception_handler_stack.size(), 1u);
  EXPECT_EQ(s.exception_handler_stack[0].ip, 42u);
  EXPECT_TRUE(s.result.is_empty());
  EXPECT_EQ(s.limit, 0u);
  EXPECT_EQ(s.frame_base, 0u);
  EXPECT_EQ(vm.stack.capacity(), 0u);
  EXPECT_TRUE(vm.result.is_empty());
}

TEST_F(SuspensionTest, DroppingPoolsBuffersWithinTheBounds) {
  VmPools& pools = agent->pools;
  // A capacity of 0 gives a stack without a buffer. Any other gets one entry, so that the checks
  // for emptied pool buffers have something to find.
  auto state = [](std::size_t values, std::size_t others) {
    SuspendedVmState s;
    s.stack = filled<Value>(values ? 1 : 0, values);
    s.reference_stack = filled<Reference>(others ? 1 : 0, others);
    s.iterator_stack = filled<VmIteratorRecord>(others ? 1 : 0, others);
    s.exception_handler_stack = filled<ExceptionHandlerEntry>(others ? 1 : 0, others);
    return s;
  };
  // The value and iterator buffers are pooled together as one entry of `value_buffers`, while
  // references and handlers have lists of their own. That pairing is why one unsuitable half
  // decides for both further down.
  drop_suspended_vm(*agent, state(8, 8));
  ASSERT_EQ(pools.value_buffers.size(), 1u);
  ASSERT_EQ(pools.reference_buffers.size(), 1u);
  ASSERT_EQ(pools.handler_buffers.size(), 1u);
  EXPECT_EQ(pools.value_buffers[0].values.capacity(), 8u);
  EXPECT_TRUE(pools.value_buffers[0].values.empty());
  EXPECT_EQ(pools.value_buffers[0].iterators.capacity(), 8u);
  EXPECT_TRUE(pools.value_buffers[0].iterators.empty());
  EXPECT_TRUE(pools.reference_buffers[0].empty());
  EXPECT_TRUE(pools.handler_buffers[0].empty());

  // Over 1024 entries, or no buffer at all: freed.
  drop_suspended_vm(*agent, state(1025, 1025));
  drop_suspended_vm(*agent, state(0, 0));
  EXPECT_EQ(pools.value_buffers.size(), 1u);
  EXPECT_EQ(pools.reference_buffers.size(), 1u);
  EXPECT_EQ(pools.handler_buffers.size(), 1u);
  // A value stack that fits goes with an iterator stack without storage;
  // an iterator stack too big keeps the pair out.
  drop_suspended_vm(*agent, state(1024, 0));
  // 1024 is the largest capacity still pooled. The reference and handler lists do not grow here,
  // since this state has no such buffers.
  EXPECT_EQ(pools.value_buffers.size(), 2u);
  EXPECT_EQ(pools.value_buffers[1].iterators.capacity(), 0u);
  drop_suspended_vm(*agent, state(16, 1025));
  // 16 values would fit alone, but the iterator buffer of 1025 is over the bound.
  EXPECT_EQ(pools.value_buffers.size(), 2u);

  // At most 32 of each.
  for (int i = 0; i < 40; ++i) drop_suspended_vm(*agent, state(4, 4));
  // The value list held 2 entries, so it takes 30 of the 40 and the last 10 are freed. The other
  // two held 1 each and take 31.
  EXPECT_EQ(pools.value_buffers.size(), VmPools::kMaxStackBuffers);
  EXPECT_EQ(pools.reference_buffers.size(), VmPools::kMaxStackBuffers);
  EXPECT_EQ(pools.handler_buffers.size(), VmPools::kMaxStackBuffers);
}

// --- Generators resumed inline ------------------------------------------------------

// A resumer's `Vm` and a generator suspended with stacks of its own; the
// references carry a marker in `a` so that their positions can be checked.
struct GeneratorFrameTest : ::testing::Test {
  // Declared first because the members below are built from it in order. It is also destroyed
  // last, after the scoped indexes and the `Vm`.
  std::unique_ptr<Agent> agent = testing_support::make_test_agent();
  testing_support::TestRealm realm = testing_support::make_test_realm(*agent);
  ScopedIndex resumer_code, generator_code;
  Vm vm;
  // The generator's record, whose state the frame's end marks completed.
  std::uint32_t generator =
      heap_push_generator(agent->heap, GeneratorRecord{make_generator_suspension(GeneratorPhase::SuspendedYield, nullptr,
                                                                                 ExecutionContext(realm.realm), 0),
                                                       BackingSlot()})
          .handle();
  // This refers to the record in the heap, not to a copy, so it must follow `generator`, whose
  // handle it looks up. The constructor body and the tests change the generator through it.
  GeneratorSuspension& g = generator_suspension(agent->heap, generator);

  static Reference marked(std::uint64_t a) {
    Reference r;
    r.a = a;
    return r;
  }
  static ExceptionHandlerEntry handler(std::uint64_t ip) {
    ExceptionHandlerEntry h;
    h.kind = ExceptionHandlerEntry::CatchBlock;
    h.ip = ip;
    return h;
  }

  GeneratorFrameTest() {
    resumer_code = assemble();
    generator_code = assemble();
    // The resumer's own context. Entering the generator adds one above it, and the yield or return
    // must take exactly that one away.
    agent->execution_contexts.push_back(ExecutionContext(realm.realm));
    // The resumer holds 2 values, 1 reference, 1 iterator and 1 handler; the generator below holds
    // 3, 1, 2 and 1. The differing counts and markers show which side an entry came from.
    for (int i : {1, 2}) vm.stack.push_back(Value::integer(i));
    vm.reference_stack.push_back(marked(1));
    vm.iterator_stack.push_back(VmIteratorRecord());
    vm.exception_handler_stack.push_back(handler(3));
    vm.ip = 7;

    SuspendedVmState s;
    // Far more than 3 entries need, so that the first yield has to trim this buffer.
    s.stack.reserve_exact(1000);
    for (int i : {10, 11, 12}) s.stack.push_back(Value::integer(i));
    s.reference_stack.push_back(marked(20));
    s.iterator_stack.push_back(VmIteratorRecord());
    s.iterator_stack.push_back(VmIteratorRecord());
    s.exception_handler_stack.push_back(handler(30));
    s.ip = 40;
    g.phase = GeneratorPhase::SuspendedYield;
    g.saved = std::make_unique<SuspendedVmState>(std::move(s));
    // A suspended generator owns its context: entering moves it to the execution contexts and a
    // yield puts it back. Each test that enters again after the generator has ended must therefore
    // supply a new one.
    g.context.emplace(realm.realm);
    g.executable = scoped_get_single(*agent, generator_code, 0x80);
  }
  ScopedIndex assemble() {
    // The tests never start the interpreter loop, so this single instruction is not run and
    // instruction pointers such as 40 and 55 are only markers.
    AssembleResult r = assemble_executables(*agent, "### executable 1: script\nReturn\n", DumpOptions{});
    EXPECT_FALSE(r.error);
    return scoped_root_heap_record(*agent, r.executables.at(0).index);
  }
  void enter(bool from_step = false) { vm_enter_generator_frame(*agent, vm, resumer_code, generator, g, from_step); }
  // The innermost frame. At least one must be in use, or the index wraps below zero. The list can
  // be longer than the count in use, since records stay in it after their frames end.
  InlineCallFrame& frame() { return agent->pools.frames[agent->pools.frames_in_use - 1]; }
  // The resumer sees exactly its own stacks, registers and contexts again.
  void expect_resumer_restored(std::size_t contexts) {
    // The caller passes the number of contexts it counted before entering. A failed ASSERT leaves
    // only this helper, not the test, and the reference stack is left for the tests to check.
    EXPECT_EQ(vm.depth, 0u);
    EXPECT_EQ(agent->pools.frames_in_use, 0u);
    EXPECT_EQ(agent->execution_contexts.size(), contexts);
    ASSERT_EQ(vm.stack.size(), 2u);
    EXPECT_EQ(vm.stack[1], Value::integer(2));
    EXPECT_EQ(vm.frame_base, 0u);
    EXPECT_EQ(vm.iterator_stack.size(), 1u);
    ASSERT_EQ(vm.exception_handler_stack.size(), 1u);
    EXPECT_EQ(vm.exception_handler_stack[0].ip, 3u);
    EXPECT_EQ(vm.handler_base, 0u);
    EXPECT_EQ(vm.ip, 7u);
  }
};

TEST_F(GeneratorFrameTest, AYieldHandsBackTheGeneratorsStacksAndTheResumersOwn) {
  const std::size_t contexts = agent->execution_contexts.size();
  enter();
  EXPECT_EQ(g.phase, GeneratorPhase::Running);
  // The run keeps its emptied state, whose buffers take the stacks back.
  ASSERT_TRUE(g.saved);
  EXPECT_TRUE(g.saved->stack.empty());
  EXPECT_TRUE(g.saved->exception_handler_stack.empty());
  // The context has moved to the top of the execution contexts, which is the one more counted
  // below.
  EXPECT_FALSE(g.context);
  EXPECT_EQ(vm.depth, 1u);
  EXPECT_EQ(agent->execution_contexts.size(), contexts + 1);
  // The generator's entries sit on top; its handlers are searched first.
  ASSERT_EQ(vm.stack.size(), 5u);
  // The bases are the resumer's own lengths, 2 values here and 1 handler below. They mark where a
  // yield splits each stack again.
  EXPECT_EQ(vm.frame_base, 2u);
  EXPECT_EQ(vm.stack[2], Value::integer(10));
  ASSERT_EQ(vm.reference_stack.size(), 2u);
  EXPECT_EQ(vm.reference_stack[1].a, 20u);
  EXPECT_EQ(vm.iterator_stack.size(), 3u);
  ASSERT_EQ(vm.exception_handler_stack.size(), 2u);
  EXPECT_EQ(vm.handler_base, 1u);
  EXPECT_EQ(vm.ip, 40u);

  // The generator runs on: one more value, a handler popped, a later yield.
  vm.stack.push_back(Value::integer(13));
  // This removes the generator's own handler. The one left is the resumer's, below `handler_base`,
  // and must not end up in the saved state.
  vm.exception_handler_stack.pop_back();
  vm.ip = 55;
  vm.result = Value::integer(99);
  // The split falls at the base: of 6 values, the 4 from index 2 on are saved and the resumer
  // keeps 2. The yielded value is returned and also stays in the result register.
  EXPECT_EQ(vm_yield_from_generator_frame(*agent, vm, g), Value::integer(99));
  EXPECT_EQ(vm.result, Value::integer(99));
  expect_resumer_restored(contexts);
  EXPECT_TRUE(vm.reference.is_none());
  ASSERT_EQ(vm.reference_stack.size(), 1u);
  EXPECT_EQ(vm.reference_stack[0].a, 1u);

  EXPECT_EQ(g.phase, GeneratorPhase::SuspendedYield);
  ASSERT_TRUE(g.saved);
  ASSERT_TRUE(g.context);
  ASSERT_EQ(g.saved->stack.size(), 4u);
  EXPECT_EQ(g.saved->stack[3], Value::integer(13));
  // Four entries give a target of max(8, 8) = 8 and a limit of 16, which 1000 exceeds.
  EXPECT_EQ(g.saved->stack.capacity(), 8u);  // trimmed from 1000
  EXPECT_EQ(g.saved->reference_stack.size(), 1u);
  EXPECT_EQ(g.saved->iterator_stack.size(), 2u);
  EXPECT_TRUE(g.saved->exception_handler_stack.empty());
  EXPECT_EQ(g.saved->ip, 55u);

  // Resumed again, it sees exactly what it had at the yield.
  vm.result = Value();
  enter();
  // The resumer's 2 values and the 4 saved at the yield. Only the resumer's handler is there,
  // since the generator popped its own before yielding.
  ASSERT_EQ(vm.stack.size(), 6u);
  EXPECT_EQ(vm.stack[5], Value::integer(13));
  EXPECT_EQ(vm.exception_handler_stack.size(), 1u);
  EXPECT_EQ(vm.ip, 55u);
}

TEST_F(GeneratorFrameTest, AYieldFreesTheBufferOfASavedStackItLeavesEmpty) {
  // Every other saved stack stays within its bound, so only the emptied
  // handler stack calls for the trim.
  g.saved = std::make_unique<SuspendedVmState>();
  // The new state replaces the fixture's, whose 1000 reserved values would call for a trim by
  // themselves and hide what is tested here.
  g.saved->stack.push_back(Value::integer(10));
  g.saved->exception_handler_stack.push_back(handler(30));
  enter();
  ASSERT_GT(g.saved->exception_handler_stack.capacity(), 0u);  // kept for the next yield
  vm.exception_handler_stack.pop_back();
  vm.result = Value::integer(1);
  (void)vm_yield_from_generator_frame(*agent, vm, g);
  ASSERT_EQ(g.saved->stack.size(), 1u);
  // 16 is the limit for one entry: max(2, 8) + 8.
  EXPECT_LE(g.saved->stack.capacity(), 16u);
  EXPECT_TRUE(g.saved->exception_handler_stack.empty());
  EXPECT_EQ(g.saved->exception_handler_stack.capacity(), 0u);
}

TEST_F(GeneratorFrameTest, LeavingTheFrameEndsTheGeneratorByReturnOrError) {
  const std::size_t contexts = agent->execution_contexts.size();
  for (bool unwinding : {false, true}) {
    // The previous round ended the generator, so its phase, saved state and context must all be
    // set again before it can be entered.
    g.phase = GeneratorPhase::SuspendedYield;
    g.saved = std::make_unique<SuspendedVmState>();
    // Gives the value stack a buffer to hand back. A state without storage adds nothing to the
    // pool, and the count below would not rise.
    g.saved->stack.reserve_exact(16);
    g.context.emplace(realm.realm);
    enter();
    vm.result = Value::integer(5);
    // Counted after entering, so that the difference shows only what leaving the frame returns.
    const std::size_t pooled = agent->pools.value_buffers.size();
    EXPECT_TRUE(vm_leave_inline_frame(*agent, vm, unwinding).is_empty()) << unwinding;
    expect_resumer_restored(contexts);
    EXPECT_EQ(vm.result, Value::integer(5));
    // The saved state is released, its buffers back in the pools.
    EXPECT_FALSE(g.saved);
    // The frame is no longer in use, but its record can still be read and must not keep the ended
    // generator's handle.
    EXPECT_EQ(agent->pools.frames[0].generator, 0u);
    EXPECT_EQ(agent->pools.value_buffers.size(), pooled + 1) << unwinding;
  }
}

TEST_F(GeneratorFrameTest, AResumptionByAnIteratorStepGetsItsReferenceBack) {
  // The resumer's reference stack is now 1, 2. For a resumption by a step, the top one comes back
  // in the `reference` register, leaving only marker 1 on the stack.
  vm.reference_stack.push_back(marked(2));
  for (bool yields : {true, false}) {
    if (!g.saved) g.saved = std::make_unique<SuspendedVmState>();
    g.context.emplace(realm.realm);
    // A generator that has not started yet can be entered just like one suspended at a yield.
    g.phase = GeneratorPhase::SuspendedStart;
    enter(true);
    vm.result = Value::integer(1);
    if (yields) (void)vm_yield_from_generator_frame(*agent, vm, g);
    else (void)vm_leave_inline_frame(*agent, vm, false);
    EXPECT_EQ(vm.reference.a, 2u) << yields;
    ASSERT_EQ(vm.reference_stack.size(), 1u);
    EXPECT_EQ(vm.reference_stack[0].a, 1u);
    // Puts marker 2 back on the stack, so that the second round, which leaves by a return, starts
    // from the same 1, 2 as the first.
    vm.reference_stack.push_back(std::move(vm.reference));
    vm.reference = Reference{};
  }
}

using GeneratorFrameDeathTest = GeneratorFrameTest;

TEST_F(GeneratorFrameDeathTest, BrokenBookkeepingIsFatal) {
  // In this style the child process runs the test again from its start up to the death statement,
  // so each case gets a newly built fixture.
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  struct Case {
    const char* fault;
    // A plain function pointer, which the lambdas convert to because they capture nothing; they
    // reach the state through the fixture argument.
    void (*breaks)(GeneratorFrameTest&);
    // False breaks the suspended generator and expects entry to fail. True enters first, breaks
    // the running one and expects the yield to fail.
    bool at_yield;
    // Matched as a pattern anywhere in the error output, so a case may give just part of the
    // message.
    const char* message;
  };
  const Case cases[] = {
      {"completed", [](GeneratorFrameTest& t) { t.g.phase = GeneratorPhase::Completed; }, false,
       "internal error: entered unreachable code: the generator was seen to be suspended"},
      {"running", [](GeneratorFrameTest& t) { t.g.phase = GeneratorPhase::Running; }, false,
       "the generator was seen to be suspended"},
      {"no context", [](GeneratorFrameTest& t) { t.g.context.reset(); }, false,
       "a suspended generator has its execution context"},
      {"no generator", [](GeneratorFrameTest& t) { t.frame().generator = 0; }, true,
       "the frame of a resumed generator has it"},
      {"no state", [](GeneratorFrameTest& t) { t.g.saved.reset(); }, true,
       "the frame of a resumed generator has the record of its state"},
      {"no running context", [](GeneratorFrameTest& t) { t.agent->execution_contexts.clear(); }, true,
       "a generator that runs has its execution context"},
      {"no value", [](GeneratorFrameTest& t) { t.vm.result = Value(); }, true, "a generator yields a value"},
  };
  for (const Case& c : cases) {
    // The statement runs in a child process, so what one case breaks does not reach the next.
    EXPECT_DEATH(
        {
          if (c.at_yield) {
            enter();
            // Gives the yield a valid value, so that the case's own fault is the only one. The "no
            // value" case clears it again.
            vm.result = Value::integer(1);
          }
          c.breaks(*this);
          if (c.at_yield) (void)vm_yield_from_generator_frame(*agent, vm, g);
          else enter();
        },
        c.message)
        << c.fault;
  }
}

}  // namespace
}  // namespace kelvo
