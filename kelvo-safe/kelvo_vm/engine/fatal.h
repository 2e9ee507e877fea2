// Fatal stops of the script engine.
//
// A broken engine invariant stops through kelvo::fatal, the one fatal stop of
// the project: inside the embedding's FatalBoundary it unwinds as
// kelvo::FatalError and the engine is failed for good. Every stop has its fixed
// message; these helpers keep the common texts in one place. They sit on cold
// paths: callers keep only a compare and a branch inline.
#pragma once

#include <string>
#include <string_view>

#include "kelvo-safe/kelvo_meter/fatal.h"

namespace kelvo {

[[noreturn, gnu::cold]] void engine_fatal(std::string_view message);
// "internal error: entered unreachable code" [": " detail].
[[noreturn, gnu::cold]] void fatal_unreachable(std::string_view detail = {});
// "not yet implemented" [": " detail].
[[noreturn, gnu::cold]] void fatal_not_implemented(std::string_view detail = {});
[[noreturn, gnu::cold]] void panic_agent_corrupted();
[[noreturn, gnu::cold]] void panic_object_shape_count_overflowed();
[[noreturn, gnu::cold]] void panic_invalid_bytecode_instruction();
[[noreturn, gnu::cold]] void fatal_arithmetic_overflow();
// Operand checks of instruction decoding.
[[noreturn, gnu::cold]] void panic_instruction_has_no_argument();
[[noreturn, gnu::cold]] void panic_instruction_has_no_second_argument();
[[noreturn, gnu::cold]] void panic_first_argument_not_boolean();
[[noreturn, gnu::cold]] void panic_second_argument_not_boolean();
// "assertion failed: " + condition text.
[[noreturn, gnu::cold]] void fatal_assertion(std::string_view condition);

inline void fatal_assert(bool ok, std::string_view condition) {
  if (!ok) [[unlikely]] fatal_assertion(condition);
}

}  // namespace kelvo
