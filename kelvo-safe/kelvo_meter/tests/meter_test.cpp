/*
 * Checks the meter's arithmetic by reading a slot's counter before and after each operation and
 * comparing the difference with payload plus header. Allocations run inside a MeterSlotScope so
 * that they charge the slot under test, while frees often happen outside it to show that the
 * block's own header decides where the credit goes. Some tests swap in a heap function table to
 * record a request or force a failure, and put the old table back before checking the results. The
 * later tests cover claiming and releasing slots, nested scopes, operator new and delete, and
 * fatal errors inside and outside a boundary.
 */
#include "kelvo-safe/kelvo_meter/meter.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <thread>
#include <vector>

#include "kelvo-safe/kelvo_meter/fatal.h"
#include "platform/heap/process_heap.h"

namespace kelvo {
namespace {

// Slots are process-global; each test charges a slot it claims for itself so
// that allocations of the test framework (slot 0) do not disturb the figures.
class MeterTest : public ::testing::Test {
 protected:
  // Slot 0 would mean that no slot was free, and the figures would then mix with everything else
  // charged there.
  void SetUp() override { holder_ = meter_acquire_slot(); ASSERT_NE(holder_.slot(), 0u); }
  MeterSlot slot() const { return holder_.slot(); }
  // Tests compare differences rather than absolute values, since a reused slot may start with a
  // charge from blocks still alive.
  std::int64_t usage() const { return meter_counter(slot()); }
  MeterSlotRef holder_;
};

TEST_F(MeterTest, SmallBlockChargesPayloadAndHeader) {
  const std::int64_t before = usage();
  void* p;
  {
    MeterSlotScope scope(slot());
    p = meter_alloc(8, 24);
  }
  ASSERT_NE(p, nullptr);
  // 24 payload bytes plus the minimum 16-byte header make 40; the requested alignment of 8 does
  // not shrink the header.
  EXPECT_EQ(usage() - before, 40);
  EXPECT_EQ(meter_block_slot(p), slot());
  EXPECT_EQ(reinterpret_cast<std::uintptr_t>(p) % 16, 0u);
  meter_dealloc(p, 24, 8);
  EXPECT_EQ(usage(), before);
}

TEST_F(MeterTest, OverAlignedBlock) {
  // Record the heap block size the meter asks for.
  static std::size_t asked = 0;
  static const platform::ProcessHeapApi* base = nullptr;
  base = &platform::system_process_heap();
  // The lambda captures nothing so that it converts to a plain function pointer, which is why
  // asked and base are static.
  static const platform::ProcessHeapApi spy{
      base->get_process_heap,
      [](platform::ProcessHeap* h, bool z, std::size_t n) { asked = n; return base->heap_alloc(h, z, n); },
      base->heap_realloc, base->heap_free};
  const std::int64_t before = usage();
  void* p;
  {
    MeterSlotScope scope(slot());
    auto* old = platform::set_process_heap_api(&spy);
    p = meter_alloc(64, 100);
    platform::set_process_heap_api(old);
  }
  ASSERT_NE(p, nullptr);
  // The heap is asked for 100 + 64 + 64 = 228 bytes: payload, header and room to align. The charge
  // checked next is 164, without the alignment room.
  EXPECT_EQ(asked, 228u);
  EXPECT_EQ(usage() - before, 164);
  EXPECT_EQ(reinterpret_cast<std::uintptr_t>(p) % 64, 0u);
  EXPECT_EQ(meter_block_slot(p), slot());
  std::memset(p, 0xAB, 100);  // the whole payload is usable
  meter_dealloc(p, 100, 64);
  EXPECT_EQ(usage(), before);
}

TEST_F(MeterTest, FreeOnAnotherThreadLowersTheBlocksOwnSlot) {
  MeterSlotRef other = meter_acquire_slot();
  void* p;
  {
    MeterSlotScope scope(slot());
    p = meter_alloc(8, 32);
  }
  const std::int64_t mine = usage(), theirs = meter_counter(other.slot());
  // The freeing thread has a different current slot, yet the 32 + 16 = 48 bytes must come off the
  // slot stored in the header. Joining before the checks makes the other thread's update visible.
  std::thread([&] {
    MeterSlotScope scope(other.slot());
    meter_dealloc(p, 32, 8);
  }).join();
  EXPECT_EQ(usage(), mine - 48);
  EXPECT_EQ(meter_counter(other.slot()), theirs);
}

TEST_F(MeterTest, ReallocMovesTheChargeAndFailureKeepsTheBlock) {
  char* p;
  {
    MeterSlotScope scope(slot());
    p = static_cast<char*>(meter_alloc(16, 16));
  }
  std::memcpy(p, "0123456789abcdef", 16);
  const std::int64_t before = usage();
  p = static_cast<char*>(meter_realloc(p, 16, 48));  // current slot 0 plays no part
  ASSERT_NE(p, nullptr);
  // Growing from 16 to 48 adds only the payload difference of 32; the header was charged once, at
  // allocation.
  EXPECT_EQ(usage() - before, 32);
  EXPECT_EQ(std::memcmp(p, "0123456789abcdef", 16), 0);

  static const platform::ProcessHeapApi failing{
      platform::system_process_heap().get_process_heap, platform::system_process_heap().heap_alloc,
      [](platform::ProcessHeap*, void*, std::size_t) -> void* { return nullptr; },
      platform::system_process_heap().heap_free};
  // With a failing resize in place, the null result must leave both the charge and the bytes of
  // the old block as they were.
  auto* old = platform::set_process_heap_api(&failing);
  EXPECT_EQ(meter_realloc(p, 48, 4096), nullptr);
  platform::set_process_heap_api(old);
  EXPECT_EQ(usage() - before, 32);
  EXPECT_EQ(std::memcmp(p, "0123456789abcdef", 16), 0);

  p = static_cast<char*>(meter_realloc(p, 48, 8));
  // Shrinking from 48 to 8 takes off 40, so the balance goes from +32 to -8.
  EXPECT_EQ(usage() - before, -8);
  meter_dealloc(p, 8, 16);
  // The free removes 8 + 16 = 24 more. The final -32 is the block's first charge of 16 + 16, which
  // before already included.
  EXPECT_EQ(usage() - before, -32);
}

TEST_F(MeterTest, ImpossibleSizesAndMissingHeapReturnNull) {
  MeterSlotScope scope(slot());
  const std::int64_t before = usage();
  // One byte above the limit for zeroed blocks, so it is refused before any heap call.
  EXPECT_EQ(meter_alloc_zeroed(0x7FFF'FFFF'FFFF'FFE1ull), nullptr);
  // Adding the 16-byte header would wrap around, so the first size check in alloc_with refuses it.
  EXPECT_EQ(meter_alloc(8, SIZE_MAX - 4), nullptr);
  // The header fits without wrapping here, but the total passes the 2^63 bound, so the second
  // check refuses it.
  EXPECT_EQ(meter_alloc(8, (std::size_t{1} << 63)), nullptr);
  static const platform::ProcessHeapApi no_heap{
      [] { return static_cast<platform::ProcessHeap*>(nullptr); }, platform::system_process_heap().heap_alloc,
      platform::system_process_heap().heap_realloc, platform::system_process_heap().heap_free};
  auto* old = platform::set_process_heap_api(&no_heap);
  void* p = meter_alloc(8, 8);
  platform::set_process_heap_api(old);
  EXPECT_EQ(p, nullptr);
  EXPECT_EQ(usage(), before);
}

TEST_F(MeterTest, ZeroedAllocation) {
  MeterSlotScope scope(slot());
  auto* p = static_cast<unsigned char*>(meter_alloc_zeroed(64));
  ASSERT_NE(p, nullptr);
  for (int i = 0; i < 64; ++i) ASSERT_EQ(p[i], 0);
  std::uint64_t second_word;
  // The slot word fills only the lower half of the 16-byte header; the upper half keeps the zeros
  // from the heap.
  std::memcpy(&second_word, p - 8, 8);
  EXPECT_EQ(second_word, 0u);
  meter_dealloc(p, 64, 16);
}

TEST_F(MeterTest, UsageReadsNoneForZeroAndSlotZero) {
  // This holder lives on the stack and must not be given to a MeterSlotRef, which would delete it.
  MeterSlotHolder unmetered{1, 1, 0};
  EXPECT_FALSE(meter_slot_usage(unmetered).has_value());
  // A freshly claimed slot whose counter is exactly 0 reports none, not 0.
  MeterSlotRef fresh = meter_acquire_slot();
  // The check depends on the counter because a slot claimed again can still carry live bytes.
  if (meter_counter(fresh.slot()) == 0) {
    EXPECT_FALSE(meter_slot_usage(*fresh.get()).has_value());
  }
  void* p;
  {
    MeterSlotScope scope(fresh.slot());
    p = meter_alloc(8, 100);
  }
  // 100 payload bytes plus 16 of header give at least 116, more if the slot already had a charge.
  EXPECT_GE(meter_slot_usage(*fresh.get()).value_or(0), 116u);
  meter_dealloc(p, 100, 8);
}

TEST(MeterSlots, ReclaimedSlotKeepsLiveBlocksAndExhaustionGivesSlotZero) {
  std::vector<MeterSlotRef> held;
  void* leftover = nullptr;
  MeterSlot released = 0;
  {
    MeterSlotRef first = meter_acquire_slot();
    released = first.slot();
    MeterSlotScope scope(released);
    // 984 payload bytes plus the 16-byte header charge exactly 1,000. On leaving the block the
    // scope ends first and then the slot is released, with leftover still alive.
    leftover = meter_alloc(8, 1000 - 16);
  }
  // Claim every slot; the released one comes back with its 1,000 live bytes.
  bool seen_released = false;
  for (;;) {
    MeterSlotRef h = meter_acquire_slot();
    if (h.slot() == 0) {
      EXPECT_FALSE(meter_slot_usage(*h.get()).has_value());
      break;
    }
    if (h.slot() == released) {
      seen_released = true;
      EXPECT_GE(meter_slot_usage(*h.get()).value_or(0), 1000u);
    }
    // Keeping each claim stops its slot from being handed out again, so the loop must end with
    // slot 0.
    held.push_back(std::move(h));
    ASSERT_LE(held.size(), kMeterSlotCount - 1);
  }
  EXPECT_TRUE(seen_released);
  held.clear();
  meter_dealloc(leftover, 1000 - 16, 8);
}

TEST(MeterSlots, HolderReleasesOnLastStrongReference) {
  MeterSlot slot;
  {
    MeterSlotRef a = meter_acquire_slot();
    slot = a.slot();
    MeterSlotRef b = a;
    EXPECT_EQ(a.get()->strong, 2u);
  }
  // The slot is free again: some later claim gets it back.
  bool again = false;
  std::vector<MeterSlotRef> held;
  for (std::size_t i = 0; i < kMeterSlotCount && !again; ++i) {
    held.push_back(meter_acquire_slot());
    // Earlier claims stay in held, so each round gets a different slot until the wanted one turns
    // up.
    again = held.back().slot() == slot;
  }
  EXPECT_TRUE(again);
}

TEST(MeterSlots, ScopesNestAndRestore) {
  EXPECT_EQ(meter_current_slot(), 0u);
  {
    // The scope only stores the number, so slot 3 need not be claimed for this test.
    MeterSlotScope a(3);
    {
      MeterSlotScope b(0);
      EXPECT_EQ(meter_current_slot(), 0u);
    }
    EXPECT_EQ(meter_current_slot(), 3u);
  }
  EXPECT_EQ(meter_current_slot(), 0u);
}

// Makes a pointer escape, so that the compiler cannot drop the allocation
// (a new/delete pair whose block is never used may be elided).
template <class T>
void escape(T* p) {
  asm volatile("" : : "g"(p) : "memory");
}

TEST(MeterGlobal, NewAndDeleteAreCharged) {
  MeterSlotRef h = meter_acquire_slot();
  const std::int64_t before = meter_counter(h.slot());
  std::vector<int>* v;
  {
    MeterSlotScope scope(h.slot());
    v = new std::vector<int>(250);
    escape(v);
  }
  // The vector object and its 250 four-byte ints are two blocks, each with its own 16-byte header.
  EXPECT_EQ(meter_counter(h.slot()) - before, static_cast<std::int64_t>(sizeof(std::vector<int>) + 16 + 1000 + 16));
  delete v;  // freed on slot 0, charged back to the block's own slot
  EXPECT_EQ(meter_counter(h.slot()), before);
  struct alignas(64) Wide { char c[64]; };
  Wide* w;
  {
    MeterSlotScope scope(h.slot());
    w = new Wide;
    escape(w);
  }
  EXPECT_EQ(reinterpret_cast<std::uintptr_t>(w) % 64, 0u);
  // 64 bytes of payload plus a 64-byte header, since the header grows with the alignment.
  EXPECT_EQ(meter_counter(h.slot()) - before, 128);
  delete w;
  EXPECT_EQ(meter_counter(h.slot()), before);
}

TEST(MeterDeath, CurrentSlotOutOfRangeIsFatal) {
  EXPECT_DEATH(
      {
        meter_set_current_slot(1024);
        (void)meter_alloc(8, 8);
      },
      "index out of bounds");
}

TEST(Fatal, UnwindsInsideABoundary) {
  EXPECT_EQ(fatal_boundary_depth(), 0);
  try {
    FatalBoundary boundary;
    // Inside a boundary fatal throws, and unwinding destroys the boundary before the handler runs,
    // so the depth is back to 0. Without one, the last check expects the process to die.
    fatal("a live render item");
  } catch (const FatalError& e) {
    EXPECT_EQ(e.message, "a live render item");
  }
  EXPECT_EQ(fatal_boundary_depth(), 0);
  EXPECT_DEATH(fatal("broken invariant"), "fatal error: broken invariant");
}

}  // namespace
}  // namespace kelvo
