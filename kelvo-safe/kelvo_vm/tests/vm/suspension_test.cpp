// Saving, trimming, resuming and dropping a suspended interpreter state.
#include <gtest/gtest.h>

#include <memory>

#include "kelvo-safe/kelvo_vm/engine/bytecode/vm/suspension.h"
#include "kelvo-safe/kelvo_vm/tests/test_support.h"

namespace kelvo {
namespace {

template <class T>
MeterVec<T> filled(std::size_t length, std::size_t capacity) {
  MeterVec<T> v;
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
  for (const Case& c : cases) {
    Vm vm;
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
    EXPECT_EQ(vm.stack.capacity(), 0u);
    EXPECT_EQ(vm.exception_handler_stack.capacity(), 0u);
  }
}

TEST(SuspendedStateTest, ResumingRebuildsTheStacksWithEmptyRegisters) {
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
  SuspendedVmState s = suspended_vm_state_from_vm(vm);
  EXPECT_EQ(vm.ip, 0u);
  EXPECT_EQ(s.ip, 17u);
  // 3 values of 1000 keep 8; the one-entry stacks keep their 4.
  EXPECT_EQ(estimate_extra(s), 8 * 8u + (28 + 24 + 20) * 4u);

  Vm back = vm_from_suspended_vm_state(std::move(s));
  ASSERT_EQ(back.stack.size(), 3u);
  EXPECT_EQ(back.stack[2], Value::integer(3));
  EXPECT_EQ(back.reference_stack.size(), 1u);
  EXPECT_EQ(back.iterator_stack.size(), 1u);
  ASSERT_EQ(back.exception_handler_stack.size(), 1u);
  EXPECT_EQ(back.exception_handler_stack[0].ip, 42u);
  EXPECT_EQ(back.ip, 17u);
  EXPECT_TRUE(back.result.is_empty());
  EXPECT_EQ(back.depth, 0u);
  EXPECT_EQ(back.handler_base, 0u);
  EXPECT_EQ(s.stack.capacity(), 0u);
}

TEST_F(SuspensionTest, DroppingPoolsBuffersWithinTheBounds) {
  VmPools& pools = agent->pools;
  auto state = [](std::size_t values, std::size_t others) {
    SuspendedVmState s;
    s.stack = filled<Value>(values ? 1 : 0, values);
    s.reference_stack = filled<Reference>(others ? 1 : 0, others);
    s.iterator_stack = filled<VmIteratorRecord>(others ? 1 : 0, others);
    s.exception_handler_stack = filled<ExceptionHandlerEntry>(others ? 1 : 0, others);
    return s;
  };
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
  EXPECT_EQ(pools.value_buffers.size(), 2u);
  EXPECT_EQ(pools.value_buffers[1].iterators.capacity(), 0u);
  drop_suspended_vm(*agent, state(16, 1025));
  EXPECT_EQ(pools.value_buffers.size(), 2u);

  // At most 32 of each.
  for (int i = 0; i < 40; ++i) drop_suspended_vm(*agent, state(4, 4));
  EXPECT_EQ(pools.value_buffers.size(), VmPools::kMaxStackBuffers);
  EXPECT_EQ(pools.reference_buffers.size(), VmPools::kMaxStackBuffers);
  EXPECT_EQ(pools.handler_buffers.size(), VmPools::kMaxStackBuffers);
}

}  // namespace
}  // namespace kelvo
