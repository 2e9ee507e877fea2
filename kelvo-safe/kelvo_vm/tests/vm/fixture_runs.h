// The interpreter's source fixtures: each `.js` file of a folder names its
// outcome on a "// expect: " line and must give it in both loop modes, with
// a collection at every safepoint (unless it has a "// no-collect" line) and
// with every hot path declined; and the running context of the assembled
// runs. The stress pass leaves out a fixture with a "// no-stress" line,
// whose lists are too long to verify the heap at every stress point.
#pragma once

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "kelvo-safe/kelvo_vm/ecmascript/execution/environments/declarative_environment.h"
#include "kelvo-safe/kelvo_vm/ecmascript/execution/environments/environments.h"
#include "kelvo-safe/kelvo_vm/heap/gc_stress.h"
#include "kelvo-safe/kelvo_vm/testkit/gc_stress_switch.h"
#include "kelvo-safe/kelvo_vm/tools/kelvo_bc/run.h"

namespace kelvo::testing_support {

inline std::string read_file(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream s;
  s << in.rdbuf();
  return s.str();
}

inline std::string first_line(const std::string& out) { return out.substr(0, out.find('\n')); }

// Pushes a strict script context whose environments are a new declarative
// record over the realm's global one, and answers that record. Stress
// collections are turned off: the tests keep handles in their own locals
// from one run to the next and compare them.
inline EnvironmentHandle push_strict_script_context(Agent& agent, BaseIndex<RealmRecord> realm) {
  agent_set_gc_stress(agent, GcStressOptions{});
  EnvironmentHandle global = realm_global_environment_handle(agent, realm);
  EnvironmentHandle lexical = new_declarative_environment(agent.heap, global);
  ExecutionContext context(realm);
  context.code = ExecutionContext::CodeState{lexical, lexical, 0, true};
  agent.execution_contexts.push_back(std::move(context));
  return lexical;
}

// The fixtures of the folder below the engine's tests/vm/: with `shards` > 1,
// only the runs (a file in one variant) whose place in the list is `shard`
// modulo `shards`, so that the shards of a slow folder run side by side.
inline void expect_fixtures_agree(const std::string& folder, std::size_t at_least, int shard = 0, int shards = 1) {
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
    if (testkit::gc_stress_tests() && text.find("\n// no-stress\n") != std::string::npos) continue;
    for (int variant = 0; variant < 4; ++variant) {
      if (variant == 2 && !collect) continue;
      if (static_cast<int>(((&file - files.data()) * 4 + variant) % shards) != shard) continue;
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
