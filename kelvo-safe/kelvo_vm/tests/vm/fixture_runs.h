// The interpreter's source fixtures: each `.js` file of a folder names its
// outcome on a "// expect: " line and must give it in both loop modes, with
// a collection at every safepoint (unless it has a "// no-collect" line) and
// with every hot path declined.
#pragma once

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "kelvo-safe/kelvo_vm/tools/kelvo_bc/run.h"

namespace kelvo::testing_support {

inline std::string read_file(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream s;
  s << in.rdbuf();
  return s.str();
}

inline std::string first_line(const std::string& out) { return out.substr(0, out.find('\n')); }

// The fixtures of the folder below the engine's tests/vm/.
inline void expect_fixtures_agree(const std::string& folder, std::size_t at_least) {
  std::string dir = std::string(QM_SOURCE_DIR) + "/kelvo-safe/kelvo_vm/tests/vm/" + folder + "/";
  std::vector<std::string> files;
  for (const auto& entry : std::filesystem::directory_iterator(dir)) {
    if (entry.path().extension() == ".js") files.push_back(entry.path().string());
  }
  std::sort(files.begin(), files.end());
  ASSERT_GE(files.size(), at_least) << dir;
  for (const std::string& file : files) {
    std::string text = read_file(file);
    std::string expect = text.substr(text.find("// expect: ") + 11);
    expect = expect.substr(0, expect.find('\n'));
    bool collect = text.find("\n// no-collect\n") == std::string::npos;
    for (int variant = 0; variant < 4; ++variant) {
      if (variant == 2 && !collect) continue;
      tools::RunOptions options;
      options.mode = variant == 1 ? VmMode::Switch : VmMode::Product;
      options.collect_every_safepoint = variant == 2;
      options.general = variant == 3;
      std::string got = first_line(tools::run_program(file, text, options).out);
      EXPECT_EQ(got, expect) << file << " variant " << variant;
    }
  }
}

}  // namespace kelvo::testing_support
