// A static check of an executable's instruction stream: instruction
// boundaries, operand ranges, the adjacency contracts of the instructions
// that skip or resume past their neighbours, and an abstract interpretation
// of the value-stack, exception-handler, iterator and environment depths.
// The tools run it on assembled code; debug builds run it after every
// finish.
#pragma once

#include <cstdint>
#include <optional>
#include <string>

#include "kelvo-safe/kelvo_vm/engine/bytecode/executable/executable.h"
#include "kelvo-safe/kelvo_vm/engine/bytecode/instruction/instruction.h"

namespace kelvo {

class Heap;

// How the executable is entered: scripts, modules and eval code with an
// empty stack; a direct-arguments function with its arguments in slots; any
// other function with one argument iterator.
enum class VerifyEntry : std::uint8_t { TopLevel, Function, DirectArguments, FieldInitialiser };

struct VerifyError {
  std::uint32_t pos = 0;
  std::optional<Op> op;  // none where the byte is not an instruction
  std::string text;
};

std::optional<VerifyError> verify_executable(const Heap& heap, const ExecutableRecord& record, VerifyEntry entry);
// The load-time part of the check, cheap enough for every executable made:
// from every position the interpreter can start an instruction at, each
// lookup-cache operand lies inside the executable's cache table. The
// interpreter indexes that table without a test on the strength of it.
std::optional<VerifyError> verify_cache_operands(const ExecutableRecord& record);
// "verify error at <pos> <Name>: <text>".
std::string verify_error_text(const VerifyError& error, const ExecutableRecord& record);

}  // namespace kelvo
