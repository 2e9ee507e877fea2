// A split function whose code is made at its first call. Its executable is
// a stub that keeps what the compile needs once the script's tree and
// tables are gone: its one wide constant is the script's source string
// (which the engine keeps for the functions' text anyway, and which the
// collector moves with the stub), and its record says where the function
// starts (and at which line and column), its form and the classes the code
// around it gave the names it leaves unresolved. The script's split functions are
// described once, by offsets into that string, in a table every stub of the
// script shares.
#pragma once

#include <cstdint>
#include <memory>

#include "kelvo-safe/kelvo_vm/engine/bytecode/bytecode_compiler/binding_classification.h"
#include "kelvo-safe/kelvo_vm/engine/bytecode/bytecode_compiler/executable_context.h"
#include "kelvo-safe/kelvo_vm/engine/bytecode/bytecode_compiler/split_functions.h"

namespace kelvo {

struct LazyScript {
  SplitTable split;
  // The length of the parsed text, which the source string starts with.
  std::uint32_t text_length = 0;
  CompileOptions options;
  std::uint32_t realm = 0;
};

// A free name's class in a byte: its kind, and the lexical bit of a global
// site (the only classes the code around a split function gives it).
inline std::uint8_t pack_free_name_class(const BindingClass& c) {
  return static_cast<std::uint8_t>(static_cast<std::uint8_t>(c.kind) | (c.lexical ? 0x80 : 0));
}
inline BindingClass unpack_free_name_class(std::uint8_t packed) {
  BindingClass c;
  c.kind = static_cast<BindingClassKind>(packed & 0x7F);
  c.lexical = (packed & 0x80) != 0;
  return c;
}

struct LazyFunction {
  std::shared_ptr<LazyScript> script;
  // The function's entry in the script's table.
  std::uint32_t entry = 0;
  std::uint32_t function_start = 0;
  // The line and column the function starts at.
  std::uint32_t line = 1, column = 1;
  azu::FunctionForm form = azu::FunctionForm::Expression;
  std::uint8_t kind = 0;
  bool strict = false;
  // One per name of the entry, in its order.
  std::unique_ptr<std::uint8_t[]> classes;
};

// Compiles the stub's function into the stub's own index (nothing when the
// executable is compiled already). Under the caller's guards: no collection
// runs while it compiles.
void compile_lazy_function(Agent& agent, std::uint32_t executable);

}  // namespace kelvo
