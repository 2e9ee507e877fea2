// Runs the helper's entry in-process with a lockdown function that passes,
// capturing what it prints.
#pragma once

#include <cstdio>
#include <string>
#include <string_view>
#include <vector>

#include "platform/entry.h"

namespace platform {

struct Outcome {
  int code = -1;
  std::string err;
  int lockdown_calls = 0;
};

inline Outcome run(std::vector<std::string_view> args) {
  Outcome r;
  std::FILE* err = std::tmpfile();
  r.code = RunToExitCode(args,
                         [&r] {
                           ++r.lockdown_calls;
                           return std::string();
                         },
                         err);
  std::rewind(err);
  char buffer[8192];
  std::size_t n;
  while ((n = std::fread(buffer, 1, sizeof buffer, err)) > 0) r.err.append(buffer, n);
  std::fclose(err);
  return r;
}

}  // namespace platform
