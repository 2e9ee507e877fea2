// The helper's process entry: adopts the channel, serves it, and exits.
#pragma once

#include <cstdio>
#include <span>
#include <string>
#include <string_view>

#include "platform/serve_connection.h"

namespace platform {

// The helper's build identification, checked against the client's in the opening.
inline constexpr std::string_view kVersionText = "7004007";
// Messages longer than this are printed cut.
inline constexpr std::size_t kMessagePrintLimit = 4096;

// The whole life of the process but the exit: checks the arguments, adopts the
// channel, serves it with the lockdown function, prints a non-empty message as
// "Widget helper: %.*s\n" on err and answers the exit code (0 or 1). With
// restrict_self set, the process restricts itself once the channel is adopted
// and before its first byte is read (Run sets it; tests in-process do not).
int RunToExitCode(std::span<const std::string_view> args, const LockdownFunction& lockdown, std::FILE* err,
                  bool restrict_self = false, std::int32_t serve_flag = 0);

// Writes the message line (nothing for an empty message) and answers the exit code.
int report_result(std::string_view message, std::FILE* err);

// RunToExitCode, then the process ends. Other threads may still run (a
// script thread left to finish on its own), so no static destructor runs.
[[noreturn]] void Run(std::span<const std::string_view> args, const LockdownFunction& lockdown,
                      std::int32_t serve_flag = 0);

// main's body for a helper program: forwards the arguments after the program name.
[[noreturn]] void helper_main(int argc, char** argv, const LockdownFunction& lockdown, std::int32_t serve_flag = 0);

}  // namespace platform
