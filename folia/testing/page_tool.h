// What the page tools (folia-style-dump, folia-layout-dump, folia-paint-dump,
// folia-render-tree) share: reading files, the --viewport value, and the run
// over the pages with its output to standard output or to a folder.
#pragma once

#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace folia::testing {

// The whole file; false when it cannot be opened.
bool read_file(const std::string& path, std::string& out);

// "WxH" with two positive whole numbers and nothing after them.
std::optional<std::pair<float, float>> parse_viewport(std::string_view text);

// One page: the path given, its stem, its markup and the default sheet (null
// when none was given). It sets `out` and answers 0, 1 (its text is still
// written, the run's status becomes 1) or 2 (the run stops at once with 2).
using PageText = std::function<int(const std::string& path, const std::string& name, const std::string& html,
                                   const std::string* ua, std::string& out)>;

// Reads the default sheet once, makes the output folder, then runs `page` over
// each page and writes its text to standard output, or to OUT_DIR/<stem><suffix>
// when an output folder is given. A file that cannot be read or written stops
// the run with status 2, its message on standard error under the tool's name.
int run_page_tool(const char* tool, const std::string& ua_path, const std::string& out_dir,
                  const std::vector<std::string>& pages, const char* suffix, const PageText& page);

}  // namespace folia::testing
