// PerformEval, the global eval and the declaration instantiation of eval
// code.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "kelvo-safe/azu/azu_ast/ast.h"
#include "kelvo-safe/azu/azu_semantic/builder.h"
#include "kelvo-safe/kelvo_vm/ecmascript/builtins/behaviour.h"
#include "kelvo-safe/kelvo_vm/engine/bytecode/bytecode_compiler/compile_context.h"

namespace kelvo {

// What the code around a direct eval allows: all false for an indirect eval
// and for a this-environment that is not a function environment.
struct FunctionContextFlags {
  bool in_function = false;
  bool in_method = false;
  bool in_derived_constructor = false;
  bool in_class_field_initializer = false;
};
FunctionContextFlags function_context_flags(Agent& agent);

// Evaluates `x` as eval code: a value that is not a string comes back as
// is. `direct` is set by the interpreter's direct eval, `strict_caller`
// when that caller is strict (never without `direct`).
Completion<Value> perform_eval(Agent& agent, Value x, bool direct, bool strict_caller);

// An eval text compiled: the body's executable and its top-level function
// declarations in source order, the last of each name only. Compiling does
// not collect; the caller roots the executables before anything may.
struct CompiledEvalFunction {
  std::string name;
  FunctionTableEntry entry;
};
struct CompiledEvalBody {
  std::uint32_t executable = 0;
  std::vector<CompiledEvalFunction> functions;
};
CompiledEvalBody compile_eval_body(Agent& agent, const azu::AstProgram& program,
                                   const azu::semantic::SemanticTables& tables, bool strict, CompileBudget& budget);

}  // namespace kelvo
