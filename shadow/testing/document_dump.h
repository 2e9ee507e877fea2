// The shadow-document modes of widget_document_dump, as a function of its
// arguments, so that the program's main stays a dispatcher.
#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace shadow::testing {

inline constexpr std::string_view kDocumentDumpUsage =
    "usage: widget_document_dump [--markup FILE] [--tree] [--calls] [--check] [--style-sheets] "
    "[--ua-sheet FILE] [--profile FILE] [SCRIPT]\n";

// Runs the dump for the arguments (without the program name); standard output
// goes to out, errors to err; the result is the exit code (0, 1 for a broken
// invariant, 2 for a bad line, a usage error or a file that cannot be read or written).
int run_document_dump(const std::vector<std::string_view>& args, std::string& out, std::string& err);

}  // namespace shadow::testing
