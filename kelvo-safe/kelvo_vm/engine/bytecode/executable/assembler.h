// The text form of executables (`.kbc`): what the dump prints, plus the
// table directives, labels and raw bytes, read back into executables. The
// tools' `--asm` and `--verify` and the fatal-path fixtures use it.
//
// An executable starts with `### executable <N>: <role>`; `exe=<N>` in
// directives names another. `Constants: [...]` declares the pool in order
// (without it, operands add constants in first-use order). Instruction lines
// are the dump's (`  12: Jump(16)`), the position optional and checked when
// present; jump targets are positions or `@label`, labels are lines
// `@label:`. Table operands may be written `#<index>`. `.byte 0xNN ...`
// appends raw bytes; `;` starts a comment.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "kelvo-safe/kelvo_vm/engine/bytecode/executable/executable_dump.h"
#include "kelvo-safe/kelvo_vm/engine/bytecode/executable/verifier.h"

namespace kelvo {

struct AssembledExecutable {
  std::uint32_t number = 0;  // the `###` number
  std::string role;
  std::uint32_t index = 0;  // heap index
  VerifyEntry entry = VerifyEntry::TopLevel;
};

struct AssembleError {
  std::uint32_t line = 0;
  std::string text;
};

struct AssembleResult {
  std::vector<AssembledExecutable> executables;
  std::optional<AssembleError> error;
  // The `###` number of a heap index (0 when it is not one of them).
  std::uint32_t number_of(std::uint32_t index) const;
};

// Assembles every executable of the text into the agent's heap; nothing is
// verified here.
AssembleResult assemble_executables(Agent& agent, std::string_view text, const DumpOptions& options);

// The verifier's entry for a role of the dump (`script`, `function ...`).
VerifyEntry verify_entry_of_role(std::string_view role, const ExecutableRecord& record);

}  // namespace kelvo
