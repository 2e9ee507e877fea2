// A folder of the test process's own in the system's temporary folder, made
// on first use and removed, with whatever the tests wrote in it, when the
// process ends, so that a test run leaves nothing behind there.
#pragma once

#include <filesystem>
#include <string>
#include <system_error>

#include <gtest/gtest.h>

#ifdef _WIN32
#include <process.h>
#define QM_SCRATCH_PID _getpid
#else
#include <unistd.h>
#define QM_SCRATCH_PID ::getpid
#endif

namespace qm_testing {

inline const std::filesystem::path& scratch_dir() {
  struct Folder {
    std::filesystem::path path;
    long owner = QM_SCRATCH_PID();
    Folder() {
      for (int n = 0;; ++n) {
        path = std::filesystem::path(::testing::TempDir()) /
               ("qm_test_" + std::to_string(owner) + "_" + std::to_string(n));
        std::error_code ec;
        if (std::filesystem::create_directory(path, ec)) break;
        if (ec || n == 1000) break;  // the test that writes there reports the failure
      }
    }
    // A forked child (a death test) that exits leaves the folder to its parent.
    ~Folder() {
      std::error_code ec;
      if (QM_SCRATCH_PID() == owner) std::filesystem::remove_all(path, ec);
    }
  };
  static Folder folder;
  return folder.path;
}

// The path of `name` in the scratch folder.
inline std::string scratch_path(const std::string& name) { return (scratch_dir() / name).string(); }

}  // namespace qm_testing

#undef QM_SCRATCH_PID
