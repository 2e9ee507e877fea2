// The bit set's insert and the notifier that sets a flag.
#include <gtest/gtest.h>

#include "events/hover.h"
#include "folia/widget/bitset.h"

namespace events {
namespace {

TEST(BitSet, InsertGrowsWithZeroWords) {
  folia::ElementBitSet set;
  folia::bitset_insert(set, 200);
  ASSERT_EQ(set.words.size(), 4u);
  EXPECT_EQ(set.words[3], std::uint64_t{1} << 8);
  EXPECT_EQ(set.words[0] | set.words[1] | set.words[2], 0u);
  EXPECT_TRUE(folia::bitset_test(set, 200));
  EXPECT_FALSE(folia::bitset_test(set, 199));
  EXPECT_FALSE(folia::bitset_test(set, 100000));
  folia::bitset_insert(set, 0);
  EXPECT_EQ(set.words.size(), 4u);
}

TEST(FlagCallback, SetsTheFlag) {
  bool flag = false;
  set_flag_callback(&flag);
  EXPECT_TRUE(flag);
}

}  // namespace
}  // namespace events
