// Whether this test process runs its agents under the collector's stress
// mode. The test script's stress pass sets QM_GC_STRESS=1 and runs the
// engine's tests again from the sanitizer build, so no separate build is
// needed; QM_GC_STRESS_COUNT_FILE names the file the processes add their
// stress collections to.
#pragma once

#include <cstdlib>
#include <string_view>

namespace kelvo::testkit {

inline bool gc_stress_tests() {
  static const bool on = [] {
    const char* value = std::getenv("QM_GC_STRESS");
    return value != nullptr && *value != '\0' && std::string_view(value) != "0";
  }();
  return on;
}

}  // namespace kelvo::testkit
