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
// lookup-cache operand lies inside the executable's cache table, each
// binding-site operand inside its site table, each constant operand inside
// its constant pool, and each slot operand below a lower bound of the
// value-stack depth there. The interpreter indexes the cache, site and
// constant tables, and reads the slot operands, without a test on the
// strength of it.
std::optional<VerifyError> verify_load_operands(const Heap& heap, const ExecutableRecord& record);
// The count slot of a spread call at `pos`: the slot operand that ends just
// before it (0 at the stream's start). The interpreter stops a call that
// takes values below that slot.
std::uint32_t spread_count_slot_before(const std::uint8_t* bytes, std::uint32_t pos);
// The largest value-stack depth an exception handler keeps as the least it
// unwinds to (the interpreter stops on a stack below it).
inline constexpr std::int64_t kHandlerDepthFloorMax = 0xFFFF;
// "verify error at <pos> <Name>: <text>".
std::string verify_error_text(const VerifyError& error, const ExecutableRecord& record);

}  // namespace kelvo
