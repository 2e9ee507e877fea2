// Running one program with a wall-clock limit and both output streams
// captured, for the conformance runner: over posix_spawn on Linux, over
// CreateProcessW on Windows (child_run_linux.cpp, child_run_win32.cpp).
#pragma once

#include <string>
#include <vector>

namespace kelvo::t262 {

struct ChildRun {
  bool started = false;
  bool exited = false;  // ended by itself with `status`
  int status = 0;
  unsigned long crash = 0;  // else the signal (Linux) or the exception code (Windows) that ended it
  bool timed_out = false;   // killed at the limit
  std::string out, err;     // at most 1 MiB of each is kept
};

// Runs argv[0] with the arguments argv[1..]; no other handle or descriptor
// of this process is inherited, so that runs on several threads at once do
// not hold each other's streams open.
ChildRun run_child(const std::vector<std::string>& argv, double timeout_seconds);

// Children that crash write no core files.
void disable_core_files();

unsigned long current_process_id();

}  // namespace kelvo::t262
