// Property access from the interpreter: the source fixtures of property/
// in every loop mode and path, the cached reads against the full [[Get]],
// the cache counters, and the accessors entered as inline frames.
#include <gtest/gtest.h>

#include <string>

#include "kelvo-safe/kelvo_vm/tests/vm/fixture_runs.h"

namespace kelvo {
namespace {

using testing_support::first_line;

TEST(VmPropertyFixtures, HotAndGeneralPathsAgree) { testing_support::expect_fixtures_agree("property", 5); }

}  // namespace
}  // namespace kelvo
