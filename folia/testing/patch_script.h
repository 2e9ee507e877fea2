// The patch equivalence driver behind folia-patch-dump: a page built as the
// layout tools build it, a script of hole patches applied as the renderer
// applies them, and a comparison of the patched document with a fresh build
// of the markup it now shows.
#pragma once

#include <optional>
#include <ostream>
#include <string>
#include <utility>
#include <vector>

namespace folia::testing {

struct PatchScriptOptions {
  std::string ua_path;
  std::optional<std::pair<float, float>> viewport;
  std::vector<std::pair<std::string, int>> options;  // PatchOptions fields by name
  bool no_cache = false;
  bool holes = false;
  bool compare_at_end = false;
};

// A line of computed_style_dump with a font's handle left out: the handle
// tells only the order fonts were made in.
std::string style_line_without_handles(std::string line);

// Exit status: 0 every comparison equal (or none), 1 one differed, 2 a bad
// option, file or script line (reported on `err`).
int run_patch_script(const PatchScriptOptions& options, const std::string& page_path,
                     const std::optional<std::string>& script_path, std::ostream& out, std::ostream& err);

}  // namespace folia::testing
