/*
 * Checks the complement encoding at its edges: unassigned, index 0, the unset node id and the
 * forbidden maximum.
 */
#include "kelvo-safe/azu/azu_index/index.h"

#include <gtest/gtest.h>

#include "kelvo-safe/kelvo_meter/fatal.h"

namespace kelvo::azu {

TEST(NonMaxId, ComplementEncoding) {
  EXPECT_FALSE(ScopeId().has());
  ScopeId s = ScopeId::from_index(0);
  EXPECT_TRUE(s.has());
  // Complementing 0 gives all ones, which keeps index 0 apart from unassigned.
  EXPECT_EQ(s.raw(), 0xFFFFFFFFu);
  EXPECT_EQ(ScopeId::from_index(5).index(), 5u);
  EXPECT_EQ(kUnsetNodeId.index(), 0u);
}

TEST(NonMaxId, MaxIsFatal) {
  kelvo::FatalBoundary boundary;
  try {
    (void)SymbolId::from_index(UINT32_MAX);
    // Reached only if from_index returns.
    FAIL();
  } catch (const kelvo::FatalError& e) {
    EXPECT_EQ(e.message, "NonMaxU32 cannot hold u32::MAX");
  }
}

}  // namespace kelvo::azu
