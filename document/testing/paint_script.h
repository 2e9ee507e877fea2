// The paint script of the widget document dump: one command a line, run on
// one paint state, one image store, a canvas list and a renderer end over the
// fake client. Empty lines and lines starting with '#' are skipped.
#pragma once

#include <string>
#include <string_view>

namespace document::testing {

struct PaintScriptOptions {
  bool requests = false;  // then "== requests" and the fake client's log
  bool remote = false;    // then "== remote" and the end's failure
};

// Appends what the commands print to `out`; false after a line it cannot run
// (with "error: line N: ..." appended).
bool run_paint_script(std::string_view script, const PaintScriptOptions& options, std::string& out);

}  // namespace document::testing
