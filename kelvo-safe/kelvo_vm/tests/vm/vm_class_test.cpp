// Class definitions, private elements and the delete and in operators from
// source, in both loop modes, under collections and on the general path.
#include <gtest/gtest.h>

#include "kelvo-safe/kelvo_vm/tests/vm/fixture_runs.h"

namespace kelvo {
namespace {

TEST(VmClassFixtures, LoopModesCollectionsAndGeneralPathAgree) {
  testing_support::expect_fixtures_agree("classes", 4);
}

}  // namespace
}  // namespace kelvo
