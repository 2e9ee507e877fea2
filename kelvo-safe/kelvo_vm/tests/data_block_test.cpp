// Data blocks: ownership and release through the memory meter, resizing in
// place, and the 32-bit element stores (ToInt32 bits of Numbers and their
// little-endian bytes within the block's bounds).
#include <cmath>
#include <cstring>

#include "kelvo-safe/kelvo_meter/meter.h"

#include "kelvo-safe/kelvo_vm/ecmascript/types/language/number.h"
#include "kelvo-safe/kelvo_vm/ecmascript/types/internal/data_block.h"
#include "kelvo-safe/kelvo_vm/heap/globals.h"
#include "kelvo-safe/kelvo_vm/tests/objects_fixture.h"

namespace kelvo::testing_support {
namespace {

class DataBlockTest : public ObjectsTest {};

// The 32-bit element bits of Numbers and their little-endian bytes.
TEST_F(DataBlockTest, ThirtyTwoBitElementsStoreTheLowBitsLittleEndian) {
  struct Case {
    Value number;
    std::uint32_t bits;
  } cases[] = {{Value::integer(-1), 0xFFFFFFFFu},
               {Value::integer((std::int64_t(1) << 32) + 5), 5},
               {Value::integer(2147483648ll), 0x80000000u},
               {kNaN, 0},
               {number_from_f64(heap, HUGE_VAL), 0},
               {number_from_f64(heap, -HUGE_VAL), 0},
               {number_from_f64(heap, -0.0), 0},
               {number_from_f64(heap, 1e20), 1661992960u},
               {number_from_f64(heap, -1.9), 0xFFFFFFFFu}};
  for (const Case& c : cases) EXPECT_EQ(number_to_element_bits32(heap, c.number), c.bits) << c.bits;
  EXPECT_EQ(static_cast<std::int32_t>(number_to_element_bits32(heap, Value::integer(2147483648ll))), -2147483648);

  DataBlock block = DataBlock::allocate_zeroed(8);
  std::uint8_t* bytes = block.data();
  ASSERT_TRUE(data_block_store_u32(block, 4, 0xFFFFFFFFu));
  ASSERT_TRUE(data_block_store_u32(block, 0, 0x01020304u));
  const std::uint8_t want[8] = {4, 3, 2, 1, 0xFF, 0xFF, 0xFF, 0xFF};
  EXPECT_EQ(std::memcmp(bytes, want, 8), 0);
  EXPECT_EQ(data_block_load_u32(block, 0), 0x01020304u);
  // Writes that do not fit are skipped.
  EXPECT_FALSE(data_block_store_u32(block, 5, 1));
  EXPECT_FALSE(data_block_store_u32(block, UINT64_MAX - 2, 1));
  EXPECT_FALSE(data_block_store_u32(DataBlock(), 0, 1));
  EXPECT_EQ(data_block_load_u32(block, 6), std::nullopt);
  EXPECT_EQ(std::memcmp(bytes, want, 8), 0);
}

// A block holds exactly its length from the meter (plus the meter's
// 16-byte header), moves without copying, and gives everything back when
// released; an empty block is present and owns nothing.
TEST_F(DataBlockTest, BlocksOwnExactlyTheirBytes) {
  MeterSlotRef slot = meter_acquire_slot();
  MeterSlotScope scope(slot.slot());
  const std::int64_t base = meter_counter(slot.slot());
  {
    DataBlock empty = DataBlock::allocate_zeroed(0);
    EXPECT_FALSE(empty.absent());
    EXPECT_EQ(empty.byte_length(), 0u);
    EXPECT_EQ(meter_counter(slot.slot()), base);
    DataBlock block = DataBlock::allocate_zeroed(100);
    ASSERT_FALSE(block.absent());
    EXPECT_EQ(meter_counter(slot.slot()), base + 116);
    for (int i = 0; i < 100; ++i) EXPECT_EQ(block.data()[i], 0) << i;
    std::uint8_t* storage = block.data();
    DataBlock moved = std::move(block);
    EXPECT_TRUE(block.absent());
    EXPECT_EQ(block.byte_length(), 0u);
    EXPECT_EQ(moved.data(), storage);
    EXPECT_EQ(meter_counter(slot.slot()), base + 116);
    // Assigning over a block releases the one it held.
    moved = DataBlock::empty();
    EXPECT_EQ(meter_counter(slot.slot()), base);
    DataBlock released = DataBlock::allocate_zeroed(8);
    released.release();
    EXPECT_TRUE(released.absent());
  }
  EXPECT_EQ(meter_counter(slot.slot()), base);
}

// Resizing keeps the first bytes, zero-fills growth and holds exactly the
// new length; 0 frees the storage and leaves a present empty block, from
// which growth allocates again; an absent block stays absent.
TEST_F(DataBlockTest, ResizingKeepsThePrefixAndTheExactLength) {
  MeterSlotRef slot = meter_acquire_slot();
  MeterSlotScope scope(slot.slot());
  const std::int64_t base = meter_counter(slot.slot());
  DataBlock block = DataBlock::allocate_zeroed(4);
  for (std::uint8_t i = 0; i < 4; ++i) block.data()[i] = static_cast<std::uint8_t>(i + 1);
  data_block_resize(block, 2);
  EXPECT_EQ(block.byte_length(), 2u);
  EXPECT_EQ(meter_counter(slot.slot()), base + 16 + 2);
  data_block_resize(block, 5000);
  EXPECT_EQ(block.byte_length(), 5000u);
  EXPECT_EQ(meter_counter(slot.slot()), base + 16 + 5000);
  EXPECT_EQ(block.data()[0], 1);
  EXPECT_EQ(block.data()[1], 2);
  for (int i = 2; i < 5000; ++i) ASSERT_EQ(block.data()[i], 0) << i;
  data_block_resize(block, 5000);
  EXPECT_EQ(block.byte_length(), 5000u);
  data_block_resize(block, 0);
  EXPECT_FALSE(block.absent());
  EXPECT_EQ(block.byte_length(), 0u);
  EXPECT_EQ(meter_counter(slot.slot()), base);
  data_block_resize(block, 3);
  EXPECT_EQ(block.byte_length(), 3u);
  for (int i = 0; i < 3; ++i) EXPECT_EQ(block.data()[i], 0) << i;
  block.release();
  EXPECT_EQ(meter_counter(slot.slot()), base);
  DataBlock absent;
  data_block_resize(absent, 8);
  EXPECT_TRUE(absent.absent());
  EXPECT_EQ(absent.byte_length(), 0u);
}

}  // namespace
}  // namespace kelvo::testing_support
