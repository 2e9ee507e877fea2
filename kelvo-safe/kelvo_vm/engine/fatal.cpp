/*
 * Builds the fixed stop messages of the engine and hands each one to `fatal`, which does not
 * return. Some helpers pass a constant text, while others first append the caller's detail or
 * condition to a fixed prefix.
 */
#include "kelvo-safe/kelvo_vm/engine/fatal.h"

namespace kelvo {

void engine_fatal(std::string_view message) { fatal(message); }

void fatal_unreachable(std::string_view detail) {
  std::string m = "internal error: entered unreachable code";
  // An empty detail leaves off the colon too. With "bad tag" the message reads "internal error:
  // entered unreachable code: bad tag".
  if (!detail.empty()) {
    m += ": ";
    m += detail;
  }
  fatal(m);
}

void fatal_not_implemented(std::string_view detail) {
  std::string m = "not yet implemented";
  if (!detail.empty()) {
    m += ": ";
    m += detail;
  }
  fatal(m);
}

void panic_agent_corrupted() { fatal("Agent is corrupted"); }
void panic_object_shape_count_overflowed() { fatal("ObjectShape count overflowed"); }
void panic_invalid_bytecode_instruction() { fatal("Invalid bytecode instruction"); }
void panic_instruction_has_no_argument() { fatal("Instruction does not have an argument"); }
void panic_instruction_has_no_second_argument() { fatal("Instruction does not have two argument"); }
void panic_first_argument_not_boolean() { fatal("First argument was not a boolean"); }
void panic_second_argument_not_boolean() { fatal("Second argument was not a boolean"); }
void fatal_arithmetic_overflow() { fatal("attempt to add with overflow"); }

void fatal_assertion(std::string_view condition) {
  std::string m = "assertion failed: ";
  m += condition;
  fatal(m);
}

}  // namespace kelvo
