// A split function whose code is made at its first call. Its executable is
// a stub that keeps what the compile needs once the script's tree and
// tables are gone: the script's text and its split functions' names bodies
// (shared by every stub of the script), where the function starts, its form,
// and the classes the code around it gave the names it leaves unresolved.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>

#include "kelvo-safe/kelvo_vm/engine/bytecode/bytecode_compiler/binding_classification.h"
#include "kelvo-safe/kelvo_vm/engine/bytecode/bytecode_compiler/executable_context.h"
#include "kelvo-safe/kelvo_vm/engine/bytecode/bytecode_compiler/split_functions.h"
#include "kelvo-safe/kelvo_vm/engine/bytecode/executable/source_positions.h"

namespace kelvo {

struct LazyScript {
  // The script's UTF-8 text, which every node and name of the split
  // functions views.
  std::string text;
  SplitFunctions split;
  std::optional<SourceLines> lines;
  CompileOptions options;
  std::uint32_t realm = 0;
};

struct LazyFunction {
  std::shared_ptr<LazyScript> script;
  std::uint32_t function_start = 0;
  azu::FunctionForm form = azu::FunctionForm::Expression;
  std::uint8_t kind = 0;
  bool strict = false, strict_context = false;
  FreeNameClasses classes;
};

// Compiles the stub's function into the stub's own index (nothing when the
// executable is compiled already). Under the caller's guards: no collection
// runs while it compiles.
void compile_lazy_function(Agent& agent, std::uint32_t executable);

}  // namespace kelvo
