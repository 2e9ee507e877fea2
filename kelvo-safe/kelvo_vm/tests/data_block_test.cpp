// The 32-bit element stores of data blocks: ToInt32 bits of Numbers and
// their little-endian bytes within the block's bounds.
#include <cmath>
#include <cstring>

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

  std::uint8_t bytes[8] = {};
  DataBlock block{bytes, sizeof bytes};
  ASSERT_TRUE(data_block_store_u32(block, 4, 0xFFFFFFFFu));
  ASSERT_TRUE(data_block_store_u32(block, 0, 0x01020304u));
  const std::uint8_t want[8] = {4, 3, 2, 1, 0xFF, 0xFF, 0xFF, 0xFF};
  EXPECT_EQ(std::memcmp(bytes, want, 8), 0);
  EXPECT_EQ(data_block_load_u32(block, 0), 0x01020304u);
  // Writes that do not fit are skipped.
  EXPECT_FALSE(data_block_store_u32(block, 5, 1));
  EXPECT_FALSE(data_block_store_u32(block, UINT64_MAX - 2, 1));
  EXPECT_FALSE(data_block_store_u32(DataBlock{nullptr, 8}, 0, 1));
  EXPECT_EQ(data_block_load_u32(block, 6), std::nullopt);
  EXPECT_EQ(std::memcmp(bytes, want, 8), 0);
}

}  // namespace
}  // namespace kelvo::testing_support
