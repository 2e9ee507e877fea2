// `kelvo_bc --run`: runs a `.kbc` file (assembled) or a `.js` file (compiled
// as a function body) on the interpreter and prints its outcome.
#pragma once

#include <cstdint>
#include <functional>
#include <string>

#include "kelvo-safe/kelvo_vm/engine/bytecode/vm/vm_execute.h"

namespace kelvo::tools {

struct RunOptions {
  VmMode mode = VmMode::Product;
  bool trace = false;
  bool stats = false;
  bool sites = false;  // one line per binding site after the outcome
  bool general = false;  // every hot instruction takes its general path
  bool strict = false;
  bool collect_every_safepoint = false;
  std::uint32_t interrupt_after = 0;  // 0: never
  std::uint64_t heap_limit = 0;
  std::uint32_t bench = 0;
  std::uint64_t per = 0;
};

struct RunResult {
  int status = 0;
  std::string out;  // standard output
  std::string err;  // standard error (the trace)
};

// Runs the file's text; fatal stops become `fatal: <message>` and status 3.
RunResult run_program(const std::string& file_name, const std::string& text, const RunOptions& options);

// The outcome line's value text.
std::string outcome_value_text(Agent& agent, Value v);

// Runs `fn` on a thread with the script thread's 8 MiB stack, as in the
// helper.
void run_with_script_stack(std::function<void()> fn);

// The command line after `--run`; answers the exit status.
int run_command(int argc, char** argv);

}  // namespace kelvo::tools
