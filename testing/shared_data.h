// The shared conformance data (test262, html5lib-tests, css-parsing-tests)
// for the tests that read it. The folder comes from QM_SHARED_DIR in the
// environment (CTest sets it from the build's cache), else ../shared beside
// the sources. A test whose data is absent is skipped with one line naming
// where it looked; under CI (CI=true) it fails instead.
#pragma once

#include <cstdlib>
#include <filesystem>
#include <string>

#include <gtest/gtest.h>

namespace qm_testing {

inline std::string shared_data(const std::string& relative) {
  const char* env = std::getenv("QM_SHARED_DIR");
  std::string root = env && *env ? env : std::string(QM_SOURCE_DIR) + "/../shared";
  return root + "/data/" + relative;
}

// Empty when `path` exists; otherwise the line the test stops with.
inline std::string missing_data_line(const std::string& path) {
  if (std::filesystem::exists(path)) return {};
  const char* ci = std::getenv("CI");
  const bool under_ci = ci && std::string(ci) == "true";
  return std::string(under_ci ? "missing conformance data under CI: " + path + " is not there"
                              : "skipped: no conformance data at " + path) +
         " (set QM_SHARED_DIR to the folder that holds data/, in the environment or with -DQM_SHARED_DIR)";
}

}  // namespace qm_testing

// Sets `var` (a std::string) to the path of `relative` in the data folder, or
// stops the test: skipped without the data, failed under CI.
#define QM_SHARED_DATA_OR_SKIP(var, relative)                                   \
  const std::string var = ::qm_testing::shared_data(relative);                  \
  if (std::string qm_missing_ = ::qm_testing::missing_data_line(var); !qm_missing_.empty()) { \
    if (qm_missing_.starts_with("skipped")) GTEST_SKIP() << qm_missing_;       \
    FAIL() << qm_missing_;                                                      \
  }
