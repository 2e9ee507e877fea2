// The layout modes of widget_document_dump: a shadow document from a script,
// its page laid out and painted through a widget document over the fake
// client.
#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace document::testing {

inline constexpr std::string_view kLayoutDumpUsage =
    "usage: widget_document_dump --width W [--height H] [--dpr D] [--page FILE] [--ua FILE] [--twice] "
    "[--rebuild] [--destroy] [--check] [--boxes] [--display-list] [--requests] [--node-map] SCRIPT\n";

// True when the arguments ask for a layout mode.
bool is_layout_dump(const std::vector<std::string_view>& args);
// Runs the mode; standard output goes to out, errors to err; the result is the
// exit code (2 for a usage error, a bad script line or a file that cannot be read).
int run_layout_dump(const std::vector<std::string_view>& args, std::string& out, std::string& err);

}  // namespace document::testing
