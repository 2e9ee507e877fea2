// The test262 frontmatter reader the conformance tools share: flags,
// features and the negative phase of a test, and the runs its flags ask for.
#pragma once

#include <filesystem>
#include <functional>
#include <set>
#include <string>
#include <utility>
#include <vector>

namespace kelvo::azu::t262 {

struct Meta {
  std::set<std::string> flags;
  std::vector<std::string> features;
  std::string negative_phase;
  std::string esid;
  std::string frontmatter;
};

Meta read_meta(const std::string& source);
// A feature of a proposal outside ECMAScript proper.
bool uses_proposal_feature(const Meta& meta);
// The (mode, prefix) runs: module, raw, strict (a "use strict" line first),
// sloppy, or both sloppy and strict.
std::vector<std::pair<std::string, std::string>> runs_of(const Meta& meta);

// The whole file; false when it cannot be read.
bool read_file(const std::filesystem::path& path, std::string& out);
// Runs `fn` on `n` threads with the script thread's 8 MiB stack.
void run_workers(unsigned n, const std::function<void()>& fn);

}  // namespace kelvo::azu::t262
